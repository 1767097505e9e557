/*
 * Wraps the menu's QML object. The constructor writes the menu's starting properties, then relays
 * each menu signal as one of this controller's own, so receivers connect here rather than to QML.
 * Later calls write availability flags into the object that qmlObject_ holds, and the about slot
 * opens a popup that the menu exposes. Each method checks for a null object first, so without a
 * menu nothing is written or relayed.
 */
#include "ResponsiveMenuController.h"

#include <QMetaObject>
#include <QVariant>

#include <utility>

namespace zarn::qt {

ResponsiveMenuController::ResponsiveMenuController(bool showAudioManager, QString appName, QObject* menuItem,
                                                   QQmlEngine* engine, bool oscEnabled)
    : QmlController(menuItem, engine)
    , appName_(std::move(appName))
{
    // With no menu item, no properties are written and none of the signals below is ever relayed.
    if (!menuItem)
        return;
    menuItem->setProperty("showAudioManager", showAudioManager);
    menuItem->setProperty("oscEnabled", oscEnabled);
    menuItem->setProperty("appName", appName_);

    // String-based connections are resolved at run time: a signal name the QML item lacks makes
    // that connect fail with a warning instead of a build error, so a rename on either side must
    // be made on both.
    connect(menuItem, SIGNAL(aboutClicked()), this, SLOT(AboutClicked_()));
    // From here on the connections are signal to signal: the menu's signal is emitted again under
    // this class's name, with no slot in between.
    connect(menuItem, SIGNAL(midiCommandsClicked()), this, SIGNAL(midiCommandsClicked()));
    connect(menuItem, SIGNAL(oscManagerClicked()), this, SIGNAL(oscManagerClicked()));
    connect(menuItem, SIGNAL(audioManagerClicked()), this, SIGNAL(audioManagerClicked()));
    connect(menuItem, SIGNAL(playPause()), this, SIGNAL(PlayPauseRequested()));
    connect(menuItem, SIGNAL(stop()), this, SIGNAL(StopRequested()));
    connect(menuItem, SIGNAL(continuePlay()), this, SIGNAL(ContinuePlayRequested()));
    connect(menuItem, SIGNAL(nextMarker()), this, SIGNAL(SeekNextMarkerRequested()));
    connect(menuItem, SIGNAL(previousMarker()), this, SIGNAL(SeekPrevMarkerRequested()));
    connect(menuItem, SIGNAL(nextBar()), this, SIGNAL(SeekNextBarRequested()));
    connect(menuItem, SIGNAL(previousBar()), this, SIGNAL(SeekPrevBarRequested()));
    connect(menuItem, SIGNAL(zoomIn()), this, SIGNAL(ZoomInRequested()));
    connect(menuItem, SIGNAL(zoomOut()), this, SIGNAL(ZoomOutRequested()));
    connect(menuItem, SIGNAL(deleteSelected()), this, SIGNAL(DeleteRequested()));
    connect(menuItem, SIGNAL(undo()), this, SIGNAL(UndoRequested()));
    connect(menuItem, SIGNAL(redo()), this, SIGNAL(RedoRequested()));
    connect(menuItem, SIGNAL(getLatestLogClicked()), this, SIGNAL(getLatestChangelogClicked()));
    connect(menuItem, SIGNAL(saveClicked()), this, SIGNAL(saveRequested()));
    connect(menuItem, SIGNAL(shareClicked()), this, SIGNAL(shareRequested()));
    connect(menuItem, SIGNAL(selectAll()), this, SIGNAL(selectAllRequested()));
}

ResponsiveMenuController::~ResponsiveMenuController() = default;

void ResponsiveMenuController::UpdateUndoRedoState(bool canUndo, bool canRedo, bool canSave, bool canShare)
{
    QObject* menu = qmlObject_;
    if (!menu)
        return;
    menu->setProperty("canUndo", canUndo);
    menu->setProperty("canRedo", canRedo);
    menu->setProperty("canSave", canSave);
    menu->setProperty("canShare", canShare);
}

void ResponsiveMenuController::SetFetchEnabled(bool enabled)
{
    if (QObject* menu = qmlObject_)
        menu->setProperty("canFetch", enabled);
}

void ResponsiveMenuController::SetTransportOverWindows(bool over)
{
    if (QObject* menu = qmlObject_)
        menu->setProperty("transportOverWindows", over);
}

void ResponsiveMenuController::AboutClicked_()
{
    QObject* menu = qmlObject_;
    if (!menu)
        return;
    // The popup opens only if the menu's aboutWindow property holds an object. open is called by
    // name, so an object without it gets only Qt's warning.
    if (auto* about = menu->property("aboutWindow").value<QObject*>())
        QMetaObject::invokeMethod(about, "open");
}

} // namespace zarn::qt
