// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The order of a list's rows, and a row found again in another order: by the
// text of the list's key column.

#include <optional>
#include <string>

#include "listrow.h"

namespace velmora {

// The column a list is sorted by, as text; -1 keeps the order the system
// listed the rows in.
struct SortOrder {
    int column = -1;
    bool ascending = false;
    bool operator==(const SortOrder&) const = default;
};

// Sorts stably by `order` (see CompareRows); nothing for column -1.
void SortRows(ListRows& rows, SortOrder order);

// A row told by its key and which of the rows with that key it is: rows may
// share a key (every thread of the idle pseudo-process has id 0).
struct RowKey {
    std::string key;
    int ordinal = 0;
};

// The key of row `row`; nothing when there is no such row.
std::optional<RowKey> KeyOfRow(const ListRows& rows, int row, int keyColumn);
// The row with `key`, or -1.
int RowOfKey(const ListRows& rows, const RowKey& key, int keyColumn);

} // namespace velmora
