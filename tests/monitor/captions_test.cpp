// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Every caption of the monitor's window shows whole, in the face this system
// draws the window with: at the size the window opens with and at its
// smallest, with the labels that refreshes fill carrying their widest
// realistic figures.

#include <QTabWidget>
#include <QTest>

#include "captionfit.h"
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
constexpr int kCrowd = 12'345;       // five-digit counts of processes and threads

// A crowded system with one process busy on two processors, one in the kernel
// and one in user mode: every figure the labels show is at its widest.
void Crowd(FakeSystem& system) {
    system.AddProcess(1, "busy");
    for (std::uint32_t id = 2; id < kCrowd; ++id)
        system.AddProcess(id, "idle");
    for (std::uint32_t id = 1; id < kCrowd; ++id)
        system.threads.push_back({id, id});
}

void RunBusyFor(FakeSystem& system, std::int64_t ms) {
    system.now += ms;
    system.processTimes[1].kernel += ms * kMs;
    system.processTimes[1].user += ms * kMs;
}

} // namespace

class CaptionsTest : public QObject {
    Q_OBJECT

  private slots:
    void everyCaptionShowsWhole_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("as it opens") << QSize(537, 543);
        QTest::newRow("smallest") << QSize(400, 400);
    }

    void everyCaptionShowsWhole() {
        QFETCH(QSize, size);
        FakeSystem system;
        Crowd(system);
        TForm1 form(system);
        form.Timer1->stop(); // the test moves the scripted system between refreshes
        Ui::TForm1& ui = form.Controls();
        form.resize(size);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // The legend labels are written when the graph is painted.
        ui.PageControl1->setCurrentWidget(ui.TabSheet2);
        RunBusyFor(system, 1000);
        QVERIFY(Clicked(form, &TForm1::Button1Click));
        QVERIFY(Clicked(form, &TForm1::Button3Click));
        QCOMPARE(ui.Label1->text(), QStringLiteral("Procesy: %1").arg(kCrowd));
        QCOMPARE(ui.Label2->text(), QStringLiteral("Użycie procesora: 100%"));
        QCOMPARE(ui.Label6->text(), QStringLiteral("Liczba wątków: %1").arg(kCrowd));
        QCOMPARE(ui.Label4->text(), QStringLiteral("Czas jądra: 100%"));
        QCOMPARE(ui.Label5->text(), QStringLiteral("Czas użytkownika: 100%"));

        const QList<QWidget*> captioned = {
            ui.PageControl1, ui.lv,     ui.Button2, ui.Button1, ui.ComboBox1,
            ui.Button4,      ui.Label1, ui.Label2,  ui.lv2,     ui.Button3,
            ui.CheckBox1,    ui.Label6, ui.Label3,  ui.Label4,  ui.Label5,
        };
        QStringList cuts;
        for (const QWidget* control : captioned) {
            // A tab's controls are laid out when the tab is first shown.
            for (QWidget* page : {ui.TabSheet1, ui.TabSheet3, ui.TabSheet2})
                if (page->isAncestorOf(control))
                    ui.PageControl1->setCurrentWidget(page);
            QCoreApplication::sendPostedEvents();
            cuts << velmora::testing::CaptionFaults(*control);
        }
        QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join('\n')));
    }
};

QTEST_MAIN(CaptionsTest)
#include "captions_test.moc"
