#include "listorder.h"

#include <algorithm>

#include "textcompare.h"

namespace velmora {

void SortRows(ListRows& rows, SortOrder order) {
    if (order.column < 0)
        return;
    std::stable_sort(rows.begin(), rows.end(), [&](const ListRow& a, const ListRow& b) {
        return CompareRows(a, b, order.column, order.ascending) < 0;
    });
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
