// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include <QScreen>
#include <QWidget>
#include <cmath>

#include "windowframe.h"

// Windows gives the window a rectangle of its own choosing around the client
// area Qt asked for: its title bar and borders, at the screen's scale, are
// taller than Qt's estimate of them. The window's rectangle and the work area
// of its monitor are read from Windows itself, in the screen's pixels (Qt
// makes the process aware of each monitor's scale), and the window is moved
// and sized by that rectangle.

namespace {

QRect FromRect(const RECT& r) {
    return {QPoint(r.left, r.top), QSize(r.right - r.left, r.bottom - r.top)};
}

} // namespace

std::optional<WindowFrame> ShownFrame(const QWidget& window, QPoint wanted) {
    // Qt gives the native window's handle as an integer.
    const auto handle = reinterpret_cast<HWND>(window.internalWinId()); // NOLINT(performance-no-int-to-ptr)
    const QScreen* screen = window.screen();
    RECT outer{}, client{};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!handle || !screen || !::GetWindowRect(handle, &outer) ||
        !::GetClientRect(handle, &client) ||
        !::GetMonitorInfoW(::MonitorFromWindow(handle, MONITOR_DEFAULTTONEAREST), &monitor))
        return std::nullopt;
    // Qt keeps a screen's top left where Windows has it and scales the
    // rest from there.
    const qreal scale = window.devicePixelRatioF();
    const QPoint origin = screen->geometry().topLeft();
    const QPoint nativeWanted = origin + (wanted - origin) * scale;
    const QSize smallestClient(int(std::ceil(window.minimumWidth() * scale)),
                               int(std::ceil(window.minimumHeight() * scale)));
    const QRect frame = FromRect(outer);
    const QSize margins = frame.size() - FromRect(client).size();
    return WindowFrame{frame, FromRect(monitor.rcWork), smallestClient + margins, nativeWanted};
}

void SetShownFrame(QWidget& window, const QRect& frame) {
    // Qt gives the native window's handle as an integer.
    const auto handle = reinterpret_cast<HWND>(window.internalWinId()); // NOLINT(performance-no-int-to-ptr)
    RECT outer{};
    if (!handle || !::GetWindowRect(handle, &outer))
        return;
    const UINT keepSize = FromRect(outer).size() == frame.size() ? SWP_NOSIZE : 0;
    ::SetWindowPos(handle, nullptr, frame.x(), frame.y(), frame.width(), frame.height(),
                   SWP_NOZORDER | SWP_NOACTIVATE | keepSize);
}
