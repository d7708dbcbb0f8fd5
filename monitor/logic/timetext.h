// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Texts of the "CPU" and "Czas procesora" columns and the measure of a
// refresh interval.

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Prefixes "0" until the text has `width` characters; a minus sign counts.
std::string ZeroPad(std::string_view text, std::size_t width);

// "hh:mm:ss:mmm" of kernel + user (100-ns units). The hour field shows the
// full hour count, at least two digits: a wrapped hour would be a wrong time.
std::string CpuTimeText(std::int64_t kernel, std::int64_t user);

// A difference of two readings of the millisecond clock in 100-ns units,
// measured by its magnitude.
std::int64_t IntervalTicks(std::int64_t differenceMs);

// The "CPU" column's text of a share: two digits at least.
inline std::string CpuText(std::int64_t percent) { return ZeroPad(std::to_string(percent), 2); }

} // namespace velmora
