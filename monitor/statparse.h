#pragma once
// The line of /proc/PID/stat (and of a task's stat), parsed as plain bytes.

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

struct StatFields {
    std::string_view comm; // the command name, a view into the parsed line
    char state = 0;
    std::uint64_t flags = 0;
    std::uint64_t utime = 0; // clock ticks
    std::uint64_t stime = 0;
    std::uint64_t numThreads = 0;
    std::uint64_t startTime = 0; // clock ticks after boot
};

// Empty when the line is truncated or malformed, or a needed number does not
// fit in 64 bits. Defined for every input.
std::optional<StatFields> ParseStat(std::string_view line);

// Clock ticks in 100-ns units; empty when the result does not fit in a
// signed 64-bit count or the tick rate is not positive.
std::optional<std::int64_t> TicksTo100ns(std::uint64_t ticks, long ticksPerSecond);

inline constexpr std::uint64_t kPfKthread = 0x00200000;

} // namespace velmora
