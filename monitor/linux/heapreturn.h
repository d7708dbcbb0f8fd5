#pragma once
// Gives back to the system the heap a burst of processes left free. The
// tables shrink once the burst is gone, but the allocator keeps the pages
// they freed until it is asked for them; a monitor left open for weeks would
// otherwise stay at the size of its busiest minute.

#include <cstddef>

namespace velmora {

class HeapReturn {
public:
    // Called with the count each process snapshot lists. Once the count has
    // fallen under half of its peak, the heap is trimmed at the snapshot after
    // (when the refresh in between has shrunk its tables), and the peak starts
    // again from there.
    void AfterSnapshot(std::size_t listed);

private:
    std::size_t peak_ = 0;
    bool due_ = false;
};

} // namespace velmora
