// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The monitor's main window: wires the controls of topunit.ui to the process
// and thread samplers, the history and the system layer.

#include <QTimer>
#include <QWidget>
#include <memory>

#include "cpuhistory.h"
#include "refreshpreparer.h"
#include "reportlist.h"
#include "snapshotworker.h"
#include "systemqueries.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    explicit TForm1(velmora::SystemQueries& system, QWidget* parent = nullptr);
    ~TForm1() override;

    Ui::TForm1& Controls() { return *ui; }
    QTimer* const Timer1;

    // The state the handlers share, kept for the window's life. The process
    // and thread samples live with the worker, which makes the rows.
    velmora::CpuHistory History;
    std::int64_t IdlePercent = 0; // of the last process refresh shown
    int lvSortColumn = -1;
    bool lvAscending = false;
    int lv2SortColumn = -1;
    bool lv2Ascending = false;

    // The orders the lists are sorted in (see CompareRows).
    int lvCompare(const velmora::ListRow& a, const velmora::ListRow& b) const;
    int lv2Compare(const velmora::ListRow& a, const velmora::ListRow& b) const;
    const velmora::ReportList& ProcessList() const { return *processList_; }
    const velmora::ReportList& ThreadList() const { return *threadList_; }
    // Whether a request to the worker is still being worked on or shown.
    bool Reading() const { return reading_ || showingThreads_; }
    // What the samplers on the worker held after the last refresh shown, and
    // how many thread lists were shown: for watching the window over time.
    struct Samples {
        std::int32_t processes = 0;
        std::int32_t threads = 0;
        std::int64_t threadListsShown = 0;
    };
    const Samples& SamplesKept() const { return samples_; }

  signals:
    // A snapshot was shown whole (after start-up, each comes from the worker).
    void Refreshed();
    // The system answered an end asked for; `code` 0 when it was ended.
    void EndAnswered(velmora::ErrorCode code);

  public slots:
    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ComboBox1Change(int index);
    void PaintBox1Paint();
    void lvColumnClick(int column);
    void lv2ColumnClick(int column);

  private:
    struct Wanted {
        bool processes = false;
        bool threads = false;
    };
    // What a process refresh reads: the thread list too while it is shown
    // and follows the timer.
    Wanted ProcessRefreshWanted() const;
    velmora::RefreshRequest Request(Wanted wanted) const;
    // Asks the worker for a snapshot. While a request is being worked on, a
    // tick asks for nothing (the cadence is what the machine allows), and a
    // click is kept to be read right after it.
    void Ask(Wanted wanted, bool fromTimer);
    // Once nothing is asked for: a list whose order was changed meanwhile is
    // sorted, else the clicks kept are read.
    void AskNext();
    void SnapshotTaken(const std::shared_ptr<velmora::PreparedRefresh>& prepared);
    void SortTaken(bool threads, const std::shared_ptr<velmora::PreparedList>& prepared);
    // Shows the thread list's part of a refresh whose process list is shown.
    void ShowThreads(const std::shared_ptr<velmora::PreparedRefresh>& prepared);
    void ShowRefresh(velmora::PreparedRefresh& prepared);
    // False when the rows were cut short by a fault (and it was shown).
    bool ShowList(velmora::ReportList& list, velmora::PreparedList& prepared);
    bool ShowProcesses(velmora::PreparedRefresh& prepared);
    void ShowThreadRows(velmora::PreparedRefresh& prepared);
    void ShowEndAnswer(velmora::ErrorCode code, const std::string& text);
    velmora::SortOrder ProcessOrder() const { return {lvSortColumn, lvAscending}; }
    velmora::SortOrder ThreadOrder() const { return {lv2SortColumn, lv2Ascending}; }
    void EnterPressed();
    void EscapePressed();
    void ShowError(const QString& message);
    // Runs `handler`; false when it failed (and the failure was shown).
    template <typename Handler> bool Guarded(Handler handler);

    std::unique_ptr<Ui::TForm1> ui;
    velmora::SystemQueries& system_;
    std::unique_ptr<velmora::ReportList> processList_;
    std::unique_ptr<velmora::ReportList> threadList_;
    bool errorShown_ = false;
    bool reading_ = false;        // the worker works on a request of ours
    bool showingThreads_ = false; // a refresh's thread list waits for its turn
    Wanted pending_;              // clicks that came while a request was being worked on
    Samples samples_;
    // The samplers until start-up has read its two snapshots; the worker's after.
    std::unique_ptr<velmora::RefreshPreparer> preparer_;
    std::unique_ptr<velmora::SnapshotWorker> worker_;
};
