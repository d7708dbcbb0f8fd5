// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "timelist.h"

#include "checkedmath.h"

namespace velmora {

std::int32_t TTimeList::Append(std::uint32_t id) {
    const std::int32_t index = CheckedNarrow32(static_cast<std::int64_t>(entries_.size()));
    TTimeEntry entry;
    entry.Id = id;
    entries_.push_back(entry);
    listedIn_.push_back(0);
    first_.try_emplace(id, index);
    return index;
}

void TTimeList::Drop(std::int32_t i) {
    // Only the first entry of an id is in the index; a later one of the same
    // id takes its place when it moves down.
    const auto it = first_.find(entries_[static_cast<std::size_t>(i)].Id);
    if (it != first_.end() && it->second == i) first_.erase(it);
}

void TTimeList::Move(std::int32_t from, std::int32_t to) {
    const auto source = static_cast<std::size_t>(from);
    const auto target = static_cast<std::size_t>(to);
    entries_[target] = entries_[source];
    listedIn_[target] = listedIn_[source];
    // Entries before `to` are already in place, so the index names either one
    // of them (an earlier entry of the same id, which stays first), this entry
    // at its old place, or nothing when the earlier one was dropped.
    const auto [it, added] = first_.try_emplace(entries_[target].Id, to);
    if (!added && it->second == from) it->second = to;
}

void TTimeList::EndWalk() {
    if (++walk_ == 0) walk_ = 1;
    ShrinkIfSparse(entries_);
    ShrinkIfSparse(listedIn_);
    ShrinkIfSparse(first_);
}

} // namespace velmora
