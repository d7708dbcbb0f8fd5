// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Where a window's frame goes within a screen's available area: the form's
// place wherever the frame fits there, else moved just enough, on each side
// on its own; and how large it stays: its own size where it fits, else the
// area's, never below its smallest.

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

    // In the screen's own pixels, as Windows reports a window's rectangle.
    void frameWithin_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QSize>("smallest");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1280, 800);
        // the monitor at 150 %: Windows' rectangle 5 px taller than the screen
        QTest::newRow("taller than the area: as tall as it, at its top")
            << screen << QPoint(342, 203) << QSize(816, 805) << QSize(400, 300)
            << QRect(342, 0, 816, 800);
        // the launcher at 150 %: 545 px tall, with 255 px free above it
        QTest::newRow("fits once moved up: its size kept")
            << screen << QPoint(516, 363) << QSize(622, 545) << QSize(622, 545)
            << QRect(516, 255, 622, 545);
        QTest::newRow("fits: kept as it is") << screen << QPoint(285, 169) << QSize(690, 600)
                                             << QSize(400, 300) << QRect(285, 169, 690, 600);
        QTest::newRow("wider and taller: both sides shrunk")
            << QRect(0, 0, 1024, 600) << QPoint(456, 270) << QSize(1100, 1000) << QSize(400, 300)
            << QRect(0, 0, 1024, 600);
        QTest::newRow("shrunk no further than its smallest")
            << QRect(0, 0, 1366, 728) << QPoint(456, 270) << QSize(1088, 1000) << QSize(800, 760)
            << QRect(278, 0, 1088, 760);
        QTest::newRow("a taskbar above: below it")
            << QRect(0, 40, 1280, 760) << QPoint(342, 203) << QSize(816, 805) << QSize(400, 300)
            << QRect(342, 40, 816, 760);
        // a screen smaller than the smallest window: its top left corner, and
        // so its title bar, stays on the screen
        QTest::newRow("screen smaller than the smallest: top left kept on it")
            << QRect(0, 0, 640, 480) << QPoint(342, 203) << QSize(816, 805) << QSize(700, 520)
            << QRect(0, 0, 700, 520);
        QTest::newRow("on a second screen smaller than the smallest")
            << QRect(-800, 30, 800, 570) << QPoint(-500, 100) << QSize(816, 805) << QSize(810, 600)
            << QRect(-800, 30, 810, 600);
    }

    void frameWithin() {
        QFETCH(QRect, available);
        QFETCH(QPoint, wanted);
        QFETCH(QSize, frame);
        QFETCH(QSize, smallest);
        QFETCH(QRect, expected);
        QCOMPARE(FrameWithin(available, wanted, frame, smallest), expected);
    }
};

QTEST_MAIN(PlaceOnScreenTest)
#include "placeonscreen_test.moc"
