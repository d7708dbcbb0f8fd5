// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "heapreturn.h"

#include <algorithm>
#include <malloc.h>

namespace velmora {

void HeapReturn::TrimHeap() {
    malloc_trim(0);
}

void HeapReturn::AfterSnapshot(std::size_t listed) {
    // For example, with a peak of 400, a snapshot of 150 sets due_; the next one listing 150 or
    // more trims and restarts the peak there.
    if (due_ && listed >= last_) {
        trim_();
        due_ = false;
        peak_ = listed;
    }
    peak_ = std::max(peak_, listed);
    if (listed < peak_ / 2) due_ = true;
    last_ = listed;
}

} // namespace velmora
