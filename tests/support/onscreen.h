// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Whether a window opened where a user sees all of it: its frame whole in
// its screen's available area (panels and taskbars left out), at the place
// its form gives it wherever it fits there, and otherwise moved just enough;
// as the window system shows it (shownwindow.h).

#include <QString>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "shownwindow.h"

namespace velmora::testing {

inline QString Describe(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

namespace detail {

// One side of the frame: "" when it starts at `designed` where the frame fits
// there between `low` and `high`, else where it lies against the edge it
// would have crossed. A frame longer than the area starts at the area's start
// (its title bar and left edge in sight), and only with the window made as
// small as it allows on that side. A place that is no whole number of the
// screen's own pixels (242 at 125 % is 302.5) may come back a pixel off:
// `slack`.
inline QString SideFault(const char* side, int at, int length, int designed, int low, int high,
                         int client, int smallestClient, int slack) {
    if (length > high - low + 1) {
        if (std::abs(at - low) > slack)
            return QStringLiteral("%1 %2 though longer than the area, not %3")
                .arg(side)
                .arg(at)
                .arg(low);
        if (client > smallestClient + slack)
            return QStringLiteral("longer than the area with %1 px inside, though it allows %2")
                .arg(client)
                .arg(smallestClient);
        return {};
    }
    if (at < low || at + length - 1 > high)
        return QStringLiteral("not whole in the available area");
    const int expected = designed < low ? low : std::min(designed, high - length + 1);
    if (std::abs(at - expected) <= slack)
        return {};
    return QStringLiteral("%1 %2, not %3").arg(side).arg(at).arg(expected);
}

} // namespace detail

// "" when `window` lies as it should, as the window system shows it;
// otherwise what is wrong.
inline QString PlacementFault(const QWidget& window, QPoint designed) {
    const ShownWindow shown = MeasureShown(window, designed);
    const QRect& frame = shown.frame;
    const QRect& available = shown.available;
    QString fault = detail::SideFault("left at", frame.x(), frame.width(), shown.designed.x(),
                                      available.left(), available.right(), shown.client.width(),
                                      shown.smallestClient.width(), shown.slack);
    if (fault.isEmpty())
        fault = detail::SideFault("top at", frame.y(), frame.height(), shown.designed.y(),
                                  available.top(), available.bottom(), shown.client.height(),
                                  shown.smallestClient.height(), shown.slack);
    if (fault.isEmpty())
        return {};
    return QStringLiteral("%1: the frame is %2 in the available %3 (scale %4)")
        .arg(fault, Describe(frame), Describe(available))
        .arg(window.devicePixelRatioF());
}

// Where the window lies, for the test's log: a failure elsewhere on one
// screen is read against it.
inline QString ShownSummary(const QWidget& window, QPoint designed) {
    const ShownWindow shown = MeasureShown(window, designed);
    return QStringLiteral("the frame is %1 in the available %2 (scale %3)")
        .arg(Describe(shown.frame), Describe(shown.available))
        .arg(window.devicePixelRatioF());
}

} // namespace velmora::testing
