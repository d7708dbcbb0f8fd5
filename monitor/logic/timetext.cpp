// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "timetext.h"

#include "checkedmath.h"

namespace velmora {

std::string ZeroPad(std::string_view text, std::size_t width) {
    std::string padded;
    if (text.size() < width) padded.assign(width - text.size(), '0');
    padded.append(text);
    return padded;
}

std::string CpuTimeText(std::int64_t kernel, std::int64_t user) {
    std::int64_t t = CheckedAdd(kernel, user) / 10'000;
    const std::int64_t ms = t % 1000;
    t /= 1000;
    const std::int64_t s = t % 60;
    t /= 60;
    const std::int64_t m = t % 60;
    const std::int64_t h = t / 60;
    std::string text = ZeroPad(std::to_string(h), 2);
    text += ':';
    text += ZeroPad(std::to_string(m), 2);
    text += ':';
    text += ZeroPad(std::to_string(s), 2);
    text += ':';
    text += ZeroPad(std::to_string(ms), 3);
    return text;
}

std::int64_t IntervalTicks(std::int64_t differenceMs) {
    // The clock is monotonic, so a difference is a real interval however long:
    // unlike a time-of-day difference it is not reduced modulo a day (which
    // would make an interval of exactly one day zero).
    const std::int64_t magnitude = differenceMs < 0 ? CheckedSub(0, differenceMs) : differenceMs;
    return CheckedMul(magnitude, 10'000);
}

} // namespace velmora
