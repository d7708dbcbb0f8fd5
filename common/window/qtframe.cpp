// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "windowframe.h"

// Measures by Qt's estimate of the frame; the smallest frame is the minimum size plus the frame's
// margins, e.g. a 410x330 frame around 400x300 gives margins 10x30.
std::optional<WindowFrame> QtFrame(const QWidget& window, QPoint wanted) {
    // The available area comes from the screen under the wanted point, else from the window's own
    // screen.
    const QScreen* screen = QGuiApplication::screenAt(wanted);
    if (!screen)
        screen = window.screen();
    if (!screen)
        return std::nullopt;
    const QRect frame = window.frameGeometry();
    const QSize margins = frame.size() - window.size();
    return WindowFrame{frame, screen->availableGeometry(), window.minimumSize() + margins, wanted};
}

void SetQtFrame(QWidget& window, const QRect& frame) {
    const QRect now = window.frameGeometry();
    // resize takes the size without the frame, so the difference is added to it.
    if (frame.size() != now.size())
        window.resize(window.size() + (frame.size() - now.size()));
    // Read again after resizing, since that can change the frame's corner.
    if (frame.topLeft() != window.frameGeometry().topLeft())
        window.move(frame.topLeft());
}
