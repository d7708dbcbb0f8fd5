// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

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
    // Where the program's code and stack are mapped. Every exec maps them
    // anew, at new addresses under address randomisation, so they tell an
    // exec apart even when the command name stays. 0 without a memory map
    // (kernel threads, zombies) or when the line ends before them; 1 where the
    // kernel hides them from a reader who may not trace the process.
    std::uint64_t startCode = 0;
    std::uint64_t endCode = 0;
    std::uint64_t startStack = 0;
};

// Empty when the line is truncated or malformed, or a needed number does not
// fit in 64 bits. Defined for every input.
std::optional<StatFields> ParseStat(std::string_view line);

// Clock ticks in 100-ns units; empty when the result does not fit in a
// signed 64-bit count or the tick rate is not positive.
std::optional<std::int64_t> TicksTo100ns(std::uint64_t ticks, long ticksPerSecond);

inline constexpr std::uint64_t kPfKthread = 0x00200000;

} // namespace velmora
