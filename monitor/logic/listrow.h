// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// One row of a report list: its caption and the texts of the further columns,
// as plain bytes (UTF-8), so sorting compares exactly what is shown.

#include <array>
#include <string>

namespace velmora {

struct ListRow {
    std::string caption;
    std::array<std::string, 4> sub; // the columns after the caption

    // Text of column `column` (0 is the caption).
    const std::string& Column(int column) const {
        return column == 0 ? caption : sub[static_cast<std::size_t>(column - 1)];
    }
};

} // namespace velmora
