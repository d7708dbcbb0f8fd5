// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The launcher's window opens whole on the screen the test runs on: at the
// form's place where it fits there, else just inside the screen's available
// area. ctest runs it on screens of several sizes, scales and panels.

#include <QTest>

#include "Unit1.h"
#include "onscreen.h"
#include "testscale.h"

class PagetimerPlacementTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { velmora::testing::TakeTestScale(); }

  private slots:
    void opensWholeOnItsScreen() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // the window system may tell the frame only once the window is up
        QTRY_VERIFY2(velmora::testing::PlacementFault(form, {344, 242}).isEmpty(),
                     qPrintable(velmora::testing::PlacementFault(form, {344, 242})));
        qInfo("%s", qPrintable(velmora::testing::ShownSummary(form, {344, 242})));
        QCOMPARE(form.size(), QSize(408, 338));
    }
};

QTEST_MAIN(PagetimerPlacementTest)
#include "pagetimer_placement_test.moc"
