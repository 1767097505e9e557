#include "TimeRegionController.h"

namespace zarn::qt {

const std::map<int, QString> RegionColors = {
    {0, QStringLiteral("#DC143C")}, {1, QStringLiteral("#6e3493")}, {2, QStringLiteral("#DAA520")},
    {3, QStringLiteral("#00BFFF")}, {4, QStringLiteral("#0d6d97")}, {5, QStringLiteral("#FFFF00")},
    {6, QStringLiteral("#3da893")}, {8, QStringLiteral("#FF66CC")},
};

namespace {

QString RegionColor(int kind)
{
    const auto colour = RegionColors.find(kind);
    return colour != RegionColors.end() ? colour->second : QStringLiteral("#cccccc");
}

} // namespace

TimeRegionController::TimeRegionController(const cmn::ZarnEvent* event, bool editable,
                                           const QString& name, int position, int width, int kind,
                                           QQmlEngine* engine, QObject* parent, double viewScale,
                                           Creation creation)
    : ZarnEventController(event, editable, engine,
                          QStringLiteral("qrc:/qt/qml/com/lanternhillstudios/musical_ui/qml/TimeRegion.qml"),
                          parent,
                          {{QStringLiteral("baseWidth"), width},
                           {QStringLiteral("basePosition"), position},
                           {QStringLiteral("baseColor"), RegionColor(kind)}},
                          viewScale, Creation::WhenShown),
      kind_(kind), name_(name)
{
    // The item places its right handle on completion, from the width and position above.
    MakeUnless(creation);
}

void TimeRegionController::ConnectQml()
{
    ConnectMethods(qmlObject_, "dragged(int,int,bool,bool)", this, "Dragged_(int,int,bool,bool)");
    ConnectMethods(qmlObject_, "doubleClicked()", this, "DoubleClicked_()");
    ConnectMethods(this, "SetBasePosition(int)", qmlObject_, "basePositionSet(int)");
    ConnectMethods(this, "SetViewScale(double)", qmlObject_, "viewScaleSet(double)");
}

void TimeRegionController::SetRegionViewScale(double scale)
{
    viewScale_ = scale;
    emit SetViewScale(scale);
}

} // namespace zarn::qt
