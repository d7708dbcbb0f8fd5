// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The rows of a report list. The whole list is rebuilt in one reset per
// refresh; texts become QStrings only when a cell is shown.

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

#include "listrow.h"

namespace velmora {

class ReportModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    ReportModel(QStringList headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<ListRow>& Rows() const { return rows_; }

    // Between BeginRebuild and EndRebuild the rows may be changed at will.
    std::vector<ListRow>& BeginRebuild();
    void EndRebuild();

    // Takes `rows` as the new rows and leaves the old ones in `rows`. Reset
    // starts the views afresh; Update, for as many rows as before, tells them
    // only which rows changed.
    void Reset(std::vector<ListRow>& rows);
    void Update(std::vector<ListRow>& rows);

private:
    QStringList headers_;
    std::vector<ListRow> rows_;
};

} // namespace velmora
