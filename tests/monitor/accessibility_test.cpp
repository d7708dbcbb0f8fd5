// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The monitor's window as a screen reader sees it: through Qt's accessibility
// interfaces, which the desktop's accessibility bus serves as they are.

#include <QAccessible>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "accessibility.h"
#include "fakesystem.h"
#include "topunit.h"
#include "windowwait.h"
#include "ui_topunit.h"

using velmora::testing::FakeSystem;
using velmora::testing::FindInTree;

using velmora::testing::Clicked;
using velmora::testing::EndAnsweredAfter;
using velmora::testing::Settled;

namespace {

// With this unit, 20 * kMs stands for 20 ms of CPU time.
constexpr std::int64_t kMs = 10'000; // 100-ns units in a millisecond

QStringList Cells(QAccessibleTableInterface& table, int row) {
    QStringList texts;
    for (int column = 0; column < table.columnCount(); ++column) {
        QAccessibleInterface* cell = table.cellAt(row, column);
        texts << (cell ? cell->text(QAccessible::Name) : QStringLiteral("<none>"));
    }
    return texts;
}

// Column headers as a reader hears them, taken from each column's description.
QStringList Headers(QAccessibleTableInterface& table) {
    QStringList texts;
    for (int column = 0; column < table.columnCount(); ++column)
        texts << table.columnDescription(column);
    return texts;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

  private slots:
    void controlsHaveNamesAndRoles_data();
    void controlsHaveNamesAndRoles();
    void tabsAreNamedByTheirTitles();
    void listCellsAreReachable_data();
    void listCellsAreReachable();
    void graphDescriptionTellsTheNewestFigures();
    void buttonsAndCheckBoxWorkThroughTheirActions();
};

// The kind column says which text is read: a name for most controls, and the value for the
// drop-down.
void AccessibilityTest::controlsHaveNamesAndRoles_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QAccessible::Text>("kind");
    QTest::addColumn<QString>("name");
    // A drop-down is read by its choice, its value: Qt on Linux names it by
    // that choice too, on Windows by its own name or its label, and it has
    // neither.
    // clang-format off
    QTest::newRow("process list") << "lv"        << QAccessible::Tree     << QAccessible::Name  << "Lista procesów";
    QTest::newRow("thread list")  << "lv2"       << QAccessible::Tree     << QAccessible::Name  << "Lista wątków";
    QTest::newRow("graph")        << "PaintBox1" << QAccessible::Client   << QAccessible::Name  << "Wykres użycia procesora";
    QTest::newRow("end process")  << "Button2"   << QAccessible::Button   << QAccessible::Name  << "Zakończ proces";
    QTest::newRow("refresh now")  << "Button1"   << QAccessible::Button   << QAccessible::Name  << "odswież teraz";
    QTest::newRow("exit")         << "Button4"   << QAccessible::Button   << QAccessible::Name  << "koniec";
    QTest::newRow("refresh rate") << "ComboBox1" << QAccessible::ComboBox << QAccessible::Value << "Średnio (1s)";
    QTest::newRow("threads")      << "Button3"   << QAccessible::Button   << QAccessible::Name  << "Odswież";
    QTest::newRow("on timer")     << "CheckBox1" << QAccessible::CheckBox << QAccessible::Name  << "OnTimer";
    // clang-format on
}

void AccessibilityTest::controlsHaveNamesAndRoles() {
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QAccessible::Text, kind);
    QFETCH(QString, name);
    FakeSystem system;
    TForm1 form(system);
    // With the timer stopped, refreshes happen only when the test triggers them, so the scripted
    // system's state cannot change between checks.
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.show();
    auto* widget = form.findChild<QWidget*>(control);
    QVERIFY(widget);

    // The control must be reachable from the window, not just queried directly, since a reader
    // walks the tree from the top.
    QAccessibleInterface* iface = FindInTree(QAccessible::queryAccessibleInterface(&form), widget);
    QVERIFY2(iface, "not reachable from the window");
    QCOMPARE(iface->role(), role);
    QCOMPARE(iface->text(kind), name);
}

void AccessibilityTest::tabsAreNamedByTheirTitles() {
    FakeSystem system;
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.show();
    // The tab widget's children include a tab strip and its pages. Only the strip, with role
    // PageTabList, holds the tabs whose names are gathered.
    QAccessibleInterface* pages =
        QAccessible::queryAccessibleInterface(form.Controls().PageControl1);
    QStringList tabs;
    for (int i = 0; i < pages->childCount(); ++i) {
        QAccessibleInterface* strip = pages->child(i);
        if (strip->role() != QAccessible::PageTabList)
            continue;
        for (int j = 0; j < strip->childCount(); ++j)
            if (strip->child(j)->role() == QAccessible::PageTab)
                tabs << strip->child(j)->text(QAccessible::Name);
    }
    // The titles must come out in the order the tabs are shown.
    QCOMPARE(tabs, (QStringList{"Procesy", "Wątki", "Statystyki"}));
}

void AccessibilityTest::listCellsAreReachable_data() {
    QTest::addColumn<bool>("threads");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("row"); // the row of process 42 or of its thread 420
    // Process 42 uses 20 ms kernel and 30 ms user time, 50 ms in all. That shows as the time
    // 00:00:00:050 and as 50 in the CPU column.
    QTest::newRow("processes") << false
                               << QStringList{"Nazwa procesu", "PID", "CPU", "Czas procesora"}
                               << QStringList{"busy", "42", "50", "00:00:00:050"};
    QTest::newRow("threads") << true
                             << QStringList{"Proces macierzysty", "TID", "PPID", "CPU",
                                            "Czas procesora"}
                             << QStringList{"busy", "420", "42", "50", "00:00:00:050"};
}

void AccessibilityTest::listCellsAreReachable() {
    QFETCH(bool, threads);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, row);
    FakeSystem system;
    system.AddProcess(42, "busy");
    system.AddProcess(7, "quiet");
    system.threads.push_back({420, 42});
    system.threads.push_back({70, 7});
    system.threadTimes[420] = {0, 0, 1};
    // The process times change only inside onSleep, which the form passes through while measuring
    // at start-up. The first measurement therefore already sees the 50 ms.
    system.onSleep = [&] { system.processTimes[42] = {20 * kMs, 30 * kMs, 1}; };
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.show();
    if (threads) {
        // The first refresh finds the thread new; the second measures 100 ms.
        QVERIFY(Clicked(form, &TForm1::Button3Click));
        system.threadTimes[420] = {20 * kMs, 30 * kMs, 1};
        // Advancing the scripted clock by 100 ms after adding 50 ms of thread time gives the 50
        // expected in the thread's CPU column.
        system.now += 100;
        QVERIFY(Clicked(form, &TForm1::Button3Click));
    }
    const velmora::ReportList& list = threads ? form.ThreadList() : form.ProcessList();
    QTreeView* view = threads ? form.Controls().lv2 : form.Controls().lv;

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
    // A null table interface means the view is not offered to readers as a table, so no cell
    // checks would be possible.
    QAccessibleTableInterface* table = iface->tableInterface();
    QVERIFY(table);
    QCOMPARE(Headers(*table), headers);
    QCOMPARE(table->rowCount(), int(list.Rows().size()));
    int found = -1;
    // All rows are scanned because the list's ordering is not assumed; the last match wins, and
    // any match passes.
    for (int r = 0; r < table->rowCount(); ++r)
        if (Cells(*table, r) == row)
            found = r;
    QVERIFY2(found >= 0, qPrintable(row.join(" | ") + " not among the accessible rows"));

    // A rebuild without that row moves the later ones up: the reader gets the
    // list as it is now, not cells kept from before.
    if (threads) {
        // The row's source is removed from the scripted system before the refresh, so the rebuilt
        // list no longer holds it.
        std::erase_if(system.threads, [](const auto& t) { return t.id == 420; });
        QVERIFY(Clicked(form, &TForm1::Button3Click));
    } else {
        std::erase_if(system.processes, [](const auto& p) { return p.id == 42; });
        QVERIFY(Clicked(form, &TForm1::Button1Click));
    }
    // After the rebuild, the accessible row count and each row's first two cells must follow the
    // list's current rows, caption first.
    QCOMPARE(table->rowCount(), int(list.Rows().size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const velmora::ListRow& shown = list.Rows()[std::size_t(r)];
        QCOMPARE(Cells(*table, r).first(), QString::fromStdString(shown.caption));
        QCOMPARE(Cells(*table, r)[1], QString::fromStdString(shown.sub[0]));
    }
}

// The form is never shown. The description must already carry the start-up measurement: 20 ms
// kernel and 30 ms user give 20% and 30%.
void AccessibilityTest::graphDescriptionTellsTheNewestFigures() {
    FakeSystem system;
    system.AddProcess(42, "busy");
    system.onSleep = [&] { system.processTimes[42] = {20 * kMs, 30 * kMs, 1}; };
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    QAccessibleInterface* graph = QAccessible::queryAccessibleInterface(form.Controls().PaintBox1);
    // Measured at start-up, with the graph's tab never shown.
    QCOMPARE(graph->text(QAccessible::Description),
             QString("Czas jądra: 20%, czas użytkownika: 30%"));

    // Adding 50 ms kernel and 10 ms user time over 100 ms of scripted clock gives 50% and 10%.
    system.processTimes[42] = {20 * kMs + 50 * kMs, 30 * kMs + 10 * kMs, 1};
    system.now += 100;
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QCOMPARE(graph->text(QAccessible::Description),
             QString("Czas jądra: 50%, czas użytkownika: 10%"));
}

void AccessibilityTest::buttonsAndCheckBoxWorkThroughTheirActions() {
    FakeSystem system;
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.show();
    Ui::TForm1& ui = form.Controls();

    // A press through the action interface must take exactly one process snapshot, counted against
    // the value before it.
    const int before = system.processSnapshots;
    QAccessibleInterface* refresh = QAccessible::queryAccessibleInterface(ui.Button1);
    QVERIFY(refresh->actionInterface());
    refresh->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(system.processSnapshots, before + 1);

    QAccessibleInterface* onTimer = QAccessible::queryAccessibleInterface(ui.CheckBox1);
    // The box starts unchecked; the toggle action must check both the widget and the state a
    // reader sees.
    QVERIFY(!onTimer->state().checked);
    onTimer->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QTRY_VERIFY(ui.CheckBox1->isChecked());
    QVERIFY(onTimer->state().checked);
}

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
