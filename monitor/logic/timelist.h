#pragma once
// One sample per process or thread id ever seen. Entries are only appended,
// never removed or reordered, so an index stays valid for the program's life.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace velmora {

struct TTimeEntry {
    std::int64_t KernelTime = 0; // 100-ns units
    std::int64_t UserTime = 0;
    std::uint32_t OwnerId = 0; // owning process; thread samples only
    std::uint32_t Id = 0;
    std::uint64_t StartTime = 0; // incarnation of the id, 0 when unknown
};

class TTimeList {
public:
    // The first index whose Id equals `id`, or -1. An index kept beside the
    // append-only table gives the answer a scan from index 0 would.
    std::int32_t IndexOfId(std::uint32_t id) const {
        const auto it = first_.find(id);
        return it == first_.end() ? -1 : it->second;
    }

    // Appends a zero sample for `id` and returns its index.
    std::int32_t Append(std::uint32_t id);

    TTimeEntry& operator[](std::int32_t i) { return entries_[static_cast<std::size_t>(i)]; }
    const TTimeEntry& operator[](std::int32_t i) const { return entries_[static_cast<std::size_t>(i)]; }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }

private:
    std::vector<TTimeEntry> entries_;
    std::unordered_map<std::uint32_t, std::int32_t> first_;
};

} // namespace velmora
