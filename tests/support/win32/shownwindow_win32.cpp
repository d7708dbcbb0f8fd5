// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include <QWidget>
#include <cmath>

#include "shownwindow.h"

namespace velmora::testing {

namespace {

QRect FromRect(const RECT& r) {
    return {QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top)};
}

int Scaled(int length, qreal scale) {
    return int(std::ceil(length * scale));
}

} // namespace

// The test's process is aware of each monitor's scale (Qt makes it so), so
// Windows answers in the screen's own pixels.
ShownWindow MeasureShown(const QWidget& window, QPoint designed) {
    const auto handle = reinterpret_cast<HWND>(window.winId());
    RECT outer{}, client{}, work{};
    ::GetWindowRect(handle, &outer);
    ::GetClientRect(handle, &client);
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const qreal scale = window.devicePixelRatioF();
    return {FromRect(outer),
            FromRect(work),
            FromRect(client).size(),
            QSize(Scaled(window.minimumWidth(), scale), Scaled(window.minimumHeight(), scale)),
            QPoint(qRound(designed.x() * scale), qRound(designed.y() * scale)),
            scale == std::floor(scale) ? 0 : 1};
}

} // namespace velmora::testing
