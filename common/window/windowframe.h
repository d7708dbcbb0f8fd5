// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// A window's frame and the area it is to lie in, as measured and set in one
// system of pixels: Qt's own (QtFrame), or the window system's once the
// window is on the screen (ShownFrame, one file per system). Qt knows the
// frame only as it estimates it: on Windows its estimate of the title bar
// and borders falls a few pixels short of the rectangle Windows gives the
// window, enough to leave the bottom edge past a small screen's.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

class QWidget;

struct WindowFrame {
    QRect frame;     // the whole window, title bar and borders included
    QRect available; // its screen's work area: panels and taskbars left out
    QSize smallest;  // the frame around the window's smallest size
    QPoint wanted;   // the form's place for the frame's top left
};

// By Qt's geometry and its screen's available area, `wanted` as QWidget::move
// takes it; nothing while the window has no screen.
std::optional<WindowFrame> QtFrame(const QWidget& window, QPoint wanted);
// Gives the window the frame `frame` in QtFrame's terms.
void SetQtFrame(QWidget& window, const QRect& frame);

// The same measured by the window system, for a window that has appeared.
std::optional<WindowFrame> ShownFrame(const QWidget& window, QPoint wanted);
// Gives the window the frame `frame` in ShownFrame's terms.
void SetShownFrame(QWidget& window, const QRect& frame);
