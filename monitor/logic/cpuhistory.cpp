// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "cpuhistory.h"

#include <algorithm>

#include "checkedmath.h"

namespace velmora {

void CpuHistory::Push(std::int64_t kernelPercent, std::int64_t userPercent) {
    // Shifts entries 0 to 1022 into 1 to 1023, starting from the end, so no entry is overwritten
    // before it has been read.
    std::move_backward(entries_.begin(), entries_.end() - 1, entries_.end());
    entries_[0].KernelPercent = CheckedNarrow32(kernelPercent);
    entries_[0].UserPercent = CheckedNarrow32(userPercent);
}

} // namespace velmora
