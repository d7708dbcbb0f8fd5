// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The monitor's window opens whole on the screen the test runs on: at the
// form's place where it fits there, else just inside the screen's available
// area, with its bottom row (the buttons and the refresh drop-down) in sight.
// ctest runs it on screens of several sizes, scales and panels.

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "fakesystem.h"
#include "onscreen.h"
#include "testscale.h"
#include "topunit.h"
#include "ui_topunit.h"

using velmora::testing::FakeSystem;

class PlacementTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { velmora::testing::TakeTestScale(); }

  private slots:
    void opensWholeOnItsScreen() {
        FakeSystem system;
        system.AddProcess(1, "idle");
        TForm1 form(system);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // the window system may tell the frame only once the window is up
        QTRY_VERIFY2(velmora::testing::PlacementFault(form, {228, 135}).isEmpty(),
                     qPrintable(velmora::testing::PlacementFault(form, {228, 135})));
        qInfo("%s", qPrintable(velmora::testing::ShownSummary(form, {228, 135})));

        const QRect shown = form.rect();
        Ui::TForm1& ui = form.Controls();
        for (QWidget* bottom :
             {static_cast<QWidget*>(ui.ComboBox1), static_cast<QWidget*>(ui.Button4)}) {
            const QRect inWindow(bottom->mapTo(&form, QPoint(0, 0)), bottom->size());
            QVERIFY2(bottom->isVisible() && shown.contains(inWindow),
                     qPrintable(QStringLiteral("%1 at %2 outside the window's %3")
                                    .arg(bottom->objectName(), velmora::testing::Describe(inWindow),
                                         velmora::testing::Describe(shown))));
        }
    }
};

QTEST_MAIN(PlacementTest)
#include "placement_test.moc"
