// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The monitor's window over the real Windows layer, end to end: a started
// child is listed by name and id, its working thread's processor figures
// rise on the thread list, the button ends it, and Esc ends the window.
//
// Wine lists only its own processes and answers another process's times with
// the caller's own; threads' times are real. Only what Wine shows truly is
// asserted: rows and thread figures, never a process's figures.

#include <QAbstractItemView>
#include <QAccessible>
#include <QContextMenuEvent>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <functional>

#include "application.h"
#include "systemqueries.h"
#include "topunit.h"
#include "ui_topunit.h"
#include "win32support.h"
#include "windowwait.h"

using velmora::ListRow;
using velmora::ReportList;
using velmora::testing::Beside;
using velmora::testing::WaitingChild;

using velmora::testing::Settled;

namespace {

const char kChildName[] = "win32_child.exe";

// "hours:minutes:seconds:milliseconds" in milliseconds; -1 when malformed.
qint64 Milliseconds(const std::string& text) {
    const QStringList parts = QString::fromStdString(text).split(':');
    if (parts.size() != 4)
        return -1;
    const qint64 factors[] = {3'600'000, 60'000, 1'000, 1};
    qint64 total = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        total += parts[i].toLongLong(&ok) * factors[i];
        if (!ok)
            return -1;
    }
    return total;
}

std::vector<const ListRow*> RowsWhere(const ReportList& list, int column, const std::string& text) {
    std::vector<const ListRow*> found;
    for (const ListRow& row : list.Rows())
        if (row.Column(column) == text)
            found.push_back(&row);
    return found;
}

int RowIndexOf(const ReportList& list, int column, const std::string& text) {
    const auto& rows = list.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].Column(column) == text)
            return int(i);
    return -1;
}

// The child's thread rows (by its id in the PPID column): whether each names
// the child as its owner, the largest time shown, and the largest share.
struct ThreadFigures {
    int rows = 0;
    bool ownerNamed = true;
    qint64 mostMs = -1;
    int mostPercent = -1;
};

ThreadFigures ChildThreads(const ReportList& threads, const std::string& childId) {
    ThreadFigures figures;
    for (const ListRow* row : RowsWhere(threads, 2, childId)) {
        ++figures.rows;
        figures.ownerNamed = figures.ownerNamed && row->caption == kChildName;
        figures.mostMs = std::max(figures.mostMs, Milliseconds(row->sub[3]));
        figures.mostPercent =
            std::max(figures.mostPercent, QString::fromStdString(row->sub[2]).toInt());
    }
    return figures;
}

void ClickRow(QTreeView& view, int row) {
    const QModelIndex index = view.model()->index(row, 0);
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(index).center());
}

// The entries of the popup menu that `open` shows (and waits on), read as
// soon as it shows; the menu is then closed.
QStringList PopupEntries(const std::function<void()>& open) {
    QStringList entries;
    QTimer reader;
    reader.setInterval(20);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        reader.stop();
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                entries << action->text();
        menu->close();
    });
    reader.start();
    open();
    return entries;
}

// A right click in the middle of the control, as the system reports it.
void ContextClick(QWidget* control) {
    const QPoint middle(control->width() / 2, control->height() / 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, middle, control->mapToGlobal(middle));
    QApplication::sendEvent(control, &event);
}

} // namespace

class TopEndToEndTest : public QObject {
    Q_OBJECT

  private slots:
    // What the program sets up before its window, from the folder it runs in
    // (qt.conf, the translations and imageformats folders beside it): Qt's
    // standard texts in Polish, and the window icon drawn from the bundled .ico.
    void applicationSpeaksPolishAndCarriesItsIcon() {
        PrepareMonitorApplication(*qApp);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Tak"));
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        // sizes drawn for the small and the large icons, not one scaled
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    }

    // Qt's own texts in the window, from the program folder's catalog: a
    // list's scroll bars' menus, and the names a screen reader reads for the
    // tab bar's scroll buttons.
    void scrollBarMenusAndTabButtonsArePolish() {
        const auto system = velmora::MakeSystemQueries();
        TForm1 form(*system);
        form.Timer1->stop();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Ui::TForm1& ui = form.Controls();

        QCOMPARE(PopupEntries([&] { ContextClick(ui.lv->verticalScrollBar()); }),
                 (QStringList{"Przewiń tutaj", "Góra", "Dół", "Strona w górę", "Strona w dół",
                              "Przewiń w górę", "Przewiń w dół"}));
        QCOMPARE(PopupEntries([&] { ContextClick(ui.lv->horizontalScrollBar()); }),
                 (QStringList{"Przewiń tutaj", "Lewa krawędź", "Prawa krawędź", "Strona w lewo",
                              "Strona w prawo", "Przewiń w lewo", "Przewiń w prawo"}));

        QStringList buttonNames;
        const auto* tabs = ui.PageControl1->findChild<QTabBar*>();
        QVERIFY(tabs);
        for (QToolButton* button : tabs->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
            buttonNames << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
        QCOMPARE(buttonNames, (QStringList{"Przewiń w lewo", "Przewiń w prawo"}));
    }

    void listsTheChildFollowsItsThreadAndEndsIt() {
        // one working thread and one waiting beside the main one
        WaitingChild child(Beside(L"win32_child.exe"), 2, true);
        QVERIFY2(child.Ready(), "the child did not start");
        const std::string childId = std::to_string(child.process().id());

        const auto system = velmora::MakeSystemQueries();
        TForm1 form(*system);
        form.Timer1->stop(); // refreshed by the buttons alone
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Ui::TForm1& ui = form.Controls();

        // The process list: the child by name and id.
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
        QVERIFY(Settled(form));
        const int row = RowIndexOf(form.ProcessList(), 1, childId);
        QVERIFY2(row >= 0, "the child's id is not listed");
        QCOMPARE(form.ProcessList().Rows()[row].caption, std::string(kChildName));

        // The thread list: its threads (the system may add workers of its
        // own), owned by it; the working one's time grows from one refresh to
        // the next, and its share shows.
        ui.PageControl1->setCurrentWidget(ui.TabSheet3);
        QTest::mouseClick(ui.Button3, Qt::LeftButton);
        QVERIFY(Settled(form));
        const ThreadFigures before = ChildThreads(form.ThreadList(), childId);
        QVERIFY2(before.rows >= 3, qPrintable(QString::number(before.rows)));
        QVERIFY(before.ownerNamed);
        QTest::qWait(500);
        QTest::mouseClick(ui.Button3, Qt::LeftButton);
        QVERIFY(Settled(form));
        const ThreadFigures after = ChildThreads(form.ThreadList(), childId);
        QVERIFY(after.rows >= 3 && after.ownerNamed);
        QVERIFY2(
            after.mostMs > before.mostMs,
            qPrintable(QStringLiteral("%1 ms, then %2 ms").arg(before.mostMs).arg(after.mostMs)));
        QVERIFY2(after.mostPercent > 0, qPrintable(QString::number(after.mostPercent)));

        // Select the child's row and end it with the button: it exits with
        // the code the layer ends processes with (0), not by itself (3).
        ui.PageControl1->setCurrentWidget(ui.TabSheet1);
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
        QVERIFY(Settled(form));
        const int current = RowIndexOf(form.ProcessList(), 1, childId);
        QVERIFY(current >= 0);
        ClickRow(*ui.lv, current);
        QVERIFY(form.ProcessList().Selected());
        QCOMPARE(form.ProcessList().Selected()->sub[0], childId);
        QTest::mouseClick(ui.Button2, Qt::LeftButton);
        QCOMPARE(child.process().WaitExitCode(), DWORD{0});

        // The next refresh no longer lists it.
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
        QVERIFY(Settled(form));
        QCOMPARE(RowIndexOf(form.ProcessList(), 1, childId), -1);

        // Esc on the process list ends the window.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                        Qt::Key_Escape);
        QVERIFY(!form.isVisible());
    }
};

QTEST_MAIN(TopEndToEndTest)
#include "top_e2e_test.moc"
