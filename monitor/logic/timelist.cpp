#include "timelist.h"

#include "checkedmath.h"

namespace velmora {

std::int32_t TTimeList::Append(std::uint32_t id) {
    const std::int32_t index = CheckedNarrow32(static_cast<std::int64_t>(entries_.size()));
    TTimeEntry entry;
    entry.Id = id;
    entries_.push_back(entry);
    first_.try_emplace(id, index);
    return index;
}

} // namespace velmora
