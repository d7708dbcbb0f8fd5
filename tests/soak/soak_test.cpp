// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The monitor left running offscreen at its fastest interval, with the thread
// list refreshed on every tick, while a helper starts and ends hundreds of
// processes and threads a second. It must not crash or show an error, must
// not leak descriptors or memory, and each refresh must count about as many
// processes as /proc holds right after it.
//
//   soak_test CHURN_PROGRAM [SECONDS]
//
// Prints its figures; exits non-zero when a check failed.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>

#include "systemqueries_linux.h"
#include "topunit.h"
#include "ui_topunit.h"

extern char** environ;

namespace {

constexpr int kWarmUpSeconds = 10;
constexpr int kProcessesPerSecond = 300;
constexpr int kThreadsPerSecond = 300;
constexpr int kChurnAlive = 4; // the churn's short-lived processes alive at once, at most
// How far a refresh's counts may stray outside /proc's counts taken just
// before and just after it: the churn's processes (each with a thread of its
// own) that were listed and ended before they were read, or began after the
// listing, and a little for the rest of the system.
constexpr long kProcessSlack = kChurnAlive + 2;
constexpr long kThreadSlack = 2 * kChurnAlive + 2;
// Growth of the resident size allowed after the warm-up: the sample tables
// keep one entry for every id ever seen, and the churn hands out new ids all
// the time; nothing else may grow.
constexpr long kResidentGrowthKiB = 8 * 1024;

// Entries of a /proc folder whose names are decimal ids.
long CountIds(const char* path) {
    DIR* dir = ::opendir(path);
    if (!dir) return -1;
    long count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* c = entry->d_name;
        while (*c >= '0' && *c <= '9') ++c;
        if (*c == '\0' && c != entry->d_name) ++count;
    }
    ::closedir(dir);
    return count;
}

// Threads of every process /proc lists.
long CountTasks() {
    DIR* dir = ::opendir("/proc");
    if (!dir) return -1;
    long count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* c = entry->d_name;
        while (*c >= '0' && *c <= '9') ++c;
        if (*c != '\0' || c == entry->d_name) continue;
        const long tasks = CountIds(("/proc/" + std::string(entry->d_name) + "/task").c_str());
        if (tasks > 0) count += tasks;
    }
    ::closedir(dir);
    return count;
}

// Counts /proc's processes and threads when the refresh timer is about to fire
// a refresh, before the window's own handler asks for its snapshot.
class BeforeRefresh : public QObject {
public:
    explicit BeforeRefresh(const TForm1& form) : form_(form) {}
    long processes = 0;
    long threads = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A tick that comes while a snapshot is being read asks for none.
        if (event->type() == QEvent::Timer && !form_.Reading()) {
            processes = CountIds("/proc");
            threads = CountTasks();
        }
        return false;
    }

private:
    const TForm1& form_;
};

// How far `listed` lies outside the range of the counts before and after.
long Gap(long listed, long before, long after) {
    return std::max({0L, std::min(before, after) - listed, listed - std::max(before, after)});
}

// This process's open descriptors: the /proc files the system layer keeps
// open between refreshes (a stat file per live process and one per live
// thread, its schedstat where the kernel fills it, at most, and the folders it
// holds of processes that started within the tick of a refresh and have no
// stat file kept), and all the others.
struct Descriptors {
    long procFiles = -1;
    long other = -1;
    long procFolders = 0; // of the /proc files
};

Descriptors OpenDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return {};
    Descriptors open{0, -1}; // the folder's own descriptor is not counted
    char target[256];
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const ssize_t length = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
        std::string_view path(target, length > 0 ? std::size_t(length) : 0);
        // A held folder of a process that has ended since the refresh reads
        // "/proc/PID (deleted)" until the next refresh lets it go.
        if (path.ends_with(" (deleted)")) path.remove_suffix(std::string_view(" (deleted)").size());
        const bool processFolder = path.size() > 6 && path.starts_with("/proc/") &&
                                   path.find_first_not_of("0123456789", 6) == std::string_view::npos;
        const bool keptFile = path.ends_with("/stat") || path.ends_with("/schedstat");
        if ((path.starts_with("/proc/") && keptFile) || processFolder)
            ++open.procFiles;
        else
            ++open.other;
        open.procFolders += processFolder;
    }
    ::closedir(dir);
    return open;
}

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return -1;
    const int read = std::fscanf(statm, "%ld %ld", &pages, &resident);
    std::fclose(statm);
    return read == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

long NumberAfter(const QString& text, const QString& prefix) {
    return text.startsWith(prefix) ? text.mid(prefix.size()).toLong() : -1;
}

struct Figures {
    long refreshes = 0;
    long threadRefreshes = 0;
    long worstProcessGap = 0;
    long worstThreadGap = 0;
    long countsOff = 0;
    Descriptors fdBefore, fdWarm, fdEnd;
    long liveWarm = 0, liveEnd = 0; // files the processes and threads /proc held then may keep
    long rssWarm = 0, rssEnd = 0, rssBefore = 0;
    QStringList errors;
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CHURN_PROGRAM [SECONDS]\n", argv[0]);
        return 2;
    }
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Figures figures;
    figures.fdBefore = OpenDescriptors();
    figures.rssBefore = ResidentKiB();

    const std::string churnSeconds = std::to_string(kWarmUpSeconds + seconds + 5);
    const std::string processRate = std::to_string(kProcessesPerSecond);
    const std::string threadRate = std::to_string(kThreadsPerSecond);
    const std::string maxAlive = std::to_string(kChurnAlive);
    char* churnArgs[] = {argv[1], const_cast<char*>(churnSeconds.c_str()), const_cast<char*>(processRate.c_str()),
                         const_cast<char*>(threadRate.c_str()), const_cast<char*>(maxAlive.c_str()), nullptr};
    int toChurn[2];
    if (::pipe2(toChurn, O_CLOEXEC) != 0) return 2;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, toChurn[1], STDOUT_FILENO);
    pid_t churn = 0;
    const int spawned = ::posix_spawn(&churn, argv[1], &actions, nullptr, churnArgs, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(toChurn[1]);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[1], std::strerror(spawned));
        return 2;
    }

    long processesKept = 0, threadsKept = 0;
    {
        velmora::LinuxSystemQueries system;
        TForm1 form(system);
        Ui::TForm1& ui = form.Controls();
        form.show();
        // 0.2 s, the thread list on every tick.
        ui.ComboBox1->setCurrentIndex(0);
        emit ui.ComboBox1->activated(0);
        ui.CheckBox1->setChecked(true);
        ui.PageControl1->setCurrentWidget(ui.TabSheet3);

        // Runs as each refresh is shown.
        BeforeRefresh before(form);
        form.Timer1->installEventFilter(&before);
        const long idleThreads = std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF));
        std::int64_t threadListsShown = form.SamplesKept().threadListsShown;
        QObject::connect(&form, &TForm1::Refreshed, [&] {
            ++figures.refreshes;
            const long processes = NumberAfter(ui.Label1->text(), QStringLiteral("Procesy: ")) - 1; // idle row
            const long threads = NumberAfter(ui.Label6->text(), QStringLiteral("Liczba wątków: ")) - idleThreads;
            const long processGap = Gap(processes, before.processes, CountIds("/proc"));
            const long threadGap = Gap(threads, before.threads, CountTasks());
            figures.worstProcessGap = std::max(figures.worstProcessGap, processGap);
            figures.worstThreadGap = std::max(figures.worstThreadGap, threadGap);
            if (processGap > kProcessSlack || threadGap > kThreadSlack) ++figures.countsOff;
            if (form.SamplesKept().threadListsShown != threadListsShown) ++figures.threadRefreshes;
            threadListsShown = form.SamplesKept().threadListsShown;
        });

        // Any message box is a failure: note its text and close it.
        QTimer boxWatch;
        QObject::connect(&boxWatch, &QTimer::timeout, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (!box || !box->isVisible()) continue;
                figures.errors.append(box->text());
                box->done(QMessageBox::Ok);
            }
        });
        boxWatch.start(50);

        // Measured right after a refresh, when the files kept open are those
        // of the processes and threads it found.
        enum { kRunning, kWarmUpDone, kEndReached } phase = kRunning;
        QObject::connect(&form, &TForm1::Refreshed, [&] {
            if (phase == kRunning) return;
            const Descriptors open = OpenDescriptors();
            const long live = CountIds("/proc") + CountTasks();
            if (phase == kWarmUpDone) {
                figures.fdWarm = open, figures.liveWarm = live, figures.rssWarm = ResidentKiB();
            } else {
                figures.fdEnd = open, figures.liveEnd = live, figures.rssEnd = ResidentKiB();
                QApplication::quit();
            }
            phase = kRunning;
        });
        QTimer::singleShot(kWarmUpSeconds * 1000, [&] { phase = kWarmUpDone; });
        QTimer::singleShot((kWarmUpSeconds + seconds) * 1000, [&] { phase = kEndReached; });
        // Refreshes that stopped leave the end figures unmeasured, and fail.
        QTimer::singleShot((kWarmUpSeconds + seconds + 5) * 1000, [] { QApplication::quit(); });
        QApplication::exec();
        processesKept = form.SamplesKept().processes;
        threadsKept = form.SamplesKept().threads;
    }
    const Descriptors fdAfterWindow = OpenDescriptors();

    ::kill(churn, SIGTERM);
    ::waitpid(churn, nullptr, 0);
    char report[128] = {};
    const ssize_t got = ::read(toChurn[0], report, sizeof report - 1);
    ::close(toChurn[0]);
    long long churnedProcesses = -1, churnedThreads = -1;
    if (got > 0) std::sscanf(report, "processes %lld threads %lld", &churnedProcesses, &churnedThreads);

    std::printf("refreshes: %ld (thread list %ld)\n", figures.refreshes, figures.threadRefreshes);
    std::printf("ids in the sample tables at the end: %ld processes, %ld threads; "
                "started by the churn: %lld processes, %lld threads\n",
                processesKept, threadsKept, churnedProcesses, churnedThreads);
    std::printf("counts outside /proc's before and after: worst %ld processes, %ld threads; "
                "refreshes off by more than %ld or %ld: %ld\n",
                figures.worstProcessGap, figures.worstThreadGap, kProcessSlack, kThreadSlack, figures.countsOff);
    std::printf("open descriptors (other / kept /proc files, allowed for those alive, of them folders): "
                "%ld / %ld at start, %ld / %ld (%ld, %ld) after warm-up, %ld / %ld (%ld, %ld) at the end, "
                "%ld / %ld after the window\n",
                figures.fdBefore.other, figures.fdBefore.procFiles, figures.fdWarm.other,
                figures.fdWarm.procFiles, figures.liveWarm, figures.fdWarm.procFolders, figures.fdEnd.other,
                figures.fdEnd.procFiles, figures.liveEnd, figures.fdEnd.procFolders, fdAfterWindow.other,
                fdAfterWindow.procFiles);
    std::printf("resident KiB: %ld at start, %ld after warm-up, %ld at the end (+%ld)\n", figures.rssBefore,
                figures.rssWarm, figures.rssEnd, figures.rssEnd - figures.rssWarm);

    bool ok = true;
    auto check = [&](bool holds, const char* what) {
        if (!holds) std::printf("FAILED: %s\n", what);
        ok = ok && holds;
    };
    for (const QString& text : figures.errors) std::printf("error box: %s\n", qPrintable(text));
    check(figures.errors.isEmpty(), "no error box");
    check(figures.refreshes >= seconds * 5 / 2, "the timer refreshed at about 0.2 s");
    check(figures.threadRefreshes >= figures.refreshes - 1, "every tick refreshed the thread list");
    check(churnedProcesses >= (kWarmUpSeconds + seconds) * kProcessesPerSecond / 2 &&
              churnedThreads >= (kWarmUpSeconds + seconds) * kThreadsPerSecond / 2,
          "the churn ran at its rate");
    check(figures.countsOff == 0, "every refresh counted about as many processes and threads as /proc holds");
    check(figures.fdWarm.other > 0 && figures.fdEnd.other == figures.fdWarm.other, "no descriptor leaked while running");
    // One file a process and one a thread; files of processes that ended
    // since the refresh's listing are let go at the next one: a few of the
    // churn's at most. Folders are held only for processes that started within
    // the tick of a refresh and have no stat file kept: with room for every
    // file, none.
    check(figures.fdEnd.procFiles >= 0 && figures.fdEnd.procFiles <= figures.liveEnd + kProcessSlack + kThreadSlack,
          "files kept open only for live processes and threads, one each");
    check(figures.fdWarm.procFolders <= kProcessSlack && figures.fdEnd.procFolders <= kProcessSlack,
          "no folder held beside the stat files");
    check(fdAfterWindow.procFiles == 0, "the kept files closed with the window");
    check(figures.rssWarm > 0 && figures.rssEnd - figures.rssWarm < kResidentGrowthKiB, "resident size bounded");
    std::printf(ok ? "soak passed\n" : "soak FAILED\n");
    return ok ? 0 : 1;
}
