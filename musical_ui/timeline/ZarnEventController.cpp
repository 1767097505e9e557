#include "ZarnEventController.h"

#include <QHash>
#include <QMetaObject>
#include <QQuickItem>
#include <QUrl>

#include <utility>

namespace zarn::qt {

namespace {

// The index of the signal or slot `signature` (normalized) of `object`'s class; -1 when it
// has none. Every instance of one QML document has the same methods at the same indices and
// one class name.
int MethodIndex(const QObject* object, const char* signature)
{
    static QHash<QByteArray, int> indices;
    const QMetaObject* meta = object->metaObject();
    QByteArray key(meta->className());
    key += '/';
    key += signature;
    const auto found = indices.constFind(key);
    if (found != indices.constEnd())
        return *found;
    const int index = meta->indexOfMethod(signature);
    indices.insert(key, index);
    return index;
}

} // namespace

void ZarnEventController::ConnectMethods(QObject* sender, const char* signal, QObject* receiver,
                                         const char* method)
{
    const int signalIndex = MethodIndex(sender, signal);
    const int methodIndex = MethodIndex(receiver, method);
    if (signalIndex < 0 || methodIndex < 0) {
        qWarning("QObject::connect: No such signal or slot %s::%s or %s::%s",
                 sender->metaObject()->className(), signal, receiver->metaObject()->className(), method);
        return;
    }
    QMetaObject::connect(sender, signalIndex, receiver, methodIndex);
}

ZarnEventController::ZarnEventController(const cmn::ZarnEvent* event, bool editable,
                                         QQmlEngine* engine, const QString& url, QObject* parent,
                                         QVariantMap initial, double viewScale, Creation creation)
    : QmlController(nullptr, engine), event_(event), editable_(editable), viewScale_(viewScale),
      url_(url), parent_(parent), initial_(std::move(initial))
{
    MakeUnless(creation);
}

void ZarnEventController::MakeUnless(Creation creation)
{
    if (creation == Creation::Now)
        Make();
}

void ZarnEventController::Make()
{
    if (made_)
        return;
    made_ = true;
    QVariantMap properties = std::move(initial_);
    initial_.clear();
    properties.insert(QStringLiteral("editable"), editable_);
    properties.insert(QStringLiteral("viewScale"), viewScale_);
    if (selected_)
        properties.insert(QStringLiteral("selected"), true);
    Create(url_, qobject_cast<QQuickItem*>(parent_.data()), true, properties);
    if (!qmlObject_)
        return;
    ConnectMethods(qmlObject_, "clicked()", this, "Clicked_()");
    ConnectQml();
    emit Made();
}

QObject* ZarnEventController::GetQmlObject() const
{
    const_cast<ZarnEventController*>(this)->Make();
    return qmlObject_;
}

void ZarnEventController::ConnectPointItem()
{
    ConnectMethods(qmlObject_, "doubleClicked()", this, "DoubleClicked_()");
    ConnectMethods(qmlObject_, "dragged(int,int)", this, "Dragged_(int,int)");
}

void ZarnEventController::SetSelected(bool selected)
{
    selected_ = selected;
    if (qmlObject_)
        qmlObject_->setProperty("selected", selected);
}

void ZarnEventController::SetEditable(bool editable)
{
    if (editable == editable_)
        return;
    editable_ = editable;
    if (qmlObject_)
        qmlObject_->setProperty("editable", editable);
}

void ZarnEventController::SetItemViewScale(double scale)
{
    viewScale_ = scale;
    if (qmlObject_)
        qmlObject_->setProperty("viewScale", scale);
}

void ZarnEventController::Detach()
{
    event_ = nullptr;
    detached_ = true;
}

void ZarnEventController::Attach(const cmn::ZarnEvent* event)
{
    event_ = event;
    detached_ = false;
}

void ZarnEventController::Clicked_()
{
    if (detached_)
        return;
    SetSelected(!selected_);
    emit SelectedSignal(event_);
}

void ZarnEventController::DoubleClicked_()
{
    if (!detached_)
        emit DoubleClickedSignal();
}

void ZarnEventController::Dragged_(int start, int end, bool adjustLeft, bool adjustRight)
{
    dragged_ = true;
    if (!detached_)
        emit DraggedSignal(event_, start, end, adjustLeft, adjustRight);
}

} // namespace zarn::qt
