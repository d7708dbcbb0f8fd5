// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "listorder.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "textcompare.h"

namespace velmora {

void SortRows(ListRows& rows, SortOrder order) {
    if (order.column < 0)
        return;
    // The places are sorted, not the rows: a row is five strings, and a merge
    // sort would move each of them about log n times; here each moves once.
    std::vector<std::uint32_t> places(rows.size());
    std::iota(places.begin(), places.end(), 0u);
    std::stable_sort(places.begin(), places.end(), [&](std::uint32_t a, std::uint32_t b) {
        return CompareRows(rows[a], rows[b], order.column, order.ascending) < 0;
    });
    ListRows sorted;
    sorted.reserve(rows.size());
    for (const std::uint32_t place : places)
        sorted.push_back(std::move(rows[place]));
    rows.swap(sorted);
}

std::optional<RowKey> KeyOfRow(const ListRows& rows, int row, int keyColumn) {
    if (row < 0 || static_cast<std::size_t>(row) >= rows.size())
        return std::nullopt;
    RowKey found{rows[static_cast<std::size_t>(row)].Column(keyColumn)};
    for (int before = 0; before < row; ++before)
        if (rows[static_cast<std::size_t>(before)].Column(keyColumn) == found.key)
            ++found.ordinal;
    return found;
}

int RowOfKey(const ListRows& rows, const RowKey& key, int keyColumn) {
    int ordinal = key.ordinal;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Column(keyColumn) == key.key && ordinal-- == 0)
            return static_cast<int>(i);
    return -1;
}

} // namespace velmora
