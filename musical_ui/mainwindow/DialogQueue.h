#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace zarn::qt {

class DialogController;

// The message line of a window. A message on screen stays until the operator answers it:
// what is raised meanwhile waits in line, in order, and each is made and shown when the one
// before it has closed, however it closed. A message made for its holder to show
// (DialogController::Unshown: a flow's outcome waiting for the operator's keys) is set aside
// unread: it never holds back a message of the operator's own act, which shows at once as at
// rest, and it keeps its turn before everything that came after it, coming as soon as its
// holder shows it. While deferring, everything raised waits. GUI thread only.
class DialogQueue : public QObject
{
    Q_OBJECT

public:
    using Maker = std::function<std::unique_ptr<DialogController>()>;

    DialogQueue();
    ~DialogQueue() override;

    // Something of the window's other than this line that a message must not come over: a
    // wait's question on screen. Looked at whenever the line would move; Poke once it is gone.
    void SetOthersUp(std::function<bool()> othersUp);
    // Before the line moves on, the holder of a message set aside may show it (its turn comes
    // first): called then, when one is set aside.
    void SetBeforeNext(std::function<void()> beforeNext);

    // Shown now when nothing is on screen, else in line. The same message as one on screen or
    // in line is not raised twice. Messages of one `kind` (a failure that repeats song after
    // song) come as one: while one of that kind is on screen, set aside or in line, a further
    // one's text is added to its text, a paragraph of its own, and nothing more is raised.
    void Show(Maker make, const QString& title = {}, const QString& text = {}, const QString& kind = {});
    // Takes the place of the message on screen at once (the edition's notices at start).
    void ShowNow(Maker make);
    // Until Release, every message raised waits in line.
    void Defer();
    void Release();
    // Something that held the line back may have gone: it moves on if it can.
    void Poke();

    // The message on screen; else the first one set aside; else the last one shown.
    DialogController* Current() const;
    std::size_t Waiting() const;
    // Whether a message of this line is on screen.
    bool OnScreen() const;
    // Whether a message is set aside or waits in line: one the operator cannot read yet.
    bool Pending() const;
    // Whether a message is on screen, set aside or waits in line: something the operator has
    // not answered yet.
    bool Unread() const;

signals:
    // A message was shown, set aside or closed: the line may have moved.
    void LineMoved();

private:
    struct Raised
    {
        Maker make;
        // The title and text it was raised with, when known, so that it is not raised twice.
        QString title;
        QString text;
        QString kind;
        // Others of its kind joined it while it waited: the text its message shows.
        bool joined = false;
    };

    void Step();
    void StepLater();
    // Lets go of the messages closed since the last step, one step later.
    void Prune();
    void Install(std::unique_ptr<DialogController> dialog);
    void SetAside(std::unique_ptr<DialogController> dialog);
    void OnSetAsideShown(DialogController* dialog);
    void Watch(DialogController* dialog);
    bool Blocked() const;
    bool Repeats(const QString& title, const QString& text) const;
    // Adds `text` to the message of `kind` on screen, set aside or in line; false when there is none.
    bool Join(const QString& kind, const QString& text);
    static bool IsUp(const DialogController* dialog);

    // Shown, in the order they came; closed ones go at the next step.
    std::vector<std::unique_ptr<DialogController>> up_;
    // Made for their holder to show, not shown yet.
    std::vector<std::unique_ptr<DialogController>> aside_;
    // Closed (or never shown) at the last step that closed any: kept until the next.
    std::vector<std::unique_ptr<DialogController>> retired_;
    std::deque<Raised> waiting_;
    std::function<bool()> othersUp_;
    std::function<void()> beforeNext_;
    bool deferring_ = false;
    bool stepping_ = false;
    bool stepQueued_ = false;
};

} // namespace zarn::qt
