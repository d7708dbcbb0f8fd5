// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "reportlist.h"

#include <QHeaderView>
#include <QScrollBar>
#include <algorithm>

#include "room.h"

namespace velmora {
namespace {

// Closes the update bracket however the rebuild ends.
class UpdateBracket {
public:
    explicit UpdateBracket(QTreeView& view) : view_(view) {
        view_.setUpdatesEnabled(false);
    }
    ~UpdateBracket() { view_.setUpdatesEnabled(true); }
    UpdateBracket(const UpdateBracket&) = delete;
    UpdateBracket& operator=(const UpdateBracket&) = delete;

private:
    QTreeView& view_;
};

void SortRows(std::vector<ListRow>& rows, const ReportList::Order& order) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const ListRow& a, const ListRow& b) { return order(a, b) < 0; });
}

} // namespace

ReportList::ReportList(QTreeView& view, const QStringList& headers, const QList<int>& widths,
                       int keyColumn)
    : view_(view), model_(headers), keyColumn_(keyColumn) {
    view_.setModel(&model_);
    QHeaderView* header = view_.header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    for (int column = 0; column < widths.size(); ++column)
        if (widths[column] > 0) header->resizeSection(column, widths[column]);
}

const ListRow* ReportList::Selected() const {
    const QModelIndexList rows = view_.selectionModel()->selectedRows();
    if (rows.isEmpty()) return nullptr;
    const auto row = static_cast<std::size_t>(rows.first().row());
    return row < model_.Rows().size() ? &model_.Rows()[row] : nullptr;
}

ReportList::Selection ReportList::SelectedKey() const {
    const ListRow* row = Selected();
    if (!row) return {};
    Selection selection{row->Column(keyColumn_)};
    for (const ListRow* before = model_.Rows().data(); before != row; ++before)
        if (before->Column(keyColumn_) == selection.key) ++selection.ordinal;
    return selection;
}

int ReportList::TopIndex() const {
    const QModelIndex top = view_.indexAt(QPoint(0, 0));
    if (!top.isValid()) return 0;
    // The first row with the top row's key: rows may share one.
    return RowOfKey(model_.Rows()[static_cast<std::size_t>(top.row())].Column(keyColumn_));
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

int ReportList::RowOfKey(const std::string& key, int ordinal) const {
    const std::vector<ListRow>& rows = model_.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Column(keyColumn_) == key && ordinal-- == 0) return static_cast<int>(i);
    return -1;
}

void ReportList::Restore(const Selection& selection, int topIndex) {
    if (!selection.key.empty()) SelectRow(RowOfKey(selection.key, selection.ordinal));
    // Rows are scrolled whole, so the scroll bar counts rows.
    view_.doItemsLayout();
    view_.verticalScrollBar()->setValue(topIndex);
}

void ReportList::RestoreInPlace(const Selection& selection, int topIndex) {
    if (!selection.key.empty()) {
        SelectRow(RowOfKey(selection.key, selection.ordinal));
    } else {
        // Nothing was selected: as after a rebuild, there is no current row either.
        view_.selectionModel()->clearCurrentIndex();
    }
    // The row count and so the scroll range are the same: no new layout needed.
    view_.verticalScrollBar()->setValue(topIndex);
}

void ReportList::Rebuild(const Fill& fill, const Order& order) {
    // The whole id: seven-digit ids are common, and one cut to six would find
    // another process.
    const Selection selection = SelectedKey();
    const int topIndex = TopIndex();
    // The new rows are built aside; the shown ones give way once they are whole.
    std::vector<ListRow>& rows = spare_;
    rows.clear();
    try {
        fill(rows);
    } catch (...) {
        // The rows added before the fault are shown, as a list emptied and
        // refilled row by row would show them.
        UpdateBracket bracket(view_);
        model_.Reset(rows);
        throw;
    }
    if (order) SortRows(rows, order);
    // A burst of processes leaves its room in both row buffers; once the list
    // is back to a fraction of it, the room goes back too.
    ShrinkIfSparse(rows);
    if (rows.size() == model_.Rows().size()) {
        // As many rows as before: only the rows whose texts changed are
        // repainted, in the one repaint that follows the refresh. Most rows of
        // a refresh are the same as the last one's.
        model_.Update(rows);
        RestoreInPlace(selection, topIndex);
    } else {
        UpdateBracket bracket(view_);
        model_.Reset(rows);
        Restore(selection, topIndex);
    }
}

void ReportList::Sort(const Order& order) {
    const Selection selection = SelectedKey();
    const int topIndex = view_.verticalScrollBar()->value();
    UpdateBracket bracket(view_);
    SortRows(model_.BeginRebuild(), order);
    model_.EndRebuild();
    Restore(selection, topIndex);
}

} // namespace velmora
