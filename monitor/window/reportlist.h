// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// A report list (a tree view over a ReportModel) rebuilt from scratch on every
// refresh while its selection and scroll position survive, both found again
// by the text of the list's key column.

#include <QTreeView>
#include <functional>
#include <string>

#include "reportmodel.h"

namespace velmora {

class ReportList {
public:
    // Sets `view` up with `headers` and their widths (0 keeps the default).
    ReportList(QTreeView& view, const QStringList& headers, const QList<int>& widths, int keyColumn);

    using Fill = std::function<void(std::vector<ListRow>&)>;
    using Order = std::function<int(const ListRow&, const ListRow&)>;

    // Rebuilds the rows inside one update bracket: `fill` adds them, `order`
    // (when set) sorts them; the selected key and the top row are restored.
    // An exception from `fill` closes the bracket and goes on to the caller.
    void Rebuild(const Fill& fill, const Order& order);

    // Sorts the rows as they stand, keeping selection and scroll position.
    void Sort(const Order& order);

    const std::vector<ListRow>& Rows() const { return model_.Rows(); }
    // Rows the two buffers have room for, the shown one and the spare.
    std::size_t RowRoom() const { return model_.Rows().capacity() + spare_.capacity(); }
    // The selected row, or nullptr.
    const ListRow* Selected() const;
    void SelectRow(int row);
    QTreeView& View() { return view_; }

private:
    // The selected row as its key and which of the rows with that key it is:
    // rows may share a key (every thread of the idle pseudo-process has id 0).
    struct Selection {
        std::string key;
        int ordinal = 0;
    };
    Selection SelectedKey() const;
    int TopIndex() const;
    int RowOfKey(const std::string& key, int ordinal = 0) const;
    void Restore(const Selection& selection, int topIndex);
    void RestoreInPlace(const Selection& selection, int topIndex);

    QTreeView& view_;
    ReportModel model_;
    int keyColumn_;
    std::vector<ListRow> spare_; // the rows of the refresh before last, reused
};

} // namespace velmora
