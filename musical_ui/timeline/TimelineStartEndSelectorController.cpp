/*
 * Keeps the bar names given at construction and, when the selector picks a start bar by index,
 * stores the name at that index, which GetStartBar then returns.
 */
#include "TimelineStartEndSelectorController.h"

#include <iostream>
#include <utility>

namespace zarn::qt {

TimelineStartEndSelectorController::TimelineStartEndSelectorController(
    std::vector<std::string> barNames, QObject* parent)
    : QObject(parent), barNames_(std::move(barNames))
{
}

void TimelineStartEndSelectorController::OnChangeStartBar_(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= barNames_.size())
        return;
    // The name is copied into startBar_, so a later start choice replaces it.
    startBar_ = barNames_[static_cast<std::size_t>(index)];
}

void TimelineStartEndSelectorController::OnChangeEndBar_(int index)
{
    std::cout << "index: " << index << "\n";
}

} // namespace zarn::qt
