// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Gives back to the system the heap a burst of processes left free. The
// tables shrink once the burst is gone, but the allocator keeps the pages
// they freed until it is asked for them; a monitor left open for weeks would
// otherwise stay at the size of its busiest minute.

#include <cstddef>
#include <functional>
#include <utility>

namespace velmora {

class HeapReturn {
public:
    // `trim` returns the allocator's free pages to the system.
    explicit HeapReturn(std::function<void()> trim = TrimHeap) : trim_(std::move(trim)) {}

    // Called with the count each process snapshot lists. Once the count has
    // fallen under half of its peak, the heap is trimmed at the first
    // snapshot that lists no fewer than the one before: the burst is over,
    // and the refresh in between has shrunk the tables to what is left. The
    // peak starts again from there.
    void AfterSnapshot(std::size_t listed);

    static void TrimHeap();

private:
    std::function<void()> trim_;
    std::size_t peak_ = 0;
    std::size_t last_ = 0;
    bool due_ = false;
};

} // namespace velmora
