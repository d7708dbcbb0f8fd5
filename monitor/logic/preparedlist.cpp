// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "preparedlist.h"

#include <exception>
#include <memory>

namespace velmora {
namespace {

PreparedList Finish(const ListState& state, int keyColumn, ListRows rows) {
    PreparedList prepared;
    prepared.order = state.order;
    prepared.basisRows = state.shown;
    prepared.basisSelected = state.selected;
    SortRows(rows, state.order);
    if (state.shown) {
        // The whole id: seven-digit ids are common, and one cut to six would
        // find another process.
        if (const auto key = KeyOfRow(*state.shown, state.selected, keyColumn))
            prepared.selected = RowOfKey(rows, *key, keyColumn);
    }
    prepared.rows = std::make_shared<const ListRows>(std::move(rows));
    return prepared;
}

} // namespace

PreparedList PrepareList(const ListState& state, int keyColumn, const FillRows& fill) {
    ListRows rows;
    if (state.shown)
        rows.reserve(state.shown->size());
    try {
        fill(rows);
    } catch (const std::exception& fault) {
        // The rows made before the fault are shown, as a list emptied and
        // refilled row by row would show them.
        PreparedList prepared;
        prepared.order = {};
        prepared.basisRows = state.shown;
        prepared.basisSelected = state.selected;
        prepared.error = fault.what();
        prepared.rows = std::make_shared<const ListRows>(std::move(rows));
        return prepared;
    }
    return Finish(state, keyColumn, std::move(rows));
}

PreparedList SortList(const ListState& state, int keyColumn) {
    return Finish(state, keyColumn, state.shown ? *state.shown : ListRows());
}

} // namespace velmora
