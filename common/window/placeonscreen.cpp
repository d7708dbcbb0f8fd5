// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "placeonscreen.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "windowframe.h"

namespace {

// One side: the start where the far end stays within, never before the
// area's own start.
int WithinSide(int wanted, int start, int room, int length) {
    return std::max(start, std::min(wanted, start + room - length));
}

// One side's length: the frame's own where it fits the room, else the room,
// but never less than the smallest.
int FittedLength(int length, int room, int smallest) {
    return std::max(smallest, std::min(length, room));
}

using Measure = std::optional<WindowFrame> (*)(const QWidget&, QPoint);
using Apply = void (*)(QWidget&, const QRect&);

// Keeps a window whole on its screen until it has first appeared. Most
// window systems tell the frame around a window only once it is on the
// screen (X11 window managers add theirs then, Windows' rectangle differs
// from Qt's estimate), so the place chosen by Qt's idea of the frame as it
// shows is looked at again then, by the window system's own measure.
class ScreenKeeper : public QObject {
  public:
    ScreenKeeper(QWidget& window, QPoint wanted)
        : QObject(&window), window_(window), wanted_(wanted) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            Fit(QtFrame, SetQtFrame);
            // the native window exists from the first show on
            if (QWindow* native = window_.windowHandle(); native && native != watchedNative_) {
                native->installEventFilter(this);
                watchedNative_ = native;
            }
        } else if (watched == watchedNative_ && event->type() == QEvent::Expose &&
                   watchedNative_->isExposed()) {
            Fit(ShownFrame, SetShownFrame);
            deleteLater();
        }
        return false;
    }

  private:
    void Fit(Measure measure, Apply apply) {
        const std::optional<WindowFrame> now = measure(window_, wanted_);
        if (!now || now->available.isEmpty())
            return;
        const QRect fitted =
            FrameWithin(now->available, now->wanted, now->frame.size(), now->smallest);
        if (fitted != now->frame)
            apply(window_, fitted);
    }

    QWidget& window_;
    const QPoint wanted_;
    QWindow* watchedNative_ = nullptr;
};

} // namespace

QPoint PositionWithin(const QRect& available, QPoint wanted, QSize frame) {
    return {WithinSide(wanted.x(), available.left(), available.width(), frame.width()),
            WithinSide(wanted.y(), available.top(), available.height(), frame.height())};
}

QRect FrameWithin(const QRect& available, QPoint wanted, QSize frame, QSize smallest) {
    const QSize size(FittedLength(frame.width(), available.width(), smallest.width()),
                     FittedLength(frame.height(), available.height(), smallest.height()));
    return {PositionWithin(available, wanted, size), size};
}

void PlaceOnScreen(QWidget& window, QPoint wanted) {
    window.move(wanted);
    new ScreenKeeper(window, wanted);
}
