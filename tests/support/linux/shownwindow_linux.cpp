// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <QScreen>
#include <QWidget>
#include <cmath>

#include "shownwindow.h"

namespace velmora::testing {

// Reports the window as Qt itself sees it: Qt's frame, the screen's available area, client and
// minimum sizes, and `designed` unchanged. Slack is 1 only at a fractional ratio: 1.25 gives 1,
// 2.0 gives 0.
ShownWindow MeasureShown(const QWidget& window, QPoint designed) {
    const qreal scale = window.devicePixelRatioF();
    return {window.frameGeometry(),
            window.screen()->availableGeometry(),
            window.size(),
            window.minimumSize(),
            designed,
            scale == std::floor(scale) ? 0 : 1};
}

} // namespace velmora::testing
