/*
 * Puts message dialogs in line. Show drops a message identical to one already up, set aside or
 * waiting; it folds a message of an existing kind into that one's text; otherwise it queues a
 * recipe. Step then makes waiting recipes one by one while nothing is on screen, nothing is
 * deferred and nothing else blocks. Made dialogs live in up_ while visible, in aside_ while their
 * holder has yet to show them, and in retired_ once closed or never shown, kept until a later
 * prune so that their windows' last signals land on a live controller. Window hide and destroy
 * signals drive the next step through StepLater.
 */
#include "DialogQueue.h"

#include "DialogController.h"
#include "FatalError.h"

#include <QWindow>

#include <algorithm>
#include <utility>

namespace zarn::qt {

namespace {

// The kind a message was raised with, kept on its controller.
const char* const kKindProperty = "messageKind";

// `text` with `more` as a paragraph of its own, unless it holds that paragraph already (the
// same song failing again before the message was read).
QString WithParagraph(const QString& text, const QString& more)
{
    const QString between = QStringLiteral("\n\n");
    // Paragraphs must match exactly: with text "A\n\nB", adding "B" returns the text unchanged,
    // while adding "C" gives "A\n\nB\n\nC".
    if (text.split(between).contains(more))
        return text;
    return text + between + more;
}

} // namespace

DialogQueue::DialogQueue() = default;

DialogQueue::~DialogQueue()
{
    // The dialogs go after this body: their windows' last signals must reach nobody here.
    const auto cut = [this](const std::unique_ptr<DialogController>& dialog) {
        // A null controller, or one without a window, is skipped.
        if (QObject* window = dialog ? dialog->GetQmlObject() : nullptr)
            QObject::disconnect(window, nullptr, this, nullptr);
    };
    // Retired dialogs are cut too, since they may still hold live windows; waiting recipes have no
    // window yet.
    std::for_each(up_.begin(), up_.end(), cut);
    std::for_each(aside_.begin(), aside_.end(), cut);
    std::for_each(retired_.begin(), retired_.end(), cut);
}

void DialogQueue::SetOthersUp(std::function<bool()> othersUp)
{
    othersUp_ = std::move(othersUp);
}

void DialogQueue::SetBeforeNext(std::function<void()> beforeNext)
{
    beforeNext_ = std::move(beforeNext);
}

void DialogQueue::Show(Maker make, const QString& title, const QString& text, const QString& kind)
{
    // A duplicate by title and text is dropped before any joining; an empty title with empty text
    // never counts as a repeat.
    if (Repeats(title, text))
        return;
    // Messages without a kind never join, and each waits for its own turn.
    if (!kind.isEmpty() && Join(kind, text))
        return;
    waiting_.push_back({std::move(make), title, text, kind});
    Step();
}

bool DialogQueue::Join(const QString& kind, const QString& text)
{
    const auto ofKind = [&](const DialogController* dialog) {
        return dialog && dialog->GetQmlObject() && dialog->property(kKindProperty).toString() == kind;
    };
    // A message already made shows the joined text at once, also while on screen: the operator
    // reads it there.
    const auto joinMade = [&](const std::unique_ptr<DialogController>& dialog) {
        QObject* window = dialog->GetQmlObject();
        window->setProperty("text", WithParagraph(window->property("text").toString(), text));
        return true;
    };
    // Search order: a visible dialog of the kind, then a set-aside one, then a waiting recipe; the
    // first match takes the text.
    for (const std::unique_ptr<DialogController>& dialog : up_) {
        if (IsUp(dialog.get()) && ofKind(dialog.get()))
            return joinMade(dialog);
    }
    for (const std::unique_ptr<DialogController>& dialog : aside_) {
        if (ofKind(dialog.get()))
            return joinMade(dialog);
    }
    for (Raised& raised : waiting_) {
        if (raised.kind != kind)
            continue;
        raised.text = WithParagraph(raised.text, text);
        // The flag makes Step write the accumulated text into the window once it is made, since
        // the maker is not given that text.
        raised.joined = true;
        return true;
    }
    return false;
}

void DialogQueue::ShowNow(Maker make)
{
    std::unique_ptr<DialogController> dialog = make();
    // Every dialog in up_ is hidden first, and Prune then moves the hidden ones out, so the new
    // dialog is the only visible one in up_.
    for (std::unique_ptr<DialogController>& replaced : up_) {
        if (QObject* window = replaced ? replaced->GetQmlObject() : nullptr)
            window->setProperty("visible", false);
    }
    Prune();
    Install(std::move(dialog));
    // Emitted here directly because this path does not run Step.
    emit LineMoved();
}

void DialogQueue::Defer()
{
    // While deferring, Step makes nothing and Pending stays true until Release.
    deferring_ = true;
}

void DialogQueue::Release()
{
    deferring_ = false;
    Step();
}

void DialogQueue::Poke()
{
    Step();
}

DialogController* DialogQueue::Current() const
{
    // The newest visible dialog wins, then the oldest set-aside one, then the newest in up_ even
    // if hidden, then the newest retired one; the result is null only when all three collections
    // are empty.
    for (auto it = up_.rbegin(); it != up_.rend(); ++it) {
        if (IsUp(it->get()))
            return it->get();
    }
    if (!aside_.empty())
        return aside_.front().get();
    if (!up_.empty())
        return up_.back().get();
    return retired_.empty() ? nullptr : retired_.back().get();
}

std::size_t DialogQueue::Waiting() const
{
    return waiting_.size();
}

bool DialogQueue::OnScreen() const
{
    return std::any_of(up_.begin(), up_.end(), [](const auto& dialog) { return IsUp(dialog.get()); });
}

bool DialogQueue::Pending() const
{
    const bool unshown =
        std::any_of(aside_.begin(), aside_.end(), [](const auto& dialog) { return dialog && dialog->Unshown(); });
    // Counts what the operator has not seen yet: a deferral, waiting recipes, or set-aside dialogs
    // still unshown.
    return deferring_ || !waiting_.empty() || unshown;
}

bool DialogQueue::Unread() const
{
    return Pending() || OnScreen();
}

bool DialogQueue::IsUp(const DialogController* dialog)
{
    const QObject* window = dialog ? dialog->GetQmlObject() : nullptr;
    // A dialog counts as up only by its window's visible property, so a hidden window still held
    // in up_ is not up.
    return window && window->property("visible").toBool();
}

bool DialogQueue::Blocked() const
{
    // When no callback is set, nothing blocks.
    return othersUp_ && othersUp_();
}

bool DialogQueue::Repeats(const QString& title, const QString& text) const
{
    if (title.isEmpty() && text.isEmpty())
        return false;
    const auto same = [&](const DialogController* dialog) {
        const QObject* window = dialog ? dialog->GetQmlObject() : nullptr;
        return window && window->property("title").toString() == title && window->property("text").toString() == text;
    };
    return std::any_of(up_.begin(), up_.end(), [&](const auto& dialog) { return IsUp(dialog.get()) && same(dialog.get()); })
           || std::any_of(aside_.begin(), aside_.end(), [&](const auto& dialog) { return same(dialog.get()); })
           || std::any_of(waiting_.begin(), waiting_.end(),
                          [&](const Raised& raised) { return raised.title == title && raised.text == text; });
}

void DialogQueue::StepLater()
{
    // The flag folds several signals from one event-loop turn, such as a hide followed by
    // destroyed, into a single queued Step.
    if (stepQueued_)
        return;
    stepQueued_ = true;
    // From the event loop: the window is still inside its close, and its controller may still
    // have to hear the window's last signals.
    QMetaObject::invokeMethod(
        this,
        [this] {
            stepQueued_ = false;
            FatalError::Guard([this] { Step(); });
        },
        Qt::QueuedConnection);
}

void DialogQueue::Prune()
{
    // Closed messages are let go of one step later, never inside their own signals.
    std::vector<std::unique_ptr<DialogController>> closed;
    for (auto it = up_.begin(); it != up_.end();) {
        if (IsUp(it->get())) {
            ++it;
            continue;
        }
        // Hidden dialogs leave up_ in order, and a null entry lands here as well because IsUp is
        // false for it.
        closed.push_back(std::move(*it));
        it = up_.erase(it);
    }
    // Set-aside entries whose window is gone are destroyed now rather than retired.
    aside_.erase(std::remove_if(aside_.begin(), aside_.end(),
                                [](const auto& dialog) { return !dialog || !dialog->GetQmlObject(); }),
                 aside_.end());
    // When nothing new closed, the previous retired batch is kept, so those controllers live until
    // another dialog closes or the queue ends.
    if (closed.empty())
        return;
    // The old batch is disconnected before being replaced and destroyed, so its windows' final
    // signals cannot reach this queue.
    for (const std::unique_ptr<DialogController>& dialog : retired_) {
        if (QObject* window = dialog ? dialog->GetQmlObject() : nullptr)
            QObject::disconnect(window, nullptr, this, nullptr);
    }
    retired_ = std::move(closed);
}

void DialogQueue::Step()
{
    // Making a message may show another (its holder's), which steps again: the loop below
    // picks up whatever that left.
    if (stepping_)
        return;
    // With this flag set, nested calls, for example from a maker that shows another message,
    // return at once.
    stepping_ = true;
    Prune();
    // The loop keeps making recipes until one is on screen. For example, with three waiting: the
    // first maker returns null, the second window is not visible and is retired, the third is
    // visible and installed, and the loop stops.
    while (!deferring_ && !OnScreen() && !Blocked()) {
        // A message set aside came first: its holder may show it now.
        if (!aside_.empty() && beforeNext_) {
            // Runs on each pass while anything is set aside; if it puts a window up, the loop
            // stops before taking another recipe.
            beforeNext_();
            if (OnScreen())
                break;
        }
        if (waiting_.empty())
            break;
        Raised next = std::move(waiting_.front());
        waiting_.pop_front();
        // A recipe without a maker, or whose maker returns null, is dropped.
        std::unique_ptr<DialogController> dialog = next.make ? next.make() : nullptr;
        if (!dialog)
            continue;
        // Stored as a dynamic property on the controller so that Join can match the kind later.
        dialog->setProperty(kKindProperty, next.kind);
        if (next.joined && dialog->GetQmlObject())
            dialog->GetQmlObject()->setProperty("text", next.text);
        // A dialog that its holder will show later goes aside and does not end the loop, because
        // OnScreen stays false.
        if (dialog->Unshown())
            SetAside(std::move(dialog));
        else
            Install(std::move(dialog));
    }
    stepping_ = false;
    // Emitted on every step, even when nothing moved.
    emit LineMoved();
}

void DialogQueue::Install(std::unique_ptr<DialogController> dialog)
{
    if (!dialog)
        return;
    // A message that could not be made, or that the operator asked never to see again, is not
    // up and holds nothing back.
    if (!IsUp(dialog.get())) {
        // Retired rather than destroyed, so the controller outlives any signals its window still
        // sends.
        retired_.push_back(std::move(dialog));
        return;
    }
    Watch(dialog.get());
    up_.push_back(std::move(dialog));
}

void DialogQueue::Watch(DialogController* dialog)
{
    QObject* window = dialog->GetQmlObject();
    if (auto* quickWindow = qobject_cast<QWindow*>(window)) {
        // Hiding triggers a step only for a real QWindow; for other objects, only destruction
        // does.
        connect(quickWindow, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible)
                StepLater();
        });
    }
    // Destruction also steps, for windows that go away without being hidden first.
    connect(window, &QObject::destroyed, this, [this] { StepLater(); });
}

void DialogQueue::SetAside(std::unique_ptr<DialogController> dialog)
{
    // The lambda keeps the raw pointer only as a key: OnSetAsideShown looks it up in aside_, so a
    // dialog already removed is ignored.
    DialogController* held = dialog.get();
    QObject* window = held->GetQmlObject();
    if (auto* quickWindow = qobject_cast<QWindow*>(window)) {
        connect(quickWindow, &QWindow::visibleChanged, this, [this, held](bool visible) {
            if (visible)
                OnSetAsideShown(held);
        });
    }
    connect(window, &QObject::destroyed, this, [this] { StepLater(); });
    aside_.push_back(std::move(dialog));
}

void DialogQueue::OnSetAsideShown(DialogController* dialog)
{
    const auto found = std::find_if(aside_.begin(), aside_.end(), [&](const auto& held) { return held.get() == dialog; });
    if (found == aside_.end())
        return;
    std::unique_ptr<DialogController> shown = std::move(*found);
    aside_.erase(found);
    // The aside connections are dropped before Watch adds the up ones, so a later hide is not
    // taken as a show and the destroyed handler is not connected twice.
    QObject::disconnect(shown->GetQmlObject(), nullptr, this, nullptr);
    Watch(shown.get());
    up_.push_back(std::move(shown));
    // Emitted because a dialog moved from aside to up without a Step.
    emit LineMoved();
}

} // namespace zarn::qt
