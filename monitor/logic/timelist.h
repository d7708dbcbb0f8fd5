// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// One sample per process or thread id that the last snapshot listed. A walk
// over a fresh snapshot marks the entries it meets; at its end the entries it
// did not meet are dropped, so the table holds what the last snapshot listed
// and no more, however many ids come and go over weeks.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "room.h"

namespace velmora {

struct TTimeEntry {
    std::int64_t KernelTime = 0; // 100-ns units
    std::int64_t UserTime = 0;
    std::uint32_t OwnerId = 0; // owning process; thread samples only
    std::uint32_t Id = 0;
    std::uint64_t StartTime = 0; // incarnation of the id, 0 when unknown
    std::int64_t ReadAtMs = 0;   // the clock as the times were read
};

class TTimeList {
public:
    // The first index whose Id equals `id`, or -1. An index kept beside the
    // table gives the answer a scan from index 0 would.
    std::int32_t IndexOfId(std::uint32_t id) const {
        const auto it = first_.find(id);
        return it == first_.end() ? -1 : it->second;
    }

    // Appends a zero sample for `id`, not yet marked, and returns its index.
    std::int32_t Append(std::uint32_t id);

    // Entry `i` was listed by the snapshot being walked.
    void MarkListed(std::int32_t i) { listedIn_[static_cast<std::size_t>(i)] = walk_; }

    // Ends the walk: drops every entry it did not mark, keeping the order of
    // the others, and starts the next walk. `moved(from, to)` is called for
    // each kept entry whose index changes, so a parallel table can follow;
    // cut that table to Count() afterwards. A walk that never ends (a refresh
    // that failed half-way) leaves its marks stale: the next walk that ends
    // drops what it did not list itself.
    template <typename Moved> void ForgetUnlisted(Moved&& moved);
    void ForgetUnlisted() {
        ForgetUnlisted([](std::int32_t, std::int32_t) {});
    }

    TTimeEntry& operator[](std::int32_t i) { return entries_[static_cast<std::size_t>(i)]; }
    const TTimeEntry& operator[](std::int32_t i) const { return entries_[static_cast<std::size_t>(i)]; }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }

    // What the table holds room for: entries, and buckets of its index.
    std::size_t Capacity() const { return entries_.capacity(); }
    std::size_t IndexBuckets() const { return first_.bucket_count(); }

private:
    void Drop(std::int32_t i);
    void Move(std::int32_t from, std::int32_t to);
    void EndWalk();

    std::vector<TTimeEntry> entries_;
    std::vector<std::uint32_t> listedIn_; // the walk that last listed each entry
    std::unordered_map<std::uint32_t, std::int32_t> first_;
    std::uint32_t walk_ = 1; // 0 is never a walk: a fresh entry is unlisted
};

template <typename Moved> void TTimeList::ForgetUnlisted(Moved&& moved) {
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < Count(); ++i) {
        if (listedIn_[static_cast<std::size_t>(i)] != walk_) {
            Drop(i);
        } else {
            if (kept != i) {
                Move(i, kept);
                moved(i, kept);
            }
            ++kept;
        }
    }
    entries_.resize(static_cast<std::size_t>(kept));
    listedIn_.resize(static_cast<std::size_t>(kept));
    EndWalk();
}

} // namespace velmora
