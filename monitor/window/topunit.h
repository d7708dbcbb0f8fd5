#pragma once
// The monitor's main window: wires the controls of topunit.ui to the process
// and thread samplers, the history and the system layer.

#include <QTimer>
#include <QWidget>
#include <memory>

#include "cpuhistory.h"
#include "processrefresh.h"
#include "reportlist.h"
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
    void ProcessRefresh();
    void ThreadRefresh();
    velmora::ReportList::Order ProcessOrder();
    velmora::ReportList::Order ThreadOrder();
    void EnterPressed();
    void EscapePressed();
    void ShowError(const QString& message);
    template <typename Handler> void Guarded(Handler handler);

    std::unique_ptr<Ui::TForm1> ui;
    velmora::SystemQueries& system_;
    std::unique_ptr<velmora::ReportList> processList_;
    std::unique_ptr<velmora::ReportList> threadList_;
    bool errorShown_ = false;
};
