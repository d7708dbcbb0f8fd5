// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The order of both lists: every column compared as text.

#include <string_view>

#include "listrow.h"

namespace velmora {

// Byte by byte, only ASCII a-z folded to A-Z; the first unequal folded bytes
// decide as unsigned values, otherwise the shorter text goes first.
int CompareText(std::string_view a, std::string_view b);

// Negative when `a` goes first. `ascending` false reverses the order.
int CompareRows(const ListRow& a, const ListRow& b, int column, bool ascending);

} // namespace velmora
