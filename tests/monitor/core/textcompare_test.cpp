// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <string>

#include <gtest/gtest.h>

#include "listrow.h"
#include "textcompare.h"

namespace velmora {
namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// `key` in column `column`; every other column holds `others`.
ListRow RowWith(int column, const std::string& key, const std::string& others) {
    ListRow row;
    row.caption = column == 0 ? key : others;
    for (int i = 1; i <= int(row.sub.size()); ++i) row.sub[std::size_t(i - 1)] = column == i ? key : others;
    return row;
}

TEST(TextCompare, EveryColumnOrdersAsFoldedBytes) {
    const struct {
        std::string a, b;
        int sign; // of a compared with b in ascending order
    } cases[] = {
        {"100", "20", -1},
        {"20", "4", -1},
        {"100", "4", -1},
        {"65", "7", -1}, // an unpadded idle figure among padded ones
        {"7", "70", -1},
        {"explorer.exe", "EXPLORER.EXE", 0},
        {"ax", "Zx", -1},
        {"Zx", "_x", -1},
        {"ax", "_x", -1}, // 'a' is compared as 'A', below '_'
        {"a", "[", -1},
        {"-5", "00", -1},
        {"-5", "07", -1},
        {"", "", 0},
        {"", " ", -1},
        {"", "a", -1},
        {"abc", "abcd", -1},
        {"ABC", "abcd", -1},
        {"z", "\xC4\x85", -1},       // bytes above 127 are unsigned, above every letter
        {"\xC4\x84", "\xC4\x85", -1}, // only a-z are folded: 'Ą' and 'ą' differ
        {"x{", "XA", 1},              // '{' lies above the letters and is not folded
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.a + "' against '" + c.b + "'");
        EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.sign);
        EXPECT_EQ(Sign(CompareText(c.b, c.a)), -c.sign);
        // The other columns would order the rows the other way round, so a
        // comparison of the wrong column shows.
        const std::string low = "", high = "\xFF";
        for (int column = 0; column <= 4; ++column) {
            const ListRow a = RowWith(column, c.a, c.sign > 0 ? low : high);
            const ListRow b = RowWith(column, c.b, c.sign > 0 ? high : low);
            EXPECT_EQ(Sign(CompareRows(a, b, column, true)), c.sign) << "column " << column;
            EXPECT_EQ(Sign(CompareRows(a, b, column, false)), -c.sign) << "column " << column;
        }
    }
}

} // namespace
} // namespace velmora
