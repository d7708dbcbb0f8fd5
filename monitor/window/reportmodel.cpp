// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "reportmodel.h"

namespace velmora {

// Starts with an empty shared list rather than none, so Rows() and Shared() always have something
// to point at.
ReportModel::ReportModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)),
      rows_(std::make_shared<const ListRows>()) {}

int ReportModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has rows, and no cell has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_->size());
}

int ReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    // Guards against an index that outlived a swap to fewer rows.
    if (row >= rows_->size())
        return {};
    return QString::fromStdString((*rows_)[row].Column(index.column()));
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return section < headers_.size() ? headers_[section] : QVariant();
}

Qt::ItemFlags ReportModel::flags(const QModelIndex& index) const {
    // A flat list: saying so spares the view a question per row as it lays
    // the rows out.
    return QAbstractTableModel::flags(index) | Qt::ItemNeverHasChildren;
}

SharedRows ReportModel::Reset(SharedRows rows) {
    beginResetModel();
    // The swap leaves the old rows in `rows`, which are handed back so the caller decides where
    // they are freed.
    rows_.swap(rows);
    endResetModel();
    return rows;
}

SharedRows ReportModel::Replace(SharedRows rows, int first, int last) {
    // A change in count must go through a reset, since the views still hold the old row count.
    if (rows->size() != rows_->size())
        return Reset(std::move(rows));
    rows_.swap(rows);
    // ChangedOnScreen gives first > last, such as 5 and 4, when nothing on screen changed: then no
    // signal is sent and nothing is repainted.
    if (first >= 0 && first <= last)
        emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole});
    return rows;
}

} // namespace velmora
