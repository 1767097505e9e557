#pragma once

#include "QmlController.h"
#include "zarn_core/ZarnEvent.h"

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace zarn::qt {

// One item of the timeline's rows: creates its QML item, and turns the item's clicks,
// double clicks and drags into signals carrying the event it stands for. The event belongs
// to the engine's song log: before the log changes the timeline detaches every item (it then
// stands for nothing and reports nothing), and after it attaches each item again to the event
// it shows, or replaces it. When the item's QML cannot be created, the controller writes and
// connects nothing.
//
// The QML item is made at construction, or (Creation::WhenShown) by Make: the timeline makes
// the items of a song's ranges, caesuras and cues only when they come near the view, as a
// song has hundreds of them and a view shows a few. Until then the controller keeps what the
// item would show (selection, editability, scale) and hands it in when the item is made.
class ZarnEventController : public QmlController
{
    Q_OBJECT

public:
    enum class Creation { Now, WhenShown };

    // `initial` is written into the item before it completes, with its editability, scale
    // and selection: a value written after completion evaluates the bindings that use it a
    // second time.
    ZarnEventController(const cmn::ZarnEvent* event, bool editable, QQmlEngine* engine,
                        const QString& url, QObject* parent, QVariantMap initial = {},
                        double viewScale = 1.0, Creation creation = Creation::Now);

    // Makes the QML item if it was not made yet (once: a failed creation is not retried).
    void Make();
    bool IsMade() const { return made_; }
    // The item, made first if it was waiting to be shown.
    QObject* GetQmlObject() const;
    // The item if it was made, without making it.
    QObject* MadeQmlObject() const { return qmlObject_; }

    void SetSelected(bool selected);
    void SetEditable(bool editable);
    void SetItemViewScale(double scale);
    const cmn::ZarnEvent* GetEvent() const { return event_; }
    bool IsSelected() const { return selected_; }
    bool IsEditable() const { return editable_; }
    void Detach();
    void Attach(const cmn::ZarnEvent* event);
    bool IsDetached() const { return detached_; }
    // Whether the operator dragged it: its QML then stands where the drag left it, not where
    // its event says, and it is not kept for the event.
    bool WasDragged() const { return dragged_; }

signals:
    void SelectedSignal(const cmn::ZarnEvent*);
    void DoubleClickedSignal();
    void DraggedSignal(const cmn::ZarnEvent*, int, int, bool, bool);
    // The QML item was made (by Make: during construction nobody is connected yet).
    void Made();

public slots:
    virtual void Clicked_();
    virtual void DoubleClicked_();
    // Listed with two, three and four arguments: the point items report only start and end.
    virtual void Dragged_(int start, int end, bool adjustLeft = false, bool adjustRight = false);

protected:
    // Connects what the kind of item reports besides its click, once the item is made.
    virtual void ConnectQml() {}
    // For the constructors of the kinds, which hand the base Creation::WhenShown and make
    // their item here, where ConnectQml is theirs: makes the item now unless told to wait.
    void MakeUnless(Creation creation);
    // The caesura, marker and glyph report a double click and a two-argument drag.
    void ConnectPointItem();
    // Connects by normalized signatures, as SIGNAL and SLOT would, with the method indices
    // looked up once per QML type: a song connects some eight hundred items, and a connect by
    // strings normalizes and searches the signatures every time. A missing method warns as
    // QObject::connect does and connects nothing.
    static void ConnectMethods(QObject* sender, const char* signal, QObject* receiver, const char* method);

    const cmn::ZarnEvent* event_ = nullptr;
    bool editable_ = false;
    bool selected_ = false;
    bool detached_ = false;
    bool dragged_ = false;
    double viewScale_ = 1.0;

private:
    QUrl url_;
    QPointer<QObject> parent_;
    QVariantMap initial_;
    bool made_ = false;
};

} // namespace zarn::qt
