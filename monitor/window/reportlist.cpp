// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "reportlist.h"

#include <QHeaderView>
#include <QScrollBar>

namespace velmora {
namespace {

// Closes the update bracket however the change ends.
class UpdateBracket {
  public:
    explicit UpdateBracket(QTreeView& view) : view_(view) { view_.setUpdatesEnabled(false); }
    ~UpdateBracket() { view_.setUpdatesEnabled(true); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

  private:
    QTreeView& view_;
};

} // namespace

ReportList::ReportList(QTreeView& view, const QStringList& headers, const QList<int>& widths,
                       int keyColumn)
    : view_(view), model_(headers), keyColumn_(keyColumn) {
    view_.setModel(&model_);
    // Every row is one line of text: the view need not measure each.
    view_.setUniformRowHeights(true);
    QHeaderView* header = view_.header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    for (int column = 0; column < widths.size(); ++column)
        if (widths[column] > 0)
            header->resizeSection(column, widths[column]);
}

int ReportList::SelectedRow() const {
    const QModelIndexList rows = view_.selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    const int row = rows.first().row();
    return row < static_cast<int>(model_.Rows().size()) ? row : -1;
}

const ListRow* ReportList::Selected() const {
    const int row = SelectedRow();
    return row < 0 ? nullptr : &model_.Rows()[static_cast<std::size_t>(row)];
}

void ReportList::SelectRow(int row) {
    QItemSelectionModel* selection = view_.selectionModel();
    if (row < 0) {
        selection->clear();
        return;
    }
    selection->setCurrentIndex(model_.index(row, 0),
                               QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

ListState ReportList::State(SortOrder order) const {
    return {model_.Shared(), SelectedRow(), order};
}

int ReportList::SelectionIn(const PreparedList& prepared) const {
    const int selected = SelectedRow();
    if (prepared.basisRows == model_.Shared() && prepared.basisSelected == selected)
        return prepared.selected;
    // The user chose another row while these were being made: found here,
    // once, by going through the rows.
    const auto key = KeyOfRow(model_.Rows(), selected, keyColumn_);
    return key ? RowOfKey(*prepared.rows, *key, keyColumn_) : -1;
}

std::pair<int, int> ReportList::RowsOnScreen() const {
    const int count = static_cast<int>(model_.Rows().size());
    if (count == 0)
        return {-1, -1};
    const QModelIndex first = view_.indexAt(QPoint(0, 0));
    const QModelIndex last = view_.indexAt(QPoint(0, view_.viewport()->height() - 1));
    return {first.isValid() ? first.row() : 0, last.isValid() ? last.row() : count - 1};
}

std::pair<int, int> ReportList::ChangedOnScreen(const ListRows& rows) const {
    const ListRows& shown = model_.Rows();
    const auto same = [&](int row) {
        const ListRow& a = shown[static_cast<std::size_t>(row)];
        const ListRow& b = rows[static_cast<std::size_t>(row)];
        return a.caption == b.caption && a.sub == b.sub;
    };
    auto [first, last] = RowsOnScreen();
    while (first >= 0 && first <= last && same(first))
        ++first;
    while (first >= 0 && last >= first && same(last))
        --last;
    return {first, last};
}

std::vector<SharedRows> ReportList::Show(PreparedList& prepared) {
    std::vector<SharedRows> released;
    released.push_back(std::move(prepared.basisRows));
    if (!prepared.error.empty()) {
        // Rows cut short by a fault: shown as made, with nothing selected.
        UpdateBracket bracket(view_);
        released.push_back(model_.Reset(std::move(prepared.rows)));
        shownOrder_.reset();
        return released;
    }
    const int selected = SelectionIn(prepared);
    // Rows are scrolled whole, so the scroll bar counts rows.
    const int top = view_.verticalScrollBar()->value();
    shownOrder_ = prepared.order;
    if (prepared.rows->size() == model_.Rows().size()) {
        // As many rows as before: the view keeps its layout, and the rows on
        // screen that changed are painted afresh in the one repaint that
        // follows; a quiet list is not painted at all.
        const auto [first, last] = ChangedOnScreen(*prepared.rows);
        released.push_back(model_.Replace(std::move(prepared.rows), first, last));
        if (selected >= 0)
            SelectRow(selected);
        else
            view_.selectionModel()->clear(); // as after a reset: no current row either
        view_.verticalScrollBar()->setValue(top);
        return released;
    }
    UpdateBracket bracket(view_);
    released.push_back(model_.Reset(std::move(prepared.rows)));
    if (selected >= 0)
        SelectRow(selected);
    view_.doItemsLayout();
    view_.verticalScrollBar()->setValue(top);
    return released;
}

} // namespace velmora
