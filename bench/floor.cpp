// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The cost floor of a refresh: the least work that reads the facts the monitor
// shows from /proc, and nothing else. Per refresh it lists /proc, reads and
// parses every process's stat line (times and name) and, with --threads,
// every task's stat line of every process.
//
//   floor [--threads] [--kept-files] [--lazy-tasks] [--schedstat] [--proc DIR]
//         [--interval-ms N] [--seconds N] [--refreshes N]
//
// Plainly (the default) each stat file is opened, read and closed, and every
// task folder is listed on every refresh. --kept-files keeps stat files open
// between refreshes under the same limits as the window: the soft limit on
// open files is raised to the hard one, descriptors are kept up to the hard
// limit less a reserve of 256, and the files beyond that are read plainly.
// --lazy-tasks (with kept files) lists a process's task folder again only when
// its count of threads moved or one of its tasks failed to read.
// --schedstat (with --threads) reads each task's total time, in ns, from its
// schedstat file instead of its stat line, and falls back to the stat line
// where a task has no schedstat file (a kernel built without scheduler
// statistics); the process pass still reads every stat line, whose count of
// threads decides when a task folder is listed again. --proc reads another
// tree laid out as /proc.
//
// Refreshes at the interval (200 ms unless told) until the time or count is
// reached or a SIGTERM comes. On a SIGUSR1, and at the end, prints the refresh
// count so far, the rows of the last refresh, the files kept open and how many
// of the last refresh's task rows came from schedstat files.

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "statparse.h"

namespace {

constexpr rlim_t kReservedFiles = 256;

volatile std::sig_atomic_t stopRequested = 0;
volatile std::sig_atomic_t reportRequested = 0;

void OnSignal(int signal) {
    if (signal == SIGUSR1)
        reportRequested = 1;
    else
        stopRequested = 1;
}

struct Row {
    std::uint32_t id = 0;
    std::uint32_t owner = 0;
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    std::uint64_t threads = 0;
    std::uint64_t runNs = 0; // a task's total time, when read from its schedstat file
    std::string name;
};

struct Dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// The decimal entries of an open directory, from its start, ascending.
void ListIds(int dirFd, std::vector<std::uint32_t>& ids) {
    ids.clear();
    ::lseek(dirFd, 0, SEEK_SET);
    alignas(Dirent64) char chunk[32 * 1024];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dirFd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const Dirent64*>(chunk + offset);
            offset += entry->d_reclen;
            const char* c = entry->d_name;
            if (*c < '1' || *c > '9')
                continue;
            std::uint32_t id = 0;
            for (; *c >= '0' && *c <= '9'; ++c)
                id = id * 10 + std::uint32_t(*c - '0');
            if (*c == '\0')
                ids.push_back(id);
        }
    }
    // /proc lists in ascending order already; the merges below rely on it.
    if (!std::is_sorted(ids.begin(), ids.end()))
        std::sort(ids.begin(), ids.end());
}

enum class FileKind : std::uint8_t { Stat, Schedstat };

const char* FileName(FileKind kind) {
    return kind == FileKind::Schedstat ? "schedstat" : "stat";
}

// A stat (or schedstat) file of one id, kept open between refreshes where
// there is room.
struct KeptStat {
    std::uint32_t id = 0;
    int fd = -1;
    FileKind kind = FileKind::Stat;
};

void Close(KeptStat& file) {
    if (file.fd >= 0)
        ::close(file.fd);
    file.fd = -1;
}

// Carries the kept files of `old` over to the ids now listed, in `fresh`
// (both ascending): an id no longer listed has its file closed.
void CarryOver(std::vector<KeptStat>& old, const std::vector<std::uint32_t>& ids,
               std::vector<KeptStat>& fresh) {
    fresh.clear();
    fresh.reserve(ids.size());
    auto it = old.begin();
    for (const std::uint32_t id : ids) {
        for (; it != old.end() && it->id < id; ++it)
            Close(*it);
        KeptStat file{id, -1};
        if (it != old.end() && it->id == id)
            file = *it++;
        fresh.push_back(file);
    }
    for (; it != old.end(); ++it)
        Close(*it);
    old.swap(fresh);
}

class Reader {
  public:
    explicit Reader(int keepBelow) : keepBelow_(keepBelow) {}

    // Reads the stat line (or schedstat file, as `file.kind` says) of `file`
    // into `row`: through its kept descriptor when it has one (dropped once
    // its process has ended), else opened at `path` under `dirFd` and kept
    // while descriptors are below the limit.
    bool Read(KeptStat& file, int dirFd, const char* path, Row& row) {
        if (file.fd >= 0) {
            const ssize_t got = ::pread(file.fd, buffer_, sizeof buffer_, 0);
            if (got > 0)
                return Parse(file.kind, std::size_t(got), row);
            Close(file);
        }
        const int fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // One read is enough: a stat line is written whole and is far below the buffer.
        const ssize_t got = ::read(fd, buffer_, sizeof buffer_);
        if (fd < keepBelow_ && got > 0)
            file.fd = fd;
        else
            ::close(fd);
        return got > 0 && Parse(file.kind, std::size_t(got), row);
    }

  private:
    bool Parse(FileKind kind, std::size_t size, Row& row) {
        return kind == FileKind::Schedstat ? ParseSchedstat(size, row) : ParseStat(size, row);
    }

    // "RUN_NS WAIT_NS TIMES_RUN\n": only the first number is wanted.
    bool ParseSchedstat(std::size_t size, Row& row) {
        const char* end = buffer_ + size;
        const auto [next, error] = std::from_chars(buffer_, end, row.runNs);
        return error == std::errc() && next != end && *next == ' ';
    }

    bool ParseStat(std::size_t size, Row& row) {
        const auto fields = velmora::ParseStat(std::string_view(buffer_, size));
        if (!fields)
            return false;
        row.utime = fields->utime;
        row.stime = fields->stime;
        row.threads = fields->numThreads;
        row.name.assign(fields->comm);
        return true;
    }

    int keepBelow_;
    char buffer_[4096];
};

// One process's tasks as last listed, with their kept stat files.
struct Tasks {
    std::uint32_t owner = 0;
    std::vector<KeptStat> files;
};

struct Options {
    bool threads = false;
    bool kept = false;
    bool lazyTasks = false;
    bool schedstat = false;
};

// A task's file, under its task folder when that is open (`inTaskFolder`),
// else under the /proc root.
void TaskPath(char (&path)[64], std::uint32_t owner, std::uint32_t id, bool inTaskFolder,
              FileKind kind) {
    if (inTaskFolder)
        std::snprintf(path, sizeof path, "%u/%s", id, FileName(kind));
    else
        std::snprintf(path, sizeof path, "%u/task/%u/%s", owner, id, FileName(kind));
}

class Floor {
  public:
    Floor(int rootFd, Options options, int keepBelow)
        : rootFd_(rootFd), options_(options), reader_(keepBelow) {}

    // One refresh; returns the rows read.
    std::size_t Refresh() {
        used_ = 0;
        schedstatRows_ = 0;
        ListIds(rootFd_, processIds_);
        CarryOver(processFiles_, processIds_, spareFiles_);
        char path[64];
        for (KeptStat& file : processFiles_) {
            std::snprintf(path, sizeof path, "%u/stat", file.id);
            if (!reader_.Read(file, rootFd_, path, NextRow(file.id, 0)))
                --used_;
        }
        if (options_.threads && options_.kept)
            RefreshKeptTasks(used_);
        else if (options_.threads)
            RefreshTasksPlainly(used_);
        return used_;
    }

    std::size_t KeptFiles() const {
        std::size_t kept = 0;
        for (const KeptStat& file : processFiles_)
            kept += file.fd >= 0;
        for (const Tasks& tasks : tasks_)
            for (const KeptStat& file : tasks.files)
                kept += file.fd >= 0;
        return kept;
    }

    std::size_t SchedstatRows() const { return schedstatRows_; }

  private:
    Row& NextRow(std::uint32_t id, std::uint32_t owner) {
        if (used_ == rows_.size())
            rows_.emplace_back();
        Row& row = rows_[used_++];
        row.id = id;
        row.owner = owner;
        return row;
    }

    // Every task folder listed, every task's file opened, read and closed.
    void RefreshTasksPlainly(std::size_t processRows) {
        char path[64];
        KeptStat none; // never kept: the reader keeps nothing without --kept-files
        for (std::size_t i = 0; i < processRows; ++i) {
            const std::uint32_t owner = rows_[i].id;
            std::snprintf(path, sizeof path, "%u/task", owner);
            const int taskFd = ::openat(rootFd_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (taskFd < 0)
                continue;
            ListIds(taskFd, taskIds_);
            for (const std::uint32_t id : taskIds_) {
                none = KeptStat{id, -1};
                if (!ReadTask(none, taskFd, owner, NextRow(id, owner)))
                    --used_;
            }
            ::close(taskFd);
        }
    }

    // The tasks of every process read in the process pass (rows_[0, processRows)),
    // their files kept, carried over by owner as the processes' files are.
    void RefreshKeptTasks(std::size_t processRows) {
        std::vector<Tasks> fresh;
        fresh.reserve(processRows);
        auto it = tasks_.begin();
        for (std::size_t i = 0; i < processRows; ++i) {
            const std::uint32_t owner = rows_[i].id;
            for (; it != tasks_.end() && it->owner < owner; ++it)
                CloseAll(*it);
            fresh.emplace_back();
            if (it != tasks_.end() && it->owner == owner)
                fresh.back() = std::move(*it++);
            Tasks& tasks = fresh.back();
            tasks.owner = owner;
            // Lazily, the folder is listed again only when the count of
            // threads read in the process pass moved, or a task failed to read.
            const std::size_t first = used_;
            const bool relist = !options_.lazyTasks || tasks.files.size() != rows_[i].threads;
            if (relist)
                ReadListedTasks(tasks);
            else if (!ReadTasks(tasks, -1, true))
                used_ = first, ReadListedTasks(tasks);
        }
        for (; it != tasks_.end(); ++it)
            CloseAll(*it);
        tasks_.swap(fresh);
    }

    // Lists the task folder afresh; returns it open (or -1) for reading its files.
    int ListTasks(Tasks& tasks) {
        char path[64];
        std::snprintf(path, sizeof path, "%u/task", tasks.owner);
        const int taskFd = ::openat(rootFd_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        taskIds_.clear();
        if (taskFd >= 0)
            ListIds(taskFd, taskIds_);
        CarryOver(tasks.files, taskIds_, spareFiles_);
        return taskFd;
    }

    void ReadListedTasks(Tasks& tasks) {
        const int taskFd = ListTasks(tasks);
        ReadTasks(tasks, taskFd, false);
        if (taskFd >= 0)
            ::close(taskFd);
    }

    // Reads every listed task, opening the files not kept under `taskFd` when
    // it is open; false when one could not be read (at the first such when
    // `stopAtFailure`).
    bool ReadTasks(Tasks& tasks, int taskFd, bool stopAtFailure) {
        bool all = true;
        for (KeptStat& file : tasks.files) {
            if (ReadTask(file, taskFd, tasks.owner, NextRow(file.id, tasks.owner)))
                continue;
            --used_;
            all = false;
            if (stopAtFailure)
                break;
        }
        return all;
    }

    // One task's row, from its schedstat file when asked for, else (or where
    // it has none) from its stat line; through the open task folder `taskFd`
    // when there is one, else through the /proc root.
    bool ReadTask(KeptStat& file, int taskFd, std::uint32_t owner, Row& row) {
        const bool inTaskFolder = taskFd >= 0;
        const int dirFd = inTaskFolder ? taskFd : rootFd_;
        char path[64];
        if (file.fd < 0)
            file.kind = options_.schedstat ? FileKind::Schedstat : FileKind::Stat;
        TaskPath(path, owner, file.id, inTaskFolder, file.kind);
        if (reader_.Read(file, dirFd, path, row)) {
            schedstatRows_ += file.kind == FileKind::Schedstat;
            return true;
        }
        if (file.kind == FileKind::Stat)
            return false;
        // An unreadable schedstat file is not kept in place of the stat line.
        Close(file);
        file.kind = FileKind::Stat;
        TaskPath(path, owner, file.id, inTaskFolder, file.kind);
        return reader_.Read(file, dirFd, path, row);
    }

    static void CloseAll(Tasks& tasks) {
        for (KeptStat& file : tasks.files)
            Close(file);
    }

    int rootFd_;
    Options options_;
    Reader reader_;
    std::vector<Row> rows_;
    std::size_t used_ = 0;
    std::vector<std::uint32_t> processIds_, taskIds_;
    std::vector<KeptStat> processFiles_, spareFiles_;
    std::vector<Tasks> tasks_;
    std::size_t schedstatRows_ = 0;
};

// Raises the soft limit on open files to the hard one; descriptors from the
// returned number up are not kept.
int KeepBelow() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur > kReservedFiles ? int(limit.rlim_cur - kReservedFiles) : 0;
}

std::int64_t NowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void Report(long refreshes, std::size_t rows, const Floor& floor) {
    std::printf("refreshes %ld rows %zu kept %zu schedstat-rows %zu\n", refreshes, rows,
                floor.KeptFiles(), floor.SchedstatRows());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    Options options;
    long intervalMs = 200;
    double seconds = 0;
    long maxRefreshes = 0;
    const char* procRoot = "/proc";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads") {
            options.threads = true;
        } else if (arg == "--kept-files") {
            options.kept = true;
        } else if (arg == "--lazy-tasks") {
            options.lazyTasks = true;
        } else if (arg == "--schedstat") {
            options.schedstat = true;
        } else if (arg == "--proc" && i + 1 < argc) {
            procRoot = argv[++i];
        } else if (arg == "--interval-ms" && i + 1 < argc) {
            intervalMs = std::atol(argv[++i]);
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--refreshes" && i + 1 < argc) {
            maxRefreshes = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--threads] [--kept-files] [--lazy-tasks] [--schedstat] "
                         "[--proc DIR] [--interval-ms N] [--seconds N] [--refreshes N]\n",
                         argv[0]);
            return 2;
        }
    }
    if (options.lazyTasks && !options.kept) {
        std::fprintf(stderr, "%s: --lazy-tasks needs --kept-files\n", argv[0]);
        return 2;
    }
    if (options.schedstat && !options.threads) {
        std::fprintf(stderr, "%s: --schedstat needs --threads\n", argv[0]);
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    for (const int signal : {SIGTERM, SIGINT, SIGUSR1})
        ::sigaction(signal, &action, nullptr);

    const int rootFd = ::open(procRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return 1;
    Floor floor(rootFd, options, options.kept ? KeepBelow() : 0);
    const std::int64_t start = NowNs();
    const std::int64_t end = seconds > 0 ? start + std::int64_t(seconds * 1e9) : INT64_MAX;
    std::int64_t next = start;
    long refreshes = 0;
    std::size_t read = 0;
    while (!stopRequested && NowNs() < end && (maxRefreshes == 0 || refreshes < maxRefreshes)) {
        read = floor.Refresh();
        ++refreshes;
        // On a fixed schedule, like a timer: the refresh's own time is not added.
        next += intervalMs * 1'000'000;
        const timespec until{time_t(next / 1'000'000'000), long(next % 1'000'000'000)};
        do {
            // Asked during the refresh or the wait: answered at once, and a
            // refresh behind its schedule does not wait at all.
            if (reportRequested)
                reportRequested = 0, Report(refreshes, read, floor);
        } while (!stopRequested &&
                 ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR);
    }
    Report(refreshes, read, floor);
    return 0;
}
