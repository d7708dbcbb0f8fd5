// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// A refresh that keeps the row count repaints only the rows it changed: what
// reaches the screen must be what a repaint of the whole list shows.

#include <QScreen>
#include <QTest>
#include <QTreeView>

#include "fakesystem.h"
#include "topunit.h"
#include "windowwait.h"
#include "ui_topunit.h"

using velmora::testing::FakeSystem;

using velmora::testing::Clicked;
using velmora::testing::EndAnsweredAfter;
using velmora::testing::Settled;

namespace {

constexpr std::int64_t kMs = 10'000; // 100-ns units in a millisecond

// The list's rows as the screen holds them now, after pending repaints.
QImage Shown(TForm1& form) {
    QCoreApplication::processEvents();
    QWidget* rows = form.Controls().lv->viewport();
    const QPoint at = rows->mapTo(&form, QPoint(0, 0));
    return form.screen()
        ->grabWindow(form.winId(), at.x(), at.y(), rows->width(), rows->height())
        .toImage();
}

} // namespace

class ListPaintTest : public QObject {
    Q_OBJECT

  private slots:
    void changedRowsReachTheScreen();
};

void ListPaintTest::changedRowsReachTheScreen() {
    FakeSystem system;
    for (std::uint32_t id = 1; id <= 12; ++id)
        system.AddProcess(id, "p" + std::to_string(id));
    TForm1 form(system);
    form.Timer1->stop();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QImage before = Shown(form);

    // Rows change side by side and apart; the count stays.
    system.now += 1000;
    system.processTimes[3].user += 500 * kMs;
    system.processTimes[4].user += 100 * kMs;
    system.processTimes[9].kernel += 250 * kMs;
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    const QImage partial = Shown(form);
    QVERIFY(partial != before);

    form.Controls().lv->viewport()->update();
    QCOMPARE(partial, Shown(form));
}

QTEST_MAIN(ListPaintTest)
#include "listpaint_test.moc"
