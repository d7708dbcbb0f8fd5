// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The thread list, column sorting and ending a process, driven through the
// window's own controls.

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "fakesystem.h"
#include "systemqueries_linux.h"
#include "topunit.h"
#include "windowwait.h"
#include "ui_topunit.h"

using velmora::ListRow;
using velmora::ReportList;
using velmora::testing::FakeSystem;

using velmora::testing::Clicked;
using velmora::testing::EndAnsweredAfter;
using velmora::testing::Settled;

namespace {

constexpr std::int64_t kMs = 10'000; // 100-ns units in a millisecond

// Collects one column's text from every row in the list's current order, so a comparison checks
// the order as well as the contents.
std::vector<std::string> Column(const ReportList& list, int column) {
    std::vector<std::string> texts;
    for (const ListRow& row : list.Rows()) texts.push_back(row.Column(column));
    return texts;
}

// Returns the index of the first row whose column matches, or -1 when none does; where texts
// repeat, as with the two "[System Process]" rows, only the first is found.
int RowOf(const ReportList& list, int column, const std::string& text) {
    const auto& rows = list.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Column(column) == text) return int(i);
    return -1;
}

// Clicks a header: its indicator moves at once, and the rows follow once the
// worker has sorted them.
[[nodiscard]] bool ClickHeader(TForm1& form, QTreeView& view, int column) {
    QHeaderView* header = view.header();
    // Aims five pixels inside the section's left edge, at half the header's height, so the click
    // lands on the section itself rather than on its border.
    const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    // The indicator is checked first, so the wait for the sorted rows runs only when the click hit
    // the intended column.
    return header->sortIndicatorSection() == column && velmora::testing::Settled(form);
}

// Returns the first visible top-level message box, or null when none is up; a box with no parent
// counts as top-level.
QMessageBox* TerminateFailureBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

} // namespace

// QTEST_MAIN runs each private slot below as a separate test, in the order declared.
class ListsTest : public QObject {
    Q_OBJECT

private slots:
    void threadRowsNameTheirOwners();
    void threadRefreshFollowsTheProcessRefreshOnlyOnItsTab();
    void headerClicksSortAndTheOrderSurvivesRefreshes();
    void threadListSortsOnItsOwn();
    void endProcessKillsTheSelectedChild();
    void refusedEndShowsTheSystemTextAndEndsNothing();
    void rowRoomFollowsTheListBackDownAfterABurst();
};

void ListsTest::threadRowsNameTheirOwners() {
    FakeSystem system;
    system.AddProcess(42, "owner");
    // Two idle threads of owner 0, two of process 42, and one whose owner 77 has no process, so
    // its name column comes out empty.
    system.threads = {{0, 0}, {0, 0}, {420, 42}, {421, 42}, {999, 77}};
    system.threadTimes[420] = {0, 0, 5};
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    Ui::TForm1& ui = form.Controls();

    // Two refreshes a second apart give thread 420 a measured interval; the first only takes the
    // starting sample.
    system.now += 1000;
    ui.Button3->click();
    QVERIFY(Settled(form));
    // 100 ms + 150 ms = 250 ms of the 1000 ms interval, which shows as 25.
    system.threadTimes[420] = {100 * kMs, 150 * kMs, 5};
    system.now += 1000;
    ui.Button3->click();
    QVERIFY(Settled(form));

    const ReportList& list = form.ThreadList();
    // The count includes the thread with no owning process.
    QCOMPARE(ui.Label6->text(), QString("Liczba wątków: 5"));
    QCOMPARE(Column(list, 0), (std::vector<std::string>{"[System Process]", "[System Process]",
                                                         "owner", "owner", ""}));
    QCOMPARE(Column(list, 2), (std::vector<std::string>{"0", "0", "42", "42", "77"}));
    QCOMPARE(list.Rows()[2].sub[2], std::string("25")); // 250 ms over a second
    QCOMPARE(list.Rows()[2].sub[3], std::string("00:00:00:250"));
    // The idle row shows the process list's idle figure, without leading zeros.
    QCOMPARE(list.Rows()[0].sub[2], std::to_string(form.IdlePercent));
    // Only the first idle row carries the idle figure; the second shows "00".
    QCOMPARE(list.Rows()[1].sub[2], std::string("00"));
}

void ListsTest::threadRefreshFollowsTheProcessRefreshOnlyOnItsTab() {
    FakeSystem system;
    TForm1 form(system);
    Ui::TForm1& ui = form.Controls();
    // A thread snapshot follows the process refresh only when the thread tab is current and the
    // checkbox is on; any other combination takes none.
    const struct {
        QWidget* tab;
        bool onTimer;
        int expected;
    } cases[] = {{ui.TabSheet3, true, 1}, {ui.TabSheet1, true, 0}, {ui.TabSheet2, true, 0},
                 {ui.TabSheet3, false, 0}};
    for (const auto& c : cases) {
        ui.PageControl1->setCurrentWidget(c.tab);
        ui.CheckBox1->setChecked(c.onTimer);
        const int before = system.threadSnapshots;
        QVERIFY(Clicked(form, &TForm1::Button1Click));
        QCOMPARE(system.threadSnapshots - before, c.expected);
    }
}

void ListsTest::headerClicksSortAndTheOrderSurvivesRefreshes() {
    FakeSystem system;
    system.AddProcess(4, "b.exe", 0, 0);
    system.AddProcess(20, "A.EXE", 0, 0);
    system.AddProcess(100, "_c", 0, 0);
    // During startup's sleep, process 20 gains 5 ms, so it has a figure to show.
    system.onSleep = [&] { system.processTimes[20] = {5 * kMs, 0, 1}; };
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTreeView& lv = *form.Controls().lv;
    const ReportList& list = form.ProcessList();

    QVERIFY(ClickHeader(form, lv, 1));
    // Ids sort as text, so "100" comes before "20" and "4" comes last.
    QCOMPARE(Column(list, 1), (std::vector<std::string>{"0", "100", "20", "4"}));
    // A second click on the same column reverses the order.
    QVERIFY(ClickHeader(form, lv, 1));
    QCOMPARE(Column(list, 1), (std::vector<std::string>{"4", "20", "100", "0"}));
    // A new column starts ascending again.
    QVERIFY(ClickHeader(form, lv, 0));
    // Letters fold to upper case, and '[' (91) and '_' (95) lie above 'Z'.
    const std::vector<std::string> byName{"A.EXE", "b.exe", "[System Process]", "_c"};
    QCOMPARE(Column(list, 0), byName);

    // Advancing the clock gives the refresh a real interval; the order set by the header must hold
    // across it.
    system.now += 1000;
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QCOMPARE(Column(list, 0), byName);
    // Reversing the name order and refreshing shows that the descending direction survives too,
    // not only the column.
    QVERIFY(ClickHeader(form, lv, 0));
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QCOMPARE(Column(list, 0), std::vector<std::string>(byName.rbegin(), byName.rend()));
}

void ListsTest::threadListSortsOnItsOwn() {
    FakeSystem system;
    // All four threads belong to owner 0 and differ only in id, so only the id column decides the
    // order.
    system.threads = {{0, 0}, {4, 0}, {100, 0}, {20, 0}};
    TForm1 form(system);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Ui::TForm1& ui = form.Controls();
    ui.PageControl1->setCurrentWidget(ui.TabSheet3);
    ui.Button3->click();
    QVERIFY(Settled(form));

    QVERIFY(ClickHeader(form, *ui.lv2, 1));
    QCOMPARE(Column(form.ThreadList(), 1), (std::vector<std::string>{"0", "100", "20", "4"}));
    ui.Button3->click();
    QVERIFY(Settled(form));
    QCOMPARE(Column(form.ThreadList(), 1), (std::vector<std::string>{"0", "100", "20", "4"}));
    QVERIFY(ClickHeader(form, *ui.lv2, 1));
    QCOMPARE(Column(form.ThreadList(), 1), (std::vector<std::string>{"4", "20", "100", "0"}));
    // The process list keeps its own order.
    QCOMPARE(form.lvSortColumn, -1);
}

void ListsTest::endProcessKillsTheSelectedChild() {
    // The child waits in pause() until a signal arrives; it exits cleanly only if a signal that
    // can be caught wakes it.
    const pid_t child = ::fork();
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    QVERIFY(child > 0);
    // The real system layer lists the child, because the window's constructor already takes its
    // samples.
    velmora::LinuxSystemQueries system;
    TForm1 form(system);
    form.Timer1->stop();
    // ProcessList hands out a const reference, so selecting a row needs the cast.
    auto& list = const_cast<ReportList&>(form.ProcessList());
    const int row = RowOf(list, 1, std::to_string(child));
    QVERIFY(row >= 0);
    list.SelectRow(row);

    QVERIFY(EndAnsweredAfter(form, [&] { form.Controls().Button2->click(); }));

    int status = 0;
    // Reaping the child confirms that SIGKILL ended it, not some other signal or a normal exit.
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGKILL);
    // A successful end raises no failure box.
    QVERIFY(!TerminateFailureBox());
    // Nothing is refreshed after ending: the row stays until the next refresh.
    QCOMPARE(RowOf(list, 1, std::to_string(child)), row);
}

void ListsTest::refusedEndShowsTheSystemTextAndEndsNothing() {
    velmora::LinuxSystemQueries system;
    TForm1 form(system);
    auto& list = const_cast<ReportList&>(form.ProcessList());
    // Process 0, the idle pseudo-process, cannot be signalled, so the end is refused.
    list.SelectRow(RowOf(list, 1, "0"));

    QVERIFY(EndAnsweredAfter(form, [&] { form.Controls().Button2->click(); }));

    QMessageBox* box = TerminateFailureBox();
    QVERIFY(box);
    QCOMPARE(box->windowTitle(), QString());
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    // The box text is the system's own message for EINVAL, with no title or icon added.
    QCOMPARE(box->text(), QString::fromStdString(system.SystemErrorText(EINVAL)));
    QVERIFY(!box->text().isEmpty());
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // With no parent the box is a window of its own, which is why TerminateFailureBox finds it
    // among the top-level widgets.
    QVERIFY(!box->parentWidget());
    QVERIFY(!box->isModal()); // the window stays usable and the timer runs
    box->close();
}

void ListsTest::rowRoomFollowsTheListBackDownAfterABurst() {
    FakeSystem system;
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    Ui::TForm1& ui = form.Controls();
    // Ids 100 to 20,099 give 20,000 processes, each with one thread whose id matches its owner's.
    for (std::uint32_t id = 100; id < 20'100; ++id) {
        system.AddProcess(id, "burst");
        system.threads.push_back({id, id});
    }
    ui.PageControl1->setCurrentWidget(ui.TabSheet3);
    // The thread tab plus the checkbox make each process refresh also refresh the threads, so both
    // lists grow.
    ui.CheckBox1->setChecked(true);
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QVERIFY(form.ProcessList().RowRoom() >= 20'000);
    QVERIFY(form.ThreadList().RowRoom() >= 20'000);

    // Cutting both scripted lists back to four entries lets the next refreshes show whether each
    // list gives up the room the burst took.
    system.processes.resize(4);
    system.threads.resize(4);
    for (int i = 0; i < 2; ++i) QVERIFY(Clicked(form, &TForm1::Button1Click));
    QCOMPARE(form.ProcessList().Rows().size(), std::size_t(4));
    // The 64-row bound is the test's limit for a list that has shrunk back down.
    QVERIFY2(form.ProcessList().RowRoom() <= 64, "the process list kept the burst's room");
    QVERIFY2(form.ThreadList().RowRoom() <= 64, "the thread list kept the burst's room");
}

// Builds the application and runs every test slot of ListsTest.
QTEST_MAIN(ListsTest)
#include "lists_test.moc"
