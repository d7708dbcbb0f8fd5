// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Finding a control as a screen reader does: down the accessibility tree.

#include <QAccessible>

namespace velmora::testing {

// The interface of `target` below `from`, or nullptr.
inline QAccessibleInterface* FindInTree(QAccessibleInterface* from, const QObject* target) {
    if (!from) return nullptr;
    if (from->object() == target) return from;
    for (int i = 0; i < from->childCount(); ++i)
        if (QAccessibleInterface* found = FindInTree(from->child(i), target)) return found;
    return nullptr;
}

} // namespace velmora::testing
