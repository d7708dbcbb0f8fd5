// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The monitor's window driven offscreen by a scripted system layer.

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>

#include "fakesystem.h"
#include "windowwait.h"
#include "topunit.h"
#include "ui_topunit.h"

using velmora::testing::Clicked;
using velmora::testing::EndAnsweredAfter;
using velmora::testing::FakeSystem;
using velmora::testing::Settled;

namespace {

constexpr std::int64_t kMs = 10'000; // 100-ns units in a millisecond

int RowOfId(const velmora::ReportList& list, const std::string& id) {
    const auto& rows = list.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].sub[0] == id) return int(i);
    return -1;
}

std::string CpuOf(const velmora::ReportList& list, const std::string& id) {
    const int row = RowOfId(list, id);
    return row < 0 ? "missing" : list.Rows()[std::size_t(row)].sub[1];
}

// The face a box's message is drawn in, as the system matched it.
QString FaceOf(const QFont& font) {
    const QFontInfo matched(font);
    return QStringLiteral("%1 %2").arg(matched.family()).arg(matched.pointSizeF());
}

QString MessageFaceOf(const QMessageBox& box) {
    const auto* message = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    return message ? FaceOf(message->font()) : QStringLiteral("no message label");
}

// Closes every modal box that comes up while it lives, keeping their texts
// and the faces they were drawn in.
class ModalBoxCloser {
public:
    ModalBoxCloser() {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.append(box->text());
                faces.append(MessageFaceOf(*box));
                box->done(QMessageBox::Ok);
            }
        });
        poll_.start();
    }
    QStringList texts;
    QStringList faces;

private:
    QTimer poll_;
};

} // namespace

class TopUnitTest : public QObject {
    Q_OBJECT

private slots:
    void startUpTakesTwoSamplesAHundredMillisecondsApart();
    void clockStandingStillGivesNoFigures();
    void selectionSurvivesRefreshUntilTheProcessEnds();
    void selectionIsFoundAgainByTheWholeId();
    void selectionOfOneOfTheIdleThreadsStays();
    void inputIsAnsweredWhileASnapshotIsBeingRead();
    void aRowChosenWhileRowsAreMadeStaysChosen();
    void closingWhileASnapshotIsBeingReadCutsItShort();
    void dropDownDrivesTheTimer();
    void escapeEndsOnlyFromTheProcessTab();
    void enterClicksFocusedButtonElseTheTabDefault();
    void overflowIsShownAndTheNextRefreshWorks();
    void boxesTakeTheWindowsFace();
};

void TopUnitTest::startUpTakesTwoSamplesAHundredMillisecondsApart() {
    FakeSystem system;
    system.AddProcess(42, "busy", 0, 0);
    system.AddProcess(7, "quiet", 5 * kMs, 5 * kMs);
    system.onSleep = [&] { system.processTimes[42] = {20 * kMs, 30 * kMs, 1}; };

    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes

    QCOMPARE(system.sleptMs, 100);
    QCOMPARE(system.processSnapshots, 2);
    const auto& list = form.ProcessList();
    QCOMPARE(list.Rows().size(), std::size_t(3));
    QCOMPARE(list.Rows()[0].caption, std::string("[System Process]"));
    QCOMPARE(CpuOf(list, "42"), std::string("50"));
    QCOMPARE(CpuOf(list, "7"), std::string("00"));
    QCOMPARE(CpuOf(list, "0"), std::string("50")); // idle: what the processes left
    QCOMPARE(list.Rows()[std::size_t(RowOfId(list, "42"))].sub[2], std::string("00:00:00:050"));
    QCOMPARE(form.Controls().Label1->text(), QString("Procesy: 3"));
    QCOMPARE(form.Controls().Label2->text(), QString("Użycie procesora: 50%"));
    // The first sample found every process new; the second measured 20 % + 30 %.
    QCOMPARE(form.History[0].KernelPercent, 20);
    QCOMPARE(form.History[0].UserPercent, 30);
    QCOMPARE(form.History[1].KernelPercent, 0);
    QCOMPARE(form.History[1].UserPercent, 0);
}

void TopUnitTest::clockStandingStillGivesNoFigures() {
    FakeSystem system;
    system.advanceOnSleep = false;
    system.AddProcess(42, "busy", 0, 0);
    system.onSleep = [&] { system.processTimes[42] = {20 * kMs, 30 * kMs, 1}; };

    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes

    for (const auto& row : form.ProcessList().Rows()) QCOMPARE(row.sub[1], std::string("00"));
    QCOMPARE(form.Controls().Label2->text(), QString("Użycie procesora: 100%"));
}

void TopUnitTest::selectionSurvivesRefreshUntilTheProcessEnds() {
    FakeSystem system;
    system.AddProcess(42, "a");
    system.AddProcess(43, "b");
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    auto& list = const_cast<velmora::ReportList&>(form.ProcessList());
    list.SelectRow(RowOfId(list, "43"));

    system.now += 1000;
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QVERIFY(list.Selected());
    QCOMPARE(list.Selected()->sub[0], std::string("43"));

    system.processes.pop_back(); // 43 ends
    system.now += 1000;
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QVERIFY(!list.Selected());
}

void TopUnitTest::selectionIsFoundAgainByTheWholeId() {
    // Seven-digit ids whose first six digits are another listed id, on both lists.
    FakeSystem system;
    system.AddProcess(123456, "short");
    system.AddProcess(1234567, "long");
    system.threads = {{0, 0}, {123456, 123456}, {1234567, 1234567}};
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    QVERIFY(Clicked(form, &TForm1::Button3Click));
    auto& processes = const_cast<velmora::ReportList&>(form.ProcessList());
    auto& threads = const_cast<velmora::ReportList&>(form.ThreadList());
    processes.SelectRow(RowOfId(processes, "1234567"));
    threads.SelectRow(RowOfId(threads, "1234567"));

    system.now += 1000;
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QVERIFY(Clicked(form, &TForm1::Button3Click));
    QVERIFY(processes.Selected() && threads.Selected());
    QCOMPARE(processes.Selected()->sub[0], std::string("1234567"));
    QCOMPARE(threads.Selected()->sub[0], std::string("1234567"));

    // The end goes to the process that stayed selected.
    QVERIFY(EndAnsweredAfter(form, [&] { form.Button2Click(); }));
    QCOMPARE(system.terminated.size(), std::size_t(1));
    QCOMPARE(system.terminated[0].first, std::int64_t(1234567));
}

void TopUnitTest::selectionOfOneOfTheIdleThreadsStays() {
    // Every thread of the idle pseudo-process has id 0.
    FakeSystem system;
    system.threads = {{0, 0}, {0, 0}, {0, 0}, {5, 5}};
    TForm1 form(system);
    form.Timer1->stop();
    QVERIFY(Clicked(form, &TForm1::Button3Click));
    auto& threads = const_cast<velmora::ReportList&>(form.ThreadList());
    for (const int row : {2, 1, 0}) {
        threads.SelectRow(row);
        QVERIFY(Clicked(form, &TForm1::Button3Click));
        QCOMPARE(threads.View().currentIndex().row(), row);
        QVERIFY(threads.Selected() == &threads.Rows()[std::size_t(row)]);
    }
}

// Holds the scripted system's process snapshots, on the thread that takes
// them, while closed: until opened again or interrupted. Made before the
// window, so that it outlives the window's worker.
class SnapshotGate {
public:
    explicit SnapshotGate(FakeSystem& system) {
        system.onProcessSnapshot = [this] {
            std::unique_lock lock(mutex_);
            entered_ = closed_;
            changed_.wait_for(lock, std::chrono::seconds(30), [this] { return !closed_; });
        };
        system.onInterrupt = [this] { Open(); };
    }
    void Close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    void Open() {
        std::lock_guard lock(mutex_);
        closed_ = false;
        changed_.notify_all();
    }
    // Whether a snapshot is being held.
    bool Holding() {
        std::lock_guard lock(mutex_);
        return entered_ && closed_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    bool entered_ = false;
};

void TopUnitTest::inputIsAnsweredWhileASnapshotIsBeingRead() {
    FakeSystem system;
    system.AddProcess(4, "b");
    system.AddProcess(20, "a");
    SnapshotGate gate(system);
    TForm1 form(system);
    Ui::TForm1& ui = form.Controls();
    form.ComboBox1Change(0); // a tick every 0.2 s
    const int before = system.processSnapshots;
    gate.Close();
    form.Button1Click();
    QTRY_VERIFY(gate.Holding());

    // The system does not answer; the window does. The rows follow the
    // header's order once the worker is free to sort them.
    form.lvColumnClick(0);
    QCOMPARE(ui.lv->header()->sortIndicatorSection(), 0);
    ui.PageControl1->setCurrentWidget(ui.TabSheet2);
    QCOMPARE(ui.PageControl1->currentWidget(), ui.TabSheet2);
    // A second of ticks asks for nothing more; a click waits its turn.
    QTest::qWait(1000);
    form.Button1Click();
    QVERIFY(form.Reading());

    form.Timer1->stop();
    gate.Open();
    QVERIFY(Settled(form));
    QCOMPARE(system.processSnapshots, before + 2);
    QCOMPARE(ui.Label1->text(), QString("Procesy: 3"));
    QCOMPARE(form.ProcessList().Rows()[0].caption, std::string("a"));
}

void TopUnitTest::aRowChosenWhileRowsAreMadeStaysChosen() {
    FakeSystem system;
    system.AddProcess(4, "b");
    system.AddProcess(20, "a");
    SnapshotGate gate(system);
    TForm1 form(system);
    form.Timer1->stop();
    auto& list = const_cast<velmora::ReportList&>(form.ProcessList());
    list.SelectRow(RowOfId(list, "20"));
    form.lvColumnClick(0); // by name: "a" (20) comes first
    QVERIFY(Settled(form));
    gate.Close();
    form.Button1Click();
    QTRY_VERIFY(gate.Holding());

    // The rows being made find 20 selected; the user goes on to another.
    list.SelectRow(RowOfId(list, "4"));
    gate.Open();
    QVERIFY(Settled(form));
    QVERIFY(list.Selected());
    QCOMPARE(list.Selected()->sub[0], std::string("4"));
}

void TopUnitTest::closingWhileASnapshotIsBeingReadCutsItShort() {
    FakeSystem system;
    SnapshotGate gate(system);
    auto form = std::make_unique<TForm1>(system);
    form->Timer1->stop();
    gate.Close();
    form->Button1Click();
    QTRY_VERIFY(gate.Holding());
    form.reset(); // returns once the worker has let the walk go
    QVERIFY(system.interrupted);
}

void TopUnitTest::dropDownDrivesTheTimer() {
    FakeSystem system;
    TForm1 form(system);
    QComboBox& combo = *form.Controls().ComboBox1;
    QCOMPARE(combo.currentIndex(), 1);
    QVERIFY(form.Timer1->isActive());
    QCOMPARE(form.Timer1->interval(), 1000);

    const struct {
        int index;
        bool active;
        int interval;
    } cases[] = {{0, true, 200}, {4, false, 200}, {3, true, 20000}, {2, true, 5000}, {1, true, 1000}};
    for (const auto& c : cases) {
        combo.setCurrentIndex(c.index);
        emit combo.activated(c.index);
        QCOMPARE(form.Timer1->isActive(), c.active);
        QCOMPARE(form.Timer1->interval(), c.interval);
    }

    // Every tick refreshes the processes.
    combo.setCurrentIndex(0);
    emit combo.activated(0);
    const int before = system.processSnapshots;
    QTRY_VERIFY_WITH_TIMEOUT(system.processSnapshots >= before + 2, 3000);
}

void TopUnitTest::escapeEndsOnlyFromTheProcessTab() {
    FakeSystem system;
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTabWidget& pages = *form.Controls().PageControl1;

    for (QWidget* tab : {form.Controls().TabSheet3, form.Controls().TabSheet2}) {
        pages.setCurrentWidget(tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(form.isVisible());
    }
    pages.setCurrentWidget(form.Controls().TabSheet1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape, Qt::ShiftModifier);
    QVERIFY(form.isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!form.isVisible());
}

void TopUnitTest::enterClicksFocusedButtonElseTheTabDefault() {
    FakeSystem system;
    system.AddProcess(42, "victim");
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    Ui::TForm1& ui = form.Controls();

    // The tab strip has the focus: Enter refreshes the processes.
    QVERIFY(ui.PageControl1->hasFocus() || ui.PageControl1->isAncestorOf(QApplication::focusWidget()));
    int before = system.processSnapshots;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(Settled(form));
    QCOMPARE(system.processSnapshots, before + 1);

    // With the focus on the end-process button, Enter ends the selected process instead.
    auto& list = const_cast<velmora::ReportList&>(form.ProcessList());
    list.SelectRow(RowOfId(list, "42"));
    ui.Button2->setFocus();
    before = system.processSnapshots;
    QVERIFY(EndAnsweredAfter(form, [&] { QTest::keyClick(ui.Button2, Qt::Key_Enter); }));
    QVERIFY(Settled(form));
    QCOMPARE(system.processSnapshots, before);
    QCOMPARE(system.terminated.size(), std::size_t(1));
    QCOMPARE(system.terminated[0].first, std::int64_t(42));
    QCOMPARE(system.terminated[0].second, std::uint64_t(1)); // the start time the list saw

    ui.PageControl1->setCurrentWidget(ui.TabSheet3);
    ui.PageControl1->setFocus();
    before = system.threadSnapshots;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(Settled(form));
    QCOMPARE(system.threadSnapshots, before + 1);

    ui.PageControl1->setCurrentWidget(ui.TabSheet2);
    ui.PageControl1->setFocus();
    const int processesBefore = system.processSnapshots;
    const int threadsBefore = system.threadSnapshots;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(Settled(form));
    QCOMPARE(system.processSnapshots, processesBefore);
    QCOMPARE(system.threadSnapshots, threadsBefore);
}

void TopUnitTest::overflowIsShownAndTheNextRefreshWorks() {
    FakeSystem system;
    system.AddProcess(42, "huge", 0, 0);
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes

    // A jump this large overflows when turned into a share.
    system.processTimes[42] = {std::numeric_limits<std::int64_t>::max() / 2, 0, 1};
    system.now += 1000;
    {
        ModalBoxCloser closer;
        QVERIFY(Clicked(form, &TForm1::Button1Click));
        QCOMPARE(closer.texts.size(), 1);
        QVERIFY(!closer.texts[0].isEmpty());
    }

    // The failed refresh stored nothing: once the figures are sane again, the
    // next refresh measures against the last good sample, two seconds back.
    system.processTimes[42] = {100 * kMs, 0, 1};
    system.now += 1000;
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QCOMPARE(CpuOf(form.ProcessList(), "42"), std::string("05"));
}

void TopUnitTest::boxesTakeTheWindowsFace() {
    FakeSystem system;
    system.AddProcess(42, "huge", 0, 0);
    system.terminateResult = 5;
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    const QString windowFace = FaceOf(form.font());

    // The refused end's box, which has no owner.
    auto& list = const_cast<velmora::ReportList&>(form.ProcessList());
    list.SelectRow(RowOfId(list, "42"));
    QVERIFY(EndAnsweredAfter(form, [&] { form.Controls().Button2->click(); }));
    QMessageBox* refused = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QStringLiteral("TerminateFailure"))
            refused = qobject_cast<QMessageBox*>(window);
    QVERIFY(refused);
    QCOMPARE(MessageFaceOf(*refused), windowFace);
    refused->close();

    // The error box of a refresh that overflowed, owned by the window.
    system.processTimes[42] = {std::numeric_limits<std::int64_t>::max() / 2, 0, 1};
    system.now += 1000;
    ModalBoxCloser closer;
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QCOMPARE(closer.faces, QStringList{windowFace});
}

QTEST_MAIN(TopUnitTest)
#include "topunit_test.moc"
