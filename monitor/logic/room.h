// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Storage held beyond what the live entries need is given back once it is
// more than kShrinkFactor times their number, and not for small tables: a
// table grows by doubling, so a steady machine never reallocates, and a burst
// of ids or processes does not keep its peak.

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace velmora {

inline constexpr std::size_t kShrinkFactor = 2;
inline constexpr std::size_t kSmallTable = 64;

inline bool IsSparse(std::size_t capacity, std::size_t used) {
    return capacity > kSmallTable && capacity / kShrinkFactor > used;
}

template <typename T> void ShrinkIfSparse(std::vector<T>& table) {
    if (IsSparse(table.capacity(), table.size())) table.shrink_to_fit();
}

// A hash map keeps its buckets when its entries go; rehash(0) sizes them
// for the entries it holds now.
template <typename K, typename V> void ShrinkIfSparse(std::unordered_map<K, V>& map) {
    if (IsSparse(map.bucket_count(), map.size())) map.rehash(0);
}

} // namespace velmora
