// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Typing as a keyboard does, key by key, letters beyond Latin-1 included
// (QTest::keyClicks takes Latin-1 only).

#include <QTest>

inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(letter), Qt::NoModifier);
}
