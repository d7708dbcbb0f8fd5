// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "windowframe.h"

// An X11 window manager tells the frame it adds once the window is mapped,
// and Qt's frame geometry is then the window manager's own: Qt's measure is
// the window system's.
std::optional<WindowFrame> ShownFrame(const QWidget& window, QPoint wanted) {
    return QtFrame(window, wanted);
}

void SetShownFrame(QWidget& window, const QRect& frame) {
    SetQtFrame(window, frame);
}
