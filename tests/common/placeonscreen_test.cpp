// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Where a window's frame goes within a screen's available area: the form's
// place wherever the frame fits there, else moved just enough, on each side
// on its own.

#include <QTest>

#include "placeonscreen.h"

class PlaceOnScreenTest : public QObject {
    Q_OBJECT

  private slots:
    void positionWithin_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("expected");
        const QRect laptop(0, 0, 1024, 600); // 1280x800 at 125 %, a 40-pixel taskbar below
        QTest::newRow("fits: kept")
            << laptop << QPoint(228, 135) << QSize(545, 465) << QPoint(228, 135);
        QTest::newRow("fits to the last pixel")
            << laptop << QPoint(228, 135) << QSize(796, 465) << QPoint(228, 135);
        QTest::newRow("past the bottom: up just enough")
            << laptop << QPoint(228, 135) << QSize(545, 551) << QPoint(228, 49);
        QTest::newRow("past the right: left just enough")
            << laptop << QPoint(344, 242) << QSize(700, 346) << QPoint(324, 242);
        QTest::newRow("past both")
            << QRect(0, 0, 640, 480) << QPoint(344, 242) << QSize(416, 364) << QPoint(224, 116);
        QTest::newRow("a panel above: below it")
            << QRect(0, 160, 1024, 480) << QPoint(228, 135) << QSize(545, 300) << QPoint(228, 160);
        QTest::newRow("taller than the area: at its top")
            << QRect(0, 27, 640, 485) << QPoint(228, 135) << QSize(412, 551) << QPoint(228, 27);
        QTest::newRow("a second screen on the left")
            << QRect(-1280, 0, 1280, 1024) << QPoint(-200, 135) << QSize(545, 551)
            << QPoint(-545, 135);
    }

    void positionWithin() {
        QFETCH(QRect, available);
        QFETCH(QPoint, wanted);
        QFETCH(QSize, frame);
        QFETCH(QPoint, expected);
        QCOMPARE(PositionWithin(available, wanted, frame), expected);
    }
};

QTEST_MAIN(PlaceOnScreenTest)
#include "placeonscreen_test.moc"
