// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The rows of a report list, made off the window's thread and swapped in
// whole; texts become QStrings only when a cell is shown.

#include <QAbstractTableModel>
#include <QStringList>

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
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const ListRows& Rows() const { return *rows_; }
    const SharedRows& Shared() const { return rows_; }

    // Takes `rows` as the new rows and hands back the old ones. Reset starts
    // the views afresh; Replace, for as many rows as before, tells them that
    // rows `first` to `last` changed: the ones on screen, since the rest are
    // read afresh when they are scrolled to.
    SharedRows Reset(SharedRows rows);
    SharedRows Replace(SharedRows rows, int first, int last);

  private:
    QStringList headers_;
    SharedRows rows_;
};

} // namespace velmora
