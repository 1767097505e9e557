/*
 * Drives one timeline item's QML object, which the base class creates from the given URL under the
 * parent item. The controller writes selection, editability and view scale into the object's
 * properties and turns the object's signals into its own. Every property write and the click
 * connection check qmlObject_ first, so when the object is missing they are skipped. While the
 * item is detached, clicks, double clicks and drags emit nothing.
 */
#include "ZarnEventController.h"

#include <QQuickItem>
#include <QUrl>

namespace zarn::qt {

ZarnEventController::ZarnEventController(const cmn::ZarnEvent* event, bool editable,
                                         QQmlEngine* engine, const QString& url, QObject* parent)
    : QmlController(engine, QUrl(url), qobject_cast<QQuickItem*>(parent), true, {}),
      event_(event)
{
    // editable_ starts false, so an item built non-editable returns early and leaves the QML's own
    // editable value untouched; true is written.
    SetEditable(editable);
    if (qmlObject_)
        connect(qmlObject_, SIGNAL(clicked()), this, SLOT(Clicked_()));
}

void ZarnEventController::ConnectPointItem()
{
    connect(qmlObject_, SIGNAL(doubleClicked()), this, SLOT(DoubleClicked_()));
    connect(qmlObject_, SIGNAL(dragged(int, int)), this, SLOT(Dragged_(int, int)));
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
    // The toggle is written to QML before the signal, so listeners already see IsSelected changed.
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
    // Set even while detached, so WasDragged stays true across a later Attach.
    dragged_ = true;
    if (!detached_)
        emit DraggedSignal(event_, start, end, adjustLeft, adjustRight);
}

} // namespace zarn::qt
