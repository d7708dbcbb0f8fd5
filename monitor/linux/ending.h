#pragma once
// Ending a process shown in the list: that process and no other, through the
// proc tree the list was read from.

#include <cstdint>
#include <string>

#include "systemqueries.h"

namespace velmora {

// Ends process `id` of the proc tree behind `rootFd`, where the list showed
// it with `startTime` (0: unknown, the id alone decides). `heldFolder` is the
// process's folder held since the listing when the layer has one for that
// start time, else -1. `buffer` is scratch space.
ErrorCode EndProcess(int rootFd, std::int64_t id, std::uint64_t startTime, int heldFolder, std::string& buffer);

} // namespace velmora
