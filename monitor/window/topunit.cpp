// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "topunit.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <charconv>

#include "checkedmath.h"
#include "compactcontrols.h"
#include "placeonscreen.h"
#include "textcompare.h"
#include "ui_topunit.h"
#include "windowface.h"

using namespace velmora;

namespace {

constexpr int kIntervals[] = {200, 1000, 5000, 20000}; // the drop-down's entries 0..3

// A vertical line from `from` toward `to`, leaving out its end point, as the
// window system's line drawing does.
void VerticalLine(QPainter& canvas, int x, std::int64_t from, std::int64_t to, int height) {
    // Only rows -1..height can be seen: clamping keeps huge figures drawable.
    from = std::clamp<std::int64_t>(from, -1, height + 1);
    to = std::clamp<std::int64_t>(to, -1, height + 1);
    if (from > to)
        canvas.fillRect(x, int(to + 1), 1, int(from - to), canvas.pen().color());
    else if (from < to)
        canvas.fillRect(x, int(from), 1, int(to - from), canvas.pen().color());
}

} // namespace

TForm1::TForm1(SystemQueries& system, QWidget* parent)
    : QWidget(parent), Timer1(new QTimer(this)), ui(std::make_unique<Ui::TForm1>()),
      system_(system) {
    ui->setupUi(this);
    // This system's stand-in for the face the form was laid out for; the
    // panels' narrow controls give their captions all the room they have.
    setFont(WindowFace(font()));
    for (QPushButton* button : findChildren<QPushButton*>())
        MakeCompact(*button);
    MakeCompact(*ui->ComboBox1);
    PlaceOnScreen(*this, {228, 135});
    processList_ = std::make_unique<ReportList>(
        *ui->lv, QStringList{"Nazwa procesu", "PID", "CPU", "Czas procesora"},
        QList<int>{150, 50, 50, 100}, 1);
    threadList_ = std::make_unique<ReportList>(
        *ui->lv2, QStringList{"Proces macierzysty", "TID", "PPID", "CPU", "Czas procesora"},
        QList<int>{130, 50, 50, 50, 100}, 1);

    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { Ask(ProcessRefreshWanted(), true); });
    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    connect(ui->ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
    connect(ui->PaintBox1, &PaintBox::Paint, this, &TForm1::PaintBox1Paint);
    connect(ui->lv->header(), &QHeaderView::sectionClicked, this, &TForm1::lvColumnClick);
    connect(ui->lv2->header(), &QHeaderView::sectionClicked, this, &TForm1::lv2ColumnClick);

    for (const auto key : {Qt::Key_Return, Qt::Key_Enter})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &TForm1::EnterPressed);
    connect(new QShortcut(Qt::Key_Escape, this), &QShortcut::activated, this,
            &TForm1::EscapePressed);
    ui->PageControl1->setFocus();

    FormCreate();
    // From now on every snapshot is read, and every row made, on the worker;
    // the window only shows what it hands back.
    worker_ = std::make_unique<SnapshotWorker>(
        system_, std::move(preparer_),
        [this](const std::shared_ptr<PreparedRefresh>& prepared) { SnapshotTaken(prepared); },
        [this](bool threads, const std::shared_ptr<PreparedList>& prepared) {
            SortTaken(threads, prepared);
        },
        [this](ErrorCode code, const std::string& text) { ShowEndAnswer(code, text); });
    Timer1->start();
}

TForm1::~TForm1() {
    // First the worker: its answers speak to the controls.
    worker_.reset();
}

template <typename Handler> bool TForm1::Guarded(Handler handler) {
    // An arithmetic error ends the running handler and is shown; the window
    // goes on and the next refresh starts afresh.
    try {
        handler();
        return true;
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
        return false;
    }
}

void TForm1::ShowError(const QString& message) {
    // Refreshes go on while the box is open; a fault that repeats on every tick
    // must not stack a new box on each.
    if (errorShown_)
        return;
    errorShown_ = true;
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), message,
                    QMessageBox::Ok, this);
    // A box is a window of its own and takes no face from its owner.
    box.setFont(font());
    box.exec();
    errorShown_ = false;
}

void TForm1::FormCreate() {
    // Before the window is shown, and before the worker starts: the window
    // opens with figures measured over the pause.
    preparer_ = std::make_unique<RefreshPreparer>();
    preparer_->Processes.LastProcSample = system_.NowMs();
    preparer_->Threads.LastThreadSample = system_.NowMs();
    History.Clear();
    const Wanted wanted = ProcessRefreshWanted();
    for (int sample = 0; sample < 2; ++sample) {
        if (sample > 0)
            system_.SleepMs(100);
        const Snapshot snapshot = ReadSnapshot(system_, wanted.processes, wanted.threads);
        PreparedRefresh prepared = preparer_->Prepare(snapshot, Request(wanted));
        ShowRefresh(prepared);
    }
}

void TForm1::Button1Click() {
    Ask(ProcessRefreshWanted(), false);
}

void TForm1::Button3Click() {
    Ask({false, true}, false);
}

TForm1::Wanted TForm1::ProcessRefreshWanted() const {
    return {true, ui->CheckBox1->isChecked() && ui->PageControl1->currentWidget() == ui->TabSheet3};
}

RefreshRequest TForm1::Request(Wanted wanted) const {
    return {wanted.processes, wanted.threads, processList_->State(ProcessOrder()),
            threadList_->State(ThreadOrder())};
}

void TForm1::Ask(Wanted wanted, bool fromTimer) {
    if (Reading()) {
        if (!fromTimer) {
            pending_.processes = pending_.processes || wanted.processes;
            pending_.threads = pending_.threads || wanted.threads;
        }
        return;
    }
    reading_ = true;
    worker_->Read(Request(wanted));
}

void TForm1::AskNext() {
    if (Reading())
        return;
    // An order chosen while rows were being made: the rows shown are sorted
    // to it before anything else.
    const auto stale = [](const ReportList& list, SortOrder wanted) {
        return list.ShownOrder() && *list.ShownOrder() != wanted;
    };
    if (stale(*processList_, ProcessOrder())) {
        reading_ = true;
        worker_->Sort(false, processList_->State(ProcessOrder()));
    } else if (stale(*threadList_, ThreadOrder())) {
        reading_ = true;
        worker_->Sort(true, threadList_->State(ThreadOrder()));
    } else if (pending_.processes || pending_.threads) {
        Ask(std::exchange(pending_, {}), false);
    }
}

void TForm1::SnapshotTaken(const std::shared_ptr<PreparedRefresh>& prepared) {
    // Ticks may ask again from here on, also while the box of a failed
    // refresh is open.
    reading_ = false;
    if (prepared->processes && prepared->threads) {
        // Each list in a turn of its own: input waits for one list at most.
        showingThreads_ = true;
        if (!ShowProcesses(*prepared))
            prepared->threads.reset(); // the rest of that refresh does not run
        QTimer::singleShot(0, this, [this, prepared] { ShowThreads(prepared); });
    } else {
        ShowRefresh(*prepared);
    }
    AskNext();
}

void TForm1::ShowThreads(const std::shared_ptr<PreparedRefresh>& prepared) {
    showingThreads_ = false;
    prepared->processes.reset();
    ShowRefresh(*prepared);
    AskNext();
}

void TForm1::SortTaken(bool threads, const std::shared_ptr<PreparedList>& prepared) {
    reading_ = false;
    ShowList(threads ? *threadList_ : *processList_, *prepared);
    AskNext();
}

void TForm1::ShowRefresh(PreparedRefresh& prepared) {
    samples_.processes = prepared.processSamples;
    samples_.threads = prepared.threadSamples;
    // A fault in the process list leaves the thread list of the same
    // refresh as it was.
    if (prepared.processes && !ShowProcesses(prepared))
        prepared.threads.reset();
    if (prepared.threads)
        ShowThreadRows(prepared);
    emit Refreshed();
}

bool TForm1::ShowList(ReportList& list, PreparedList& prepared) {
    std::vector<SharedRows> released = list.Show(prepared);
    // Freed on the worker; at start-up there is none yet, and rows are few.
    if (worker_)
        for (SharedRows& rows : released)
            worker_->Retire(std::move(rows));
    if (prepared.error.empty())
        return true;
    ShowError(QString::fromStdString(prepared.error));
    return false;
}

bool TForm1::ShowProcesses(PreparedRefresh& prepared) {
    if (!ShowList(*processList_, *prepared.processes))
        return false;
    return Guarded([&] {
        const ProcessTotals& totals = prepared.totals;
        IdlePercent = prepared.idlePercent;
        ui->Label1->setText(QStringLiteral("Procesy: %1").arg(totals.count));
        ui->Label2->setText(
            QStringLiteral("Użycie procesora: %1%").arg(CheckedSub(100, IdlePercent)));
        History.Push(CheckedDiv(totals.kernelSum, totals.elapsed),
                     CheckedDiv(totals.userSum, totals.elapsed));
        ui->PaintBox1->setAccessibleDescription(
            QStringLiteral("Czas jądra: %1%, czas użytkownika: %2%")
                .arg(History[0].KernelPercent)
                .arg(History[0].UserPercent));
        if (ui->PageControl1->currentWidget() == ui->TabSheet2)
            ui->PaintBox1->repaint();
    });
}

void TForm1::ShowThreadRows(PreparedRefresh& prepared) {
    if (!ShowList(*threadList_, *prepared.threads))
        return;
    ++samples_.threadListsShown;
    ui->Label6->setText(QStringLiteral("Liczba wątków: %1").arg(prepared.threadCount));
}

void TForm1::ComboBox1Change(int index) {
    const bool timed = index >= 0 && index < int(std::size(kIntervals));
    if (timed) {
        Timer1->start(kIntervals[index]);
    } else {
        Timer1->stop(); // the interval stays as it was
    }
}

void TForm1::Button4Click() {
    close();
    QCoreApplication::quit();
}

void TForm1::Button2Click() {
    const ListRow* row = processList_->Selected();
    if (!row)
        return;
    std::int64_t id = 0;
    const std::string& text = row->sub[0];
    std::from_chars(text.data(), text.data() + text.size(), id);
    // The process the row shows, by the start time it was read with: an id
    // taken over since is not ended.
    worker_->End(id, row->startTime);
}

void TForm1::ShowEndAnswer(ErrorCode code, const std::string& text) {
    emit EndAnswered(code);
    if (code == 0)
        return;
    // No owner: the box leaves the window usable and the timer running.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), QString::fromStdString(text),
                                QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->setFont(font()); // the window's face, not the system's default
    box->setObjectName("TerminateFailure");
    box->show();
}

int TForm1::lvCompare(const ListRow& a, const ListRow& b) const {
    return CompareRows(a, b, lvSortColumn, lvAscending);
}

int TForm1::lv2Compare(const ListRow& a, const ListRow& b) const {
    return CompareRows(a, b, lv2SortColumn, lv2Ascending);
}

namespace {

// A click on the sort column reverses it; a click on another sorts by it, ascending.
void SortBy(int column, int& sortColumn, bool& ascending, QHeaderView& header) {
    if (column == sortColumn) {
        ascending = !ascending;
    } else {
        sortColumn = column;
        ascending = true;
    }
    header.setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

} // namespace

void TForm1::lvColumnClick(int column) {
    // The indicator moves at once; the rows follow once the worker has
    // sorted them.
    SortBy(column, lvSortColumn, lvAscending, *ui->lv->header());
    AskNext();
}

void TForm1::lv2ColumnClick(int column) {
    SortBy(column, lv2SortColumn, lv2Ascending, *ui->lv2->header());
    AskNext();
}

void TForm1::PaintBox1Paint() {
    const CpuHistoryEntry& newest = History[0];
    ui->Label4->setText(QStringLiteral("Czas jądra: %1%").arg(newest.KernelPercent));
    ui->Label5->setText(QStringLiteral("Czas użytkownika: %1%").arg(newest.UserPercent));
    QPainter* canvas = ui->PaintBox1->Canvas();
    if (!canvas)
        return;
    const int n = std::min(1023, ui->PaintBox1->width());
    const int h = ui->PaintBox1->height();
    for (int i = 0; i <= n; ++i) {
        const int x = n - i;
        const std::int64_t k = History[std::size_t(i)].KernelPercent;
        const std::int64_t u = History[std::size_t(i)].UserPercent;
        canvas->setPen(QColor(255, 0, 0));
        VerticalLine(*canvas, x, h, h - k, h);
        canvas->setPen(QColor(0, 255, 0));
        VerticalLine(*canvas, x, h - k, h - k - u, h);
        canvas->setPen(Qt::black);
        VerticalLine(*canvas, x, h - k - u, 0, h);
    }
}

void TForm1::EnterPressed() {
    // The focused push button first; otherwise the shown tab's default button.
    if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
        button && button->isVisible() && isAncestorOf(button)) {
        button->click();
    } else if (ui->PageControl1->currentWidget() == ui->TabSheet1) {
        ui->Button1->click();
    } else if (ui->PageControl1->currentWidget() == ui->TabSheet3) {
        ui->Button3->click();
    }
}

void TForm1::EscapePressed() {
    if (ui->PageControl1->currentWidget() == ui->TabSheet1)
        ui->Button4->click();
}
