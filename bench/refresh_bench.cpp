// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Micro benchmarks of the monitor: one refresh of the real window (offscreen)
// over the live /proc, at a quiet load and under a crowd the benchmark starts
// itself, and the stat line parser.
//
// Two kinds of refresh cases:
//  - process_refresh/LOAD, thread_refresh/LOAD: back to back, as Google
//    Benchmark times anything;
//  - paced/...: one refresh every 200 ms, as the window's fastest timer runs
//    them; their CPU time per refresh is what a user's processor pays (back
//    to back, caches stay warm and understate it). These also show growth
//    with the load. (Growth with ended ids is the rig's long run, with real
//    short-lived processes.)

#include <QApplication>
#include <QCheckBox>
#include <QTabWidget>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "crowdprocess.h"
#include "statparse.h"
#include "systemqueries.h"
#include "topunit.h"
#include "ui_topunit.h"

namespace {

using velmora::bench::CrowdProcess;

constexpr int kCrowdSleepers = 1000;
constexpr int kCrowdThreads = 2000;
constexpr auto kPace = std::chrono::milliseconds(200);
constexpr int kPacedRefreshes = 20;

struct Load {
    const char* name;
    int sleepers;
    int threads;
};

constexpr Load kQuiet{"quiet", 0, 0};
constexpr Load kCrowd{"crowd", kCrowdSleepers, kCrowdThreads};
constexpr Load kDoubleCrowd{"crowd2000", 2 * kCrowdSleepers, kCrowdThreads};

std::unique_ptr<CrowdProcess> crowd;

// Starts or replaces the crowd so that the system carries `load`.
bool EnsureLoad(const Load& load) {
    if (load.sleepers == 0 && load.threads == 0) {
        crowd.reset();
        return true;
    }
    if (crowd && crowd->Sleepers() == load.sleepers && crowd->Threads() == load.threads)
        return true;
    crowd.reset();
    crowd = std::make_unique<CrowdProcess>(load.sleepers, load.threads);
    return crowd->Running();
}

// The window as a user sees it: shown, timer stopped so that only the
// benchmark refreshes.
struct Window {
    std::unique_ptr<velmora::SystemQueries> system = velmora::MakeSystemQueries();
    TForm1 form{*system};

    explicit Window(bool threadTab, bool onTimer = false) {
        form.Timer1->stop();
        Ui::TForm1& controls = form.Controls();
        if (threadTab)
            controls.PageControl1->setCurrentWidget(controls.TabSheet3);
        controls.CheckBox1->setChecked(onTimer);
        form.show();
        QCoreApplication::processEvents();
    }
};

// Asks for a refresh as a click does and waits until the window shows it:
// the snapshot is read on the window's worker.
void RefreshAndShow(TForm1& form, void (TForm1::*click)()) {
    (form.*click)();
    while (form.Reading()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(); // the repaint a user sees
}

void SetRowCounters(benchmark::State& state, std::size_t rows, const char* what) {
    state.counters[what] = double(rows);
    state.counters[std::string("per_") + what] = benchmark::Counter(
        double(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ProcessRefresh(benchmark::State& state, Load load) {
    if (!EnsureLoad(load))
        return state.SkipWithError("the crowd did not start");
    Window window(false);
    for (auto _ : state) {
        RefreshAndShow(window.form, &TForm1::Button1Click);
    }
    SetRowCounters(state, window.form.ProcessList().Rows().size(), "processes");
}

void ThreadRefresh(benchmark::State& state, Load load) {
    if (!EnsureLoad(load))
        return state.SkipWithError("the crowd did not start");
    Window window(true);
    for (auto _ : state) {
        RefreshAndShow(window.form, &TForm1::Button3Click);
    }
    SetRowCounters(state, window.form.ThreadList().Rows().size(), "tasks");
}

// A timer tick of the window at the fastest interval: the process refresh and,
// on the thread tab with "OnTimer", the thread refresh it chains.
void Paced(benchmark::State& state, Load load, bool threads) {
    if (!EnsureLoad(load))
        return state.SkipWithError("the crowd did not start");
    Window window(threads, threads);
    for (auto _ : state) {
        RefreshAndShow(window.form, &TForm1::Button1Click);
        std::this_thread::sleep_for(kPace); // costs no processor time
    }
    state.counters["processes"] = double(window.form.ProcessList().Rows().size());
    if (threads)
        state.counters["tasks"] = double(window.form.ThreadList().Rows().size());
}

std::string ReadOwnStat(const char* path) {
    std::string line(4096, '\0');
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    const ssize_t got = fd < 0 ? 0 : ::read(fd, line.data(), line.size());
    if (fd >= 0)
        ::close(fd);
    line.resize(got > 0 ? std::size_t(got) : 0);
    return line;
}

void StatParse(benchmark::State& state) {
    const std::string line = ReadOwnStat("/proc/self/stat");
    if (!velmora::ParseStat(line))
        return state.SkipWithError("own stat line not parsed");
    for (auto _ : state) {
        auto fields = velmora::ParseStat(line);
        benchmark::DoNotOptimize(fields);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * line.size()));
}

void Register() {
    benchmark::RegisterBenchmark("stat_parse", StatParse);
    auto paced = [](const Load& load, bool threads) {
        std::string name = threads ? "paced/process+thread/" : "paced/process/";
        name += load.name;
        benchmark::RegisterBenchmark(name.c_str(), Paced, load, threads)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime() // the window's worker reads the system
            ->Iterations(kPacedRefreshes)
            ->Repetitions(1);
    };
    // Grouped by load, so that each crowd starts once.
    for (const Load& load : {kQuiet, kCrowd}) {
        benchmark::RegisterBenchmark((std::string("process_refresh/") + load.name).c_str(),
                                     ProcessRefresh, load)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        benchmark::RegisterBenchmark((std::string("thread_refresh/") + load.name).c_str(),
                                     ThreadRefresh, load)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
        // Growth: about 100, 1100 and (below) 2100 processes.
        for (const bool threads : {false, true})
            paced(load, threads);
    }
    for (const bool threads : {false, true})
        paced(kDoubleCrowd, threads);
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Register();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    crowd.reset();
    return 0;
}
