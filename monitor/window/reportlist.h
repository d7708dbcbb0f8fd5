// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// A report list (a tree view over a ReportModel) that shows rows made off the
// window's thread: each new list is swapped in whole, while its selection
// (found again by the whole id) and scroll position survive. Its work per
// refresh is that of the rows on screen.

#include <QTreeView>
#include <optional>

#include "preparedlist.h"
#include "reportmodel.h"

namespace velmora {

class ReportList {
  public:
    // Sets `view` up with `headers` and their widths (0 keeps the default);
    // rows are found again by the text of `keyColumn`.
    ReportList(QTreeView& view, const QStringList& headers, const QList<int>& widths,
               int keyColumn);

    // What the list shows, for the next rows to be made against, in `order`.
    ListState State(SortOrder order) const;
    // Shows `prepared`, keeping the selection and the scroll position, and
    // hands back what it no longer holds: the rows shown before, and the
    // ones `prepared` was made against, to be let go of off this thread.
    std::vector<SharedRows> Show(PreparedList& prepared);
    // The order of the rows shown; nothing after rows that a fault cut short,
    // which stay as they were made until the next refresh.
    const std::optional<SortOrder>& ShownOrder() const { return shownOrder_; }

    const ListRows& Rows() const { return model_.Rows(); }
    // Rows the shown list has room for.
    std::size_t RowRoom() const { return model_.Rows().capacity(); }
    // The selected row, or nullptr.
    const ListRow* Selected() const;
    int SelectedRow() const;
    void SelectRow(int row);
    QTreeView& View() { return view_; }

  private:
    // Where the selection goes in `prepared`: where the worker found it,
    // unless the user moved it since the rows were asked for.
    int SelectionIn(const PreparedList& prepared) const;
    // The rows on screen, first and last; -1 for none.
    std::pair<int, int> RowsOnScreen() const;
    // The first and last rows on screen whose texts differ in `rows`, which
    // has as many rows as are shown; first > last when none does.
    std::pair<int, int> ChangedOnScreen(const ListRows& rows) const;

    QTreeView& view_;
    ReportModel model_;
    int keyColumn_;
    std::optional<SortOrder> shownOrder_ = SortOrder{};
};

} // namespace velmora
