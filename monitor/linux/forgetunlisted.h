// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Drops what the last snapshot did not list, with the files it held.

#include <cstddef>
#include <cstdint>

#include "room.h"

namespace velmora {

// Erases the entries of `known` (a map of id to a record with a `listed`
// generation) that the snapshot numbered `generation` did not list, after
// `forget` has closed their files, and gives back the buckets a burst left.
// Skipped when every entry was listed.
template <typename Map, typename Forget>
void ForgetUnlisted(Map& known, std::size_t listedCount, std::uint32_t generation, Forget forget) {
    if (known.size() <= listedCount) return;
    for (auto it = known.begin(); it != known.end();) {
        if (it->second.listed == generation) {
            ++it;
        } else {
            forget(it->second);
            it = known.erase(it);
        }
    }
    ShrinkIfSparse(known);
}

} // namespace velmora
