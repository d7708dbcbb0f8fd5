/*
 * Serves ListRow texts to Qt views as a flat table, with one display string per cell and only
 * horizontal headers. To change the rows, a caller takes the row vector from BeginRebuild, fills
 * it, then calls EndRebuild, so that views reset around the change.
 */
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
    // A row index past the end of the rows yields no data.
    if (row >= rows_.size()) return {};
    return QString::fromStdString(rows_[row].Column(index.column()));
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
    // A section past the last header gets an empty QVariant.
    return section < headers_.size() ? headers_[section] : QVariant();
}

std::vector<ListRow>& ReportModel::BeginRebuild() {
    beginResetModel();
    return rows_;
}

void ReportModel::EndRebuild() { endResetModel(); }

} // namespace velmora
