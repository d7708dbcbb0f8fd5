// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The forms open their windows at fixed places, which the screen's scale
// multiplies: on a small or strongly scaled screen such a place puts the far
// side of a window past the screen's edge or under a panel.

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where a window frame of `frame` goes within `available`: at `wanted` where
// it fits there, else moved just enough to lie within; a frame longer than
// the area on a side keeps to the area's start on that side.
QPoint PositionWithin(const QRect& available, QPoint wanted, QSize frame);

// The whole frame a window is to take in `available`: its own size where
// that fits, else as much smaller as fits but never below `smallest`, at
// PositionWithin's place. An area smaller than the smallest frame still
// shows the frame's top left corner, and so its title bar.
QRect FrameWithin(const QRect& available, QPoint wanted, QSize frame, QSize smallest);

// Opens `window` with its frame's top left at `wanted` (as QWidget::move
// takes it) wherever the window fits there in its screen's available area
// (panels and taskbars left out), and otherwise just inside that area; a
// window larger than the area is first made as small as it allows. Looked at
// as the window shows, by Qt's idea of its frame, and once more when it
// first appears, by the frame the window system itself reports then (see
// windowframe.h); left where the user moves it later.
void PlaceOnScreen(QWidget& window, QPoint wanted);
