// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// A plain surface whose drawing is done by its owner's paint handler, with
// the painter available as Canvas() while the handler runs.

#include <QPainter>
#include <QWidget>

class PaintBox : public QWidget {
    Q_OBJECT
public:
    explicit PaintBox(QWidget* parent = nullptr) : QWidget(parent) {}

    // Valid only inside the Paint signal's handler.
    QPainter* Canvas() const { return canvas_; }

signals:
    void Paint();

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        canvas_ = &painter;
        emit Paint();
        canvas_ = nullptr;
    }

private:
    QPainter* canvas_ = nullptr;
};
