// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "textcompare.h"

#include <algorithm>

namespace velmora {
namespace {

// Only bytes 'a' to 'z' change, by 32 ('a' 97 becomes 'A' 65); other bytes, those of multi-byte
// UTF-8 characters included, pass unchanged.
unsigned char Fold(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 'a' && byte <= 'z' ? static_cast<unsigned char>(byte - ('a' - 'A')) : byte;
}

} // namespace

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        const unsigned char x = Fold(a[i]);
        const unsigned char y = Fold(b[i]);
        // Folded bytes compare as unsigned values: 'c' against 'D' gives 67 - 68 = -1, so a result
        // lies between -255 and 255.
        if (x != y) return int(x) - int(y);
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

int CompareRows(const ListRow& a, const ListRow& b, int column, bool ascending) {
    const int result = CompareText(a.Column(column), b.Column(column));
    // Descending just negates, so equal rows stay 0.
    return ascending ? result : -result;
}

} // namespace velmora
