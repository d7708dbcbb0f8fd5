// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "placeonscreen.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace {

// One side: the start where the far end stays within, never before the
// area's own start.
int WithinSide(int wanted, int start, int room, int length) {
    return std::max(start, std::min(wanted, start + room - length));
}

// Keeps a window whole on its screen until it has first appeared. Most
// window systems tell the frame around a window only once it is on the
// screen (X11 window managers add theirs then), so the place chosen as it
// shows may still leave the frame's far side out: it is looked at again then.
class ScreenKeeper : public QObject {
  public:
    ScreenKeeper(QWidget& window, QPoint wanted)
        : QObject(&window), window_(window), wanted_(wanted) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &window_ && event->type() == QEvent::Show) {
            Fit();
            // the native window exists from the first show on
            if (QWindow* native = window_.windowHandle(); native && native != watchedNative_) {
                native->installEventFilter(this);
                watchedNative_ = native;
            }
        } else if (watched == watchedNative_ && event->type() == QEvent::Expose &&
                   watchedNative_->isExposed()) {
            Fit();
            deleteLater();
        }
        return false;
    }

  private:
    void Fit() {
        const QScreen* screen = QGuiApplication::screenAt(wanted_);
        if (!screen)
            screen = window_.screen();
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        if (available.isEmpty())
            return;
        ShrinkToFit(available.size());
        const QPoint place = PositionWithin(available, wanted_, window_.frameGeometry().size());
        if (window_.frameGeometry().topLeft() != place)
            window_.move(place);
    }

    // Only a window that cannot fit at all is made smaller, as far as its
    // smallest size allows; its frame keeps its size.
    void ShrinkToFit(QSize room) {
        const QSize frame = window_.frameGeometry().size();
        const QSize over(std::max(0, frame.width() - room.width()),
                         std::max(0, frame.height() - room.height()));
        if (over != QSize(0, 0))
            window_.resize(window_.size() - over);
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

void PlaceOnScreen(QWidget& window, QPoint wanted) {
    window.move(wanted);
    new ScreenKeeper(window, wanted);
}
