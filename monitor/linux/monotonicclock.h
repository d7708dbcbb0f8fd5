// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The clock every reading is stamped with: monotonic, in milliseconds, so an
// interval between two reads never jumps with midnight or a set clock.

#include <cstdint>
#include <ctime>

namespace velmora {

inline std::int64_t MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace velmora
