// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Whether a window opened where a user sees all of it: its frame whole in
// its screen's available area (panels and taskbars left out), at the place
// its form gives it wherever it fits there, and otherwise moved just enough.

#include <QScreen>
#include <QString>
#include <QWidget>
#include <cmath>
#include <cstdlib>

namespace velmora::testing {

inline QString Describe(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

namespace detail {

// One side of the frame: "" when it starts at `designed` where the frame fits
// there between `low` and `high`, else where it lies against the edge it
// would have crossed (a frame longer than the area at its start). A place
// that is no whole number of the screen's own pixels (242 at 125 % is 302.5)
// may come back a pixel off: `slack`.
inline QString SideFault(const char* side, int at, int length, int designed, int low, int high,
                         int slack) {
    int expected = designed;
    if (length > high - low + 1 || designed < low)
        expected = low;
    else if (designed + length - 1 > high)
        expected = high - length + 1;
    if (std::abs(at - expected) <= slack)
        return {};
    return QStringLiteral("%1 %2, not %3").arg(side).arg(at).arg(expected);
}

} // namespace detail

// "" when `window` lies as it should; otherwise what is wrong.
inline QString PlacementFault(const QWidget& window, QPoint designed) {
    const QRect available = window.screen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    const qreal scale = window.devicePixelRatioF();
    const int slack = scale == std::floor(scale) ? 0 : 1;
    QString fault;
    if (!available.contains(frame))
        fault = QStringLiteral("not whole in the available area");
    else if (QString x = detail::SideFault("left at", frame.x(), frame.width(), designed.x(),
                                           available.left(), available.right(), slack);
             !x.isEmpty())
        fault = x;
    else if (QString y = detail::SideFault("top at", frame.y(), frame.height(), designed.y(),
                                           available.top(), available.bottom(), slack);
             !y.isEmpty())
        fault = y;
    if (fault.isEmpty())
        return {};
    return QStringLiteral("%1: the frame is %2 in the available %3 (screen %4, scale %5)")
        .arg(fault, Describe(frame), Describe(available), Describe(window.screen()->geometry()))
        .arg(window.devicePixelRatioF());
}

} // namespace velmora::testing
