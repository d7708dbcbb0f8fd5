// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// One row of a report list: its caption and the texts of the further columns,
// as plain bytes (UTF-8), so sorting compares exactly what is shown.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

struct ListRow {
    std::string caption;
    std::array<std::string, 4> sub; // the columns after the caption
    // The incarnation of the process the row shows (its start time), 0 when
    // unknown: an end asked for from this row reaches that process alone.
    std::uint64_t startTime = 0;

    // Text of column `column` (0 is the caption).
    const std::string& Column(int column) const {
        return column == 0 ? caption : sub[static_cast<std::size_t>(column - 1)];
    }
};

using ListRows = std::vector<ListRow>;
// Rows once made are never changed: the window shows them while the worker
// reads them to make the next ones.
using SharedRows = std::shared_ptr<const ListRows>;

} // namespace velmora
