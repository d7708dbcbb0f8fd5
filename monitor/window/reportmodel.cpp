// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "reportmodel.h"

namespace velmora {

ReportModel::ReportModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

int ReportModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= rows_.size()) return {};
    return QString::fromStdString(rows_[row].Column(index.column()));
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    return section < headers_.size() ? headers_[section] : QVariant();
}

std::vector<ListRow>& ReportModel::BeginRebuild() {
    beginResetModel();
    return rows_;
}

void ReportModel::EndRebuild() { endResetModel(); }

void ReportModel::Reset(std::vector<ListRow>& rows) {
    beginResetModel();
    rows_.swap(rows);
    endResetModel();
}

void ReportModel::Update(std::vector<ListRow>& rows) {
    rows_.swap(rows);
    if (rows.size() != rows_.size()) {
        // Not for a different row count: start afresh after all.
        rows_.swap(rows);
        return Reset(rows);
    }
    const auto same = [&](std::size_t i) {
        return rows_[i].caption == rows[i].caption && rows_[i].sub == rows[i].sub;
    };
    const int lastColumn = columnCount() - 1;
    for (std::size_t i = 0; i < rows_.size();) {
        if (same(i)) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < rows_.size() && !same(end)) ++end;
        emit dataChanged(index(int(i), 0), index(int(end - 1), lastColumn), {Qt::DisplayRole});
        i = end;
    }
}

} // namespace velmora
