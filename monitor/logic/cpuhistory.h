// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Kernel and user shares of the last 1024 process refreshes, newest first.

#include <array>
#include <cstdint>

namespace velmora {

struct CpuHistoryEntry {
    std::int32_t KernelPercent = 0;
    std::int32_t UserPercent = 0;
};

class CpuHistory {
public:
    static constexpr std::size_t kSize = 1024;

    void Clear() { entries_.fill({}); }

    // Older entries move one place (the oldest is dropped), then entry 0 takes
    // the new pair. A share outside 32 bits throws ArithmeticError; the move
    // has happened by then, as has the kernel share when only the user share
    // is out of range.
    void Push(std::int64_t kernelPercent, std::int64_t userPercent);

    const CpuHistoryEntry& operator[](std::size_t i) const { return entries_[i]; }

private:
    std::array<CpuHistoryEntry, kSize> entries_{};
};

} // namespace velmora
