// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// A window as the window system shows it, measured apart from the code that
// placed it: its whole frame, its screen's work area, its client area and
// smallest client area, and the form's place for it, all in the window
// system's own pixels. On Linux these are Qt's (the window manager tells Qt
// the frame); on Windows they come from Windows itself: the rectangle
// GetWindowRect reports and the work area SPI_GETWORKAREA does, which Qt's
// idea of the frame falls a few pixels short of.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora::testing {

struct ShownWindow {
    QRect frame;
    QRect available;
    QSize client;
    QSize smallestClient;
    QPoint designed; // the form's place, scaled as the screen is
    int slack;       // pixels a place may be off where the scale is fractional
};

ShownWindow MeasureShown(const QWidget& window, QPoint designed);

} // namespace velmora::testing
