// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// A list's rows made ready to show off the window's thread: made, sorted, and
// with the selected row found again, so that the window only swaps them in.

#include <functional>
#include <string>

#include "listorder.h"
#include "listrow.h"

namespace velmora {

// What the window shows of a list as it asks for new rows.
struct ListState {
    SharedRows shown;  // null before the first rows
    int selected = -1; // the selected row of `shown`, or -1
    SortOrder order;   // the order wanted now
};

struct PreparedList {
    SharedRows rows; // never null
    SortOrder order; // the order they are in
    // The rows and selection they were made against, and where that selection
    // is now: while the window still shows those with that row selected, it
    // selects `selected` as it is; else it finds its selection again itself.
    SharedRows basisRows;
    int basisSelected = -1;
    int selected = -1;
    // A fault stopped the rows half-way: they hold those made before it, in
    // the order made, and nothing is selected.
    std::string error;
};

using FillRows = std::function<void(ListRows&)>;

// The rows `fill` adds, in `state.order`, with the selection found again by
// the text of `keyColumn`.
PreparedList PrepareList(const ListState& state, int keyColumn, const FillRows& fill);
// The rows shown, in `state.order`.
PreparedList SortList(const ListState& state, int keyColumn);

} // namespace velmora
