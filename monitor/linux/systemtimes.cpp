// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "systemtimes.h"

#include <array>
#include <charconv>

#include "procfiles.h"
#include "statparse.h"

namespace velmora {
namespace {

// The first seven numbers of the "cpu" line, in their order; kFields (7) is how many are parsed,
// so later columns such as steal are never read.
enum Field { kUser, kNice, kSystem, kIdle, kIowait, kIrq, kSoftirq, kFields };

// The sum of `ticks` in 100-ns units; empty when it does not fit.
std::optional<std::int64_t> Sum(std::initializer_list<std::uint64_t> ticks, long ticksPerSecond) {
    std::int64_t total = 0;
    for (const std::uint64_t part : ticks) {
        const auto units = TicksTo100ns(part, ticksPerSecond);
        // Any part that cannot be converted, or a running total that would pass the int64 range,
        // makes the whole sum empty.
        if (!units || __builtin_add_overflow(total, *units, &total))
            return std::nullopt;
    }
    return total;
}

} // namespace

std::optional<SystemTimes> ParseSystemTimes(std::string_view text, long ticksPerSecond) {
    constexpr std::string_view kPrefix = "cpu ";
    if (!text.starts_with(kPrefix))
        return std::nullopt;
    text.remove_prefix(kPrefix.size());
    std::array<std::uint64_t, kFields> ticks{};
    for (std::uint64_t& field : ticks) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), field);
        // A field must end at a space, a newline or the end of the text, so "12x" is refused
        // rather than read as 12.
        if (error != std::errc() ||
            (end != text.data() + text.size() && *end != ' ' && *end != '\n'))
            return std::nullopt;
        text.remove_prefix(std::size_t(end - text.data()));
    }
    // At 100 ticks per second, 250 system ticks count as 25,000,000 units, that is 2.5 s.
    const auto kernel = Sum({ticks[kSystem], ticks[kIrq], ticks[kSoftirq]}, ticksPerSecond);
    const auto user = Sum({ticks[kUser], ticks[kNice]}, ticksPerSecond);
    if (!kernel || !user)
        return std::nullopt;
    SystemTimes times;
    times.kernel = *kernel;
    times.user = *user;
    times.known = true;
    return times;
}

SystemTimes ReadSystemTimes(int rootFd, long ticksPerSecond, std::string& buffer) {
    // A missing root, an unreadable file or a malformed line all yield a default SystemTimes,
    // whose known flag is left unset.
    if (rootFd < 0 || !procfs::ReadFileAt(rootFd, "stat", buffer))
        return {};
    return ParseSystemTimes(buffer, ticksPerSecond).value_or(SystemTimes{});
}

} // namespace velmora
