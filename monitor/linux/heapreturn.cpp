#include "heapreturn.h"

#include <algorithm>
#include <malloc.h>

namespace velmora {

void HeapReturn::AfterSnapshot(std::size_t listed) {
    if (due_) {
        malloc_trim(0);
        due_ = false;
        peak_ = listed;
    }
    peak_ = std::max(peak_, listed);
    if (listed < peak_ / 2) due_ = true;
}

} // namespace velmora
