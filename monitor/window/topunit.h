// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The monitor's main window: wires the controls of topunit.ui to the process
// and thread samplers, the history and the system layer.

#include <QTimer>
#include <QWidget>
#include <memory>

#include "cpuhistory.h"
#include "processrefresh.h"
#include "reportlist.h"
#include "snapshot.h"
#include "snapshotworker.h"
#include "systemqueries.h"
#include "threadrefresh.h"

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

    // The state the handlers share, kept for the window's life.
    velmora::ProcessSampler Processes;
    velmora::ThreadSampler Threads;
    velmora::CpuHistory History;
    int lvSortColumn = -1;
    bool lvAscending = false;
    int lv2SortColumn = -1;
    bool lv2Ascending = false;

    int lvCompare(const velmora::ListRow& a, const velmora::ListRow& b) const;
    int lv2Compare(const velmora::ListRow& a, const velmora::ListRow& b) const;
    const velmora::ReportList& ProcessList() const { return *processList_; }
    const velmora::ReportList& ThreadList() const { return *threadList_; }
    // Whether a snapshot asked for is still being read or shown.
    bool Reading() const { return reading_ || showingThreads_; }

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
    // Asks the worker for a snapshot. While one is being read, a tick asks
    // for nothing (the cadence is what the machine allows), and a click is
    // kept to be read right after it.
    void Ask(Wanted wanted, bool fromTimer);
    void SnapshotTaken(std::shared_ptr<velmora::Snapshot> snapshot);
    // Shows the thread list's part of a snapshot whose process list is shown.
    void ShowThreads(std::shared_ptr<velmora::Snapshot> snapshot);
    void ShowSnapshot(velmora::Snapshot& snapshot);
    void ApplyProcesses(const velmora::ProcessReadings& readings);
    void ApplyThreads(const velmora::ThreadReadings& readings);
    void ShowEndAnswer(velmora::ErrorCode code, const std::string& text);
    velmora::ReportList::Order ProcessOrder();
    velmora::ReportList::Order ThreadOrder();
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
    bool reading_ = false;        // the worker is reading a snapshot asked for
    bool showingThreads_ = false; // a snapshot's thread list waits for its turn
    Wanted pending_; // clicks that came while a snapshot was being read
    std::unique_ptr<velmora::SnapshotWorker> worker_; // made once start-up has read its two snapshots
};
