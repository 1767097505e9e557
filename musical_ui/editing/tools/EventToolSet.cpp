/*
 * Keeps the table of tool kinds, the open tool of each kind and the tools that were let go but not
 * yet deleted. Replace lets go of the previous tool of a kind before making the new one, and
 * Release lets go of a kind's tool when its window closes. Let disconnects a tool, schedules it
 * with deleteLater and keeps it in a list of QPointers; those pointers turn null once Qt deletes
 * the object. DeleteAll, which the destructor also runs, deletes at once whatever is still alive,
 * open or released.
 */
#include "EventToolSet.h"

#include <algorithm>
#include <utility>

namespace zarn::qt {

// Delegates to the table constructor with the built-in kinds.
EventToolSet::EventToolSet()
    : EventToolSet(EventToolKinds())
{
}

EventToolSet::EventToolSet(std::vector<EventToolKind> kinds)
    : kinds_(std::move(kinds))
{
}

EventToolSet::~EventToolSet()
{
    DeleteAll();
}

// This is a linear search; with duplicate codes, the first row wins.
const EventToolKind* EventToolSet::Find(char kind) const
{
    const auto found = std::find_if(kinds_.begin(), kinds_.end(), [kind](const EventToolKind& row) {
        return row.kind == kind;
    });
    return found == kinds_.end() ? nullptr : &*found;
}

void EventToolSet::SetKind(EventToolKind kind)
{
    const auto found = std::find_if(kinds_.begin(), kinds_.end(), [&](const EventToolKind& row) {
        return row.kind == kind.kind;
    });
    // An unknown code is appended at the end, and a known one is overwritten in place.
    if (found == kinds_.end())
        kinds_.push_back(std::move(kind));
    else
        *found = std::move(kind);
}

EditToolController* EventToolSet::Replace(const EventToolKind& kind, const EventToolContext& context)
{
    if (EditToolController* previous = Tool(kind.kind)) {
        // Hidden at once: deleting it only schedules its window's deletion.
        if (QObject* window = previous->GetQmlObject())
            window->setProperty("visible", false);
        Let(previous);
    }
    // The new tool is made only after the old one was let go, so two tools of one kind are never
    // both open.
    std::unique_ptr<EditToolController> tool = kind.make(context);
    // From here on the set owns the tool. It is freed only through Let's deleteLater or through
    // DeleteAll, never by a unique_ptr.
    EditToolController* made = tool.release();
    open_[kind.kind] = made;
    return made;
}

void EventToolSet::Release(char kind)
{
    const auto found = open_.find(kind);
    if (found == open_.end())
        return;
    // The pointer may already be null if Qt deleted the tool; then only the map entry is removed.
    EditToolController* tool = found->second.data();
    open_.erase(found);
    if (tool)
        Let(tool);
}

void EventToolSet::Let(EditToolController* tool)
{
    // A released tool says nothing more; its window may still be finishing a signal into it.
    QObject::disconnect(tool, nullptr, nullptr, nullptr);
    tool->deleteLater();
    // Entries whose deferred deletion has already run are null, and dropping them keeps the list
    // from growing with every replace.
    released_.erase(std::remove(released_.begin(), released_.end(), nullptr), released_.end());
    released_.emplace_back(tool);
    // Every map entry still naming this tool is removed, including the one Replace is about to
    // overwrite.
    for (auto it = open_.begin(); it != open_.end();) {
        if (it->second == tool)
            it = open_.erase(it);
        else
            ++it;
    }
}

void EventToolSet::DeleteAll()
{
    // The list is moved out and the members cleared first, so the set is empty even if a deletion
    // triggers more work. Deleting a null QPointer's data is a no-op.
    std::vector<QPointer<EditToolController>> all = std::move(released_);
    released_.clear();
    for (auto& [kind, tool] : open_)
        all.push_back(tool);
    open_.clear();
    for (const QPointer<EditToolController>& tool : all)
        delete tool.data();
}

EditToolController* EventToolSet::Tool(char kind) const
{
    const auto found = open_.find(kind);
    return found == open_.end() ? nullptr : found->second.data();
}

} // namespace zarn::qt
