// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Rows made ready off the window's thread: sorted, with the selection found
// again by the whole id, and cut short by a fault as a refilled list would be.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "checkedmath.h"
#include "preparedlist.h"

namespace velmora {
namespace {

constexpr int kKey = 1; // the id column

ListRow Row(const std::string& name, const std::string& id) {
    ListRow row;
    row.caption = name;
    row.sub[0] = id;
    return row;
}

SharedRows Rows(std::vector<ListRow> rows) {
    return std::make_shared<const ListRows>(std::move(rows));
}

std::vector<std::string> Ids(const PreparedList& prepared) {
    std::vector<std::string> ids;
    for (const ListRow& row : *prepared.rows)
        ids.push_back(row.sub[0]);
    return ids;
}

FillRows Fill(std::vector<ListRow> rows) {
    return [rows](ListRows& out) { out.insert(out.end(), rows.begin(), rows.end()); };
}

TEST(PreparedList, NewRowsAreSortedAndTheSelectionFoundAgainByItsWholeId) {
    // Seven-digit ids whose first six digits are another id, and rows that
    // share a key (the idle pseudo-process's threads).
    const SharedRows shown =
        Rows({Row("idle", "0"), Row("idle", "0"), Row("short", "123456"), Row("long", "1234567")});
    const std::vector<ListRow> fresh{Row("long", "1234567"), Row("idle", "0"), Row("new", "9"),
                                     Row("idle", "0"), Row("short", "123456")};
    const struct {
        int selected;
        SortOrder order;
        std::vector<std::string> ids;
        int expected;
    } cases[] = {
        {3, {1, true}, {"0", "0", "123456", "1234567", "9"}, 3},   // as text: the shorter first
        {3, {1, false}, {"9", "1234567", "123456", "0", "0"}, 1},  // reversed
        {2, {-1, false}, {"1234567", "0", "9", "0", "123456"}, 4}, // the order made
        {1, {-1, false}, {"1234567", "0", "9", "0", "123456"}, 3}, // the second of the same key
        {1, {0, true}, {"0", "0", "1234567", "9", "123456"}, 1},   // stable among equal names
        {-1, {1, true}, {"0", "0", "123456", "1234567", "9"}, -1}, // nothing selected
    };
    for (const auto& c : cases) {
        const PreparedList prepared = PrepareList({shown, c.selected, c.order}, kKey, Fill(fresh));
        EXPECT_EQ(Ids(prepared), c.ids)
            << "selected " << c.selected << ", column " << c.order.column;
        EXPECT_EQ(prepared.selected, c.expected)
            << "selected " << c.selected << ", column " << c.order.column;
        EXPECT_EQ(prepared.order, c.order);
        EXPECT_EQ(prepared.basisRows, shown);
        EXPECT_EQ(prepared.basisSelected, c.selected);
        EXPECT_TRUE(prepared.error.empty());
    }
}

TEST(PreparedList, ASelectedRowThatIsGoneSelectsNothing) {
    const SharedRows shown = Rows({Row("a", "1"), Row("b", "2")});
    const PreparedList prepared =
        PrepareList({shown, 1, {}}, kKey, Fill({Row("a", "1"), Row("c", "3")}));
    EXPECT_EQ(prepared.selected, -1);
}

TEST(PreparedList, AFaultLeavesTheRowsMadeBeforeItInTheirOrderAndNothingSelected) {
    const SharedRows shown = Rows({Row("b", "2"), Row("a", "1")});
    const PreparedList prepared = PrepareList({shown, 1, {0, true}}, kKey, [](ListRows& rows) {
        rows.push_back(Row("b", "2"));
        rows.push_back(Row("a", "1"));
        CheckedAdd(std::numeric_limits<std::int64_t>::max(), 1);
    });
    EXPECT_EQ(Ids(prepared), (std::vector<std::string>{"2", "1"}));
    EXPECT_EQ(prepared.selected, -1);
    EXPECT_FALSE(prepared.error.empty());
}

TEST(PreparedList, SortingTheShownRowsLeavesThemAsTheyWere) {
    const SharedRows shown = Rows({Row("b", "2"), Row("c", "30"), Row("a", "1")});
    const PreparedList prepared = SortList({shown, 2, {0, false}}, kKey);
    EXPECT_EQ(Ids(prepared), (std::vector<std::string>{"30", "2", "1"}));
    EXPECT_EQ(prepared.selected, 2);
    EXPECT_EQ((*shown)[0].sub[0], "2"); // the rows on screen are not touched
    EXPECT_NE(prepared.rows, shown);

    const PreparedList none = SortList({nullptr, -1, {1, true}}, kKey);
    ASSERT_TRUE(none.rows);
    EXPECT_TRUE(none.rows->empty());
}

} // namespace
} // namespace velmora
