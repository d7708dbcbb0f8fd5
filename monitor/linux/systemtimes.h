// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The machine's processor totals, from the first line of /proc/stat.

#include <optional>
#include <string>
#include <string_view>

#include "systemqueries.h"

namespace velmora {

// The "cpu" line's sums over all processors: user and nice as user time;
// system, irq and softirq as kernel time. Idle, iowait and steal are no work
// of this machine's; guest time is already inside user and nice. Empty when
// the line is missing or malformed. The read moment is left to the caller.
std::optional<SystemTimes> ParseSystemTimes(std::string_view statText, long ticksPerSecond);

// Reads "stat" under the proc root `rootFd`; not known when it cannot be read.
SystemTimes ReadSystemTimes(int rootFd, long ticksPerSecond, std::string& buffer);

} // namespace velmora
