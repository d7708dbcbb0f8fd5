// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The Linux layer keeps stat files open from one snapshot to the next and
// lists a process's task folder again only when its threads may have changed:
// what it lists must stay what a fresh read gives, through an exec, an id that
// passes to another process, and threads that start and end.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "openfaults.h"
#include "systemqueries_linux.h"

namespace velmora {
namespace {

// A forked child that sleeps, or execs `sleep` once told to; killed and
// reaped with the object.
class Sleeper {
  public:
    Sleeper() {
        if (::pipe(go_) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go_[1]);
            char byte;
            if (::read(go_[0], &byte, 1) == 1)
                ::execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
            for (;;)
                ::pause();
        }
        ::close(go_[0]);
    }
    ~Sleeper() {
        ::close(go_[1]);
        End();
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;

    std::uint32_t id() const { return pid_ > 0 ? std::uint32_t(pid_) : 0; }
    void Exec() { (void)!::write(go_[1], "x", 1); }
    void End() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    int go_[2] = {-1, -1};
    pid_t pid_ = -1;
};

std::string Comm(std::uint32_t id) {
    std::string comm;
    std::getline(std::ifstream("/proc/" + std::to_string(id) + "/comm"), comm);
    return comm;
}

// The listed name of `id` and its times, as the layer hands them out in
// snapshot order; nothing when it is not listed.
bool Listed(LinuxSystemQueries& system, std::uint32_t id, std::string& name, CpuTimes& times) {
    bool found = false;
    for (const ProcessEntry& entry : system.ProcessSnapshot()) {
        const CpuTimes t = system.QueryProcessTimes(entry.id);
        if (entry.id == id)
            found = true, name = entry.name, times = t;
    }
    return found;
}

TEST(LinuxLayerKeptFiles, AProcessThatExecsIsNamedByItsNewProgram) {
    Sleeper child;
    ASSERT_NE(child.id(), 0u);
    LinuxSystemQueries system;
    std::string name;
    CpuTimes before, after;
    ASSERT_TRUE(Listed(system, child.id(), name, before));
    EXPECT_EQ(name, program_invocation_short_name);

    child.Exec();
    for (int i = 0; i < 400 && Comm(child.id()) != "sleep"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Comm(child.id()), "sleep");
    ASSERT_TRUE(Listed(system, child.id(), name, after));
    EXPECT_EQ(name, "sleep");
    EXPECT_EQ(after.startTime, before.startTime); // the same process
}

TEST(LinuxLayerKeptFiles, AProcessStartedOrEndedSinceTheLastSnapshotIsSeenByTheNext) {
    // The root folder is listed again only when an id has been handed out since.
    LinuxSystemQueries system;
    std::string name;
    CpuTimes times;
    auto child = std::make_unique<Sleeper>();
    const std::uint32_t id = child->id();
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(Listed(system, id, name, times));
    system.ProcessSnapshot(); // nothing new: the listing is kept
    child->End();
    EXPECT_FALSE(Listed(system, id, name, times));
    EXPECT_FALSE(Listed(system, id, name, times));
    Sleeper next;
    EXPECT_TRUE(Listed(system, next.id(), name, times));
}

TEST(LinuxLayerKeptFiles, UnderAFrozenLoadavgAProcessStartedOrEndedIsSeenByTheNextSnapshot) {
    // Container tools bind a loadavg of their own over the kernel's, whose
    // counters stand still while processes come and go: here a plain file,
    // bound over /proc/loadavg in a mount namespace of a child's own.
    struct Seen {
        bool ran = false, bound = false;
        int off = 0; // snapshots that did not list the processes as they were
    };
    const Seen seen = testing::RunInChild<Seen>([] {
        Seen seen;
        seen.ran = true;
        const std::filesystem::path frozen =
            std::filesystem::temp_directory_path() / ("velmora-loadavg-" + std::to_string(::getpid()));
        std::ofstream(frozen) << "0.00 0.00 0.00 1/100 300\n";
        seen.bound = ::unshare(CLONE_NEWNS) == 0 &&
                     ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                     ::mount(frozen.c_str(), "/proc/loadavg", nullptr, MS_BIND, nullptr) == 0;
        std::filesystem::remove(frozen);
        if (!seen.bound) return seen;
        LinuxSystemQueries system;
        std::string name;
        CpuTimes times;
        seen.off += !Listed(system, std::uint32_t(::getpid()), name, times);
        for (int round = 0; round < 3; ++round) {
            auto child = std::make_unique<Sleeper>();
            const std::uint32_t id = child->id();
            seen.off += !Listed(system, id, name, times);
            child.reset();
            seen.off += Listed(system, id, name, times);
        }
        return seen;
    });
    ASSERT_TRUE(seen.ran);
    if (!seen.bound) GTEST_SKIP() << "binding a file over /proc/loadavg needs privileges";
    EXPECT_EQ(seen.off, 0);
}

TEST(LinuxLayerKeptFiles, AnIdTakenOverByAnotherProcessListsTheNewOne) {
    // The kernel hands out the id after the one in ns_last_pid next: set, it
    // gives an ended child's id to a new one (when nothing else forks first).
    if (::access("/proc/sys/kernel/ns_last_pid", W_OK) != 0)
        GTEST_SKIP() << "ns_last_pid not writable";
    LinuxSystemQueries system;
    std::string name;
    CpuTimes first, second;
    for (int attempt = 0; attempt < 20; ++attempt) {
        auto old = std::make_unique<Sleeper>();
        const std::uint32_t id = old->id();
        ASSERT_NE(id, 0u);
        ASSERT_TRUE(Listed(system, id, name, first)); // its stat file is kept now
        // Start times count 10 ms ticks: the two must start in different ones.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        old->End();
        std::ofstream("/proc/sys/kernel/ns_last_pid") << id - 1 << std::flush;
        Sleeper taker;
        if (taker.id() != id)
            continue; // another process was quicker: try again
        // Forked from the same program, the new process has the same name; only
        // its start time tells it apart.
        ASSERT_TRUE(Listed(system, id, name, second));
        EXPECT_EQ(name, program_invocation_short_name);
        EXPECT_NE(second.startTime, first.startTime);
        LinuxSystemQueries fresh;
        CpuTimes freshTimes;
        ASSERT_TRUE(Listed(fresh, id, name, freshTimes));
        EXPECT_EQ(second.startTime, freshTimes.startTime);
        return;
    }
    GTEST_SKIP() << "the id was always taken by another process first";
}

// Copies of the system's shell under names of our choosing, in a fresh
// folder removed with the object: programs that exec one another on cue.
class ShellCopies {
public:
    explicit ShellCopies(std::initializer_list<const char*> names) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-exec-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        for (const char* name : names)
            std::filesystem::copy_file("/bin/sh", Path(name));
        for (const char* name : names)
            std::filesystem::permissions(Path(name), std::filesystem::perms::owner_all);
    }
    ~ShellCopies() {
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    ShellCopies(const ShellCopies&) = delete;
    ShellCopies& operator=(const ShellCopies&) = delete;

    std::string Path(const char* name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
};

// A copy of the shell running `script`, whose input is a pipe the test
// writes a line to for each step; killed and reaped with the object. Without
// randomisation, it runs as under `setarch -R`, as debuggers start programs,
// with `environment` as its only variables.
class ScriptedShell {
public:
    enum Layout { kRandomised, kNotRandomised };
    ScriptedShell(const std::string& program, const std::string& script, Layout layout = kRandomised,
                  const std::vector<std::string>& environment = {}) {
        int input[2];
        if (::pipe(input) != 0) return;
        std::vector<char*> envp;
        for (const std::string& variable : environment) envp.push_back(const_cast<char*>(variable.c_str()));
        envp.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(input[0], 0);
            if (layout == kNotRandomised) ::personality(ADDR_NO_RANDOMIZE);
            if (environment.empty())
                ::execl(program.c_str(), program.c_str(), "-c", script.c_str(), static_cast<char*>(nullptr));
            else
                ::execle(program.c_str(), program.c_str(), "-c", script.c_str(), static_cast<char*>(nullptr),
                         envp.data());
            ::_exit(127);
        }
        ::close(input[0]);
        step_ = input[1];
    }
    ~ScriptedShell() {
        ::close(step_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ScriptedShell(const ScriptedShell&) = delete;
    ScriptedShell& operator=(const ScriptedShell&) = delete;

    std::uint32_t id() const { return pid_ > 0 ? std::uint32_t(pid_) : 0; }
    void Step() { (void)!::write(step_, "\n", 1); }

private:
    pid_t pid_ = -1;
    int step_ = -1;
};

std::string ExeName(std::uint32_t id) {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(id) + "/exe", error).filename().string();
}

// Waits until `id` runs the program `exe` under the command name `comm`.
bool Runs(std::uint32_t id, const std::string& exe, const std::string& comm) {
    for (int i = 0; i < 400; ++i) {
        if (ExeName(id) == exe && Comm(id) == comm) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST(LinuxLayerKeptFiles, TheNameFollowsEveryExecEvenWhenTheCommandNameStays) {
    // Command names are cut to 15 bytes: these two programs share theirs.
    // The second pair's program names itself after the first.
    ShellCopies programs{"sameprefix15byt_one", "sameprefix15byt_two", "innocent_app", "sneaky_payload"};
    const struct {
        const char* what;
        const char* first;
        const char* then;
        std::string afterExec; // run by the second program
        const char* comm;      // the command name at both refreshes
    } cases[] = {
        {"names alike in their first 15 bytes", "sameprefix15byt_one", "sameprefix15byt_two", "read step",
         "sameprefix15byt"},
        {"command name set back after the exec", "innocent_app", "sneaky_payload",
         "printf innocent_app > /proc/$$/comm; read step", "innocent_app"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedShell child(programs.Path(c.first),
                            "read step; exec '" + programs.Path(c.then) + "' -c '" + c.afterExec + "'");
        ASSERT_NE(child.id(), 0u);
        ASSERT_TRUE(Runs(child.id(), c.first, c.comm));
        LinuxSystemQueries system;
        std::string name;
        CpuTimes times;
        ASSERT_TRUE(Listed(system, child.id(), name, times));
        EXPECT_EQ(name, c.first);

        child.Step();
        ASSERT_TRUE(Runs(child.id(), c.then, c.comm));
        ASSERT_TRUE(Listed(system, child.id(), name, times));
        EXPECT_EQ(name, c.then);
    }
}

// Fields 9 (flags) and 26 to 28 (code and stack bounds) of /proc/ID/stat.
struct Layout {
    std::uint64_t flags = 0, startCode = 0, endCode = 0, startStack = 0;
    bool operator==(const Layout&) const = default;
};
Layout LayoutOf(std::uint32_t id) {
    std::string line;
    std::getline(std::ifstream("/proc/" + std::to_string(id) + "/stat"), line);
    const std::size_t close = line.rfind(')');
    Layout layout;
    if (close == std::string::npos) return layout;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    for (int number = 3; number <= 28 && fields >> field; ++number) {
        if (number == 9) layout.flags = std::stoull(field);
        if (number == 26) layout.startCode = std::stoull(field);
        if (number == 27) layout.endCode = std::stoull(field);
        if (number == 28) layout.startStack = std::stoull(field);
    }
    return layout;
}

TEST(LinuxLayerKeptFiles, TheNameFollowsAnExecWithoutAddressRandomisation) {
    // Under `setarch -R` (and kernel.randomize_va_space=0) an exec maps the
    // same code and stack at the same addresses when program and arguments
    // are alike in size: here two copies of the shell whose names share their
    // first 15 bytes, with arguments of the same length, so the command name
    // and the bounds of the stat line stay as they were.
    ShellCopies programs{"sameprefix15byt_one", "sameprefix15byt_two"};
    const std::string script = "read step; exec '" + programs.Path("sameprefix15byt_two") + "' -c \"$NEXT\"";
    std::string next = "read step #";
    next.resize(script.size(), 'x');
    // The shell passes on PWD, set when missing: given, the environment stays the same.
    ScriptedShell child(programs.Path("sameprefix15byt_one"), script, ScriptedShell::kNotRandomised,
                        {"NEXT=" + next, "PWD=" + std::filesystem::current_path().string()});
    ASSERT_NE(child.id(), 0u);
    ASSERT_TRUE(Runs(child.id(), "sameprefix15byt_one", "sameprefix15byt"));
    const Layout before = LayoutOf(child.id());
    ASSERT_EQ(before.flags & 0x00400000, 0u) << "runs with its addresses randomised (PF_RANDOMIZE)";
    LinuxSystemQueries system;
    std::string name;
    CpuTimes times;
    ASSERT_TRUE(Listed(system, child.id(), name, times));
    EXPECT_EQ(name, "sameprefix15byt_one");

    child.Step();
    ASSERT_TRUE(Runs(child.id(), "sameprefix15byt_two", "sameprefix15byt"));
    ASSERT_EQ(LayoutOf(child.id()), before) << "the exec moved the bounds: the case is not the one meant";
    ASSERT_TRUE(Listed(system, child.id(), name, times));
    EXPECT_EQ(name, "sameprefix15byt_two");
    ASSERT_TRUE(Listed(system, child.id(), name, times));
    EXPECT_EQ(name, "sameprefix15byt_two");
}

// Puts the soft limit of open files back as it was when the object goes.
class OpenFileLimit {
public:
    OpenFileLimit() { ::getrlimit(RLIMIT_NOFILE, &saved_); }
    ~OpenFileLimit() { Restore(); }
    void Restore() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
    OpenFileLimit(const OpenFileLimit&) = delete;
    OpenFileLimit& operator=(const OpenFileLimit&) = delete;
    bool Lower(rlim_t soft) {
        rlimit lowered = saved_;
        lowered.rlim_cur = soft;
        return ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }

private:
    rlimit saved_{};
};

std::size_t ProcessesInProc() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        count += std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
    return count;
}

TEST(LinuxLayerKeptFiles, ALoweredOpenFileLimitLeavesNoProcessOut) {
    // More processes than the lowered limit has descriptors, each kept open.
    // (Children that hold no descriptors of ours, so the kept files are what fills the table.)
    std::vector<std::unique_ptr<testing::Child>> crowd;
    for (int i = 0; i < 80; ++i) crowd.push_back(std::make_unique<testing::Child>(testing::Child::kSleeping));
    LinuxSystemQueries system;
    system.ProcessSnapshot();

    // New to the layer, whose files are opened under the lowered limit.
    std::vector<std::unique_ptr<testing::Child>> newcomers;
    for (int i = 0; i < 5; ++i) newcomers.push_back(std::make_unique<testing::Child>(testing::Child::kSleeping));
    const std::size_t before = ProcessesInProc();
    OpenFileLimit limit;
    ASSERT_TRUE(limit.Lower(64));
    const std::vector<ProcessEntry> entries = system.ProcessSnapshot();
    limit.Restore();
    const std::size_t after = ProcessesInProc();

    for (const auto& newcomer : newcomers)
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                                [&](const ProcessEntry& e) { return e.id == std::uint32_t(newcomer->pid()) && !e.name.empty(); }))
            << newcomer->pid() << " left out";
    // Every process /proc holds, less the idle row; others may start and end meanwhile.
    EXPECT_GE(entries.size() - 1, std::min(before, after) - 2);
    EXPECT_LE(entries.size() - 1, std::max(before, after) + 2);
}

// This process's descriptors into /proc: folders (/proc/ID) and files.
struct ProcDescriptors {
    long folders = 0;
    long files = 0;
};
ProcDescriptors OpenIntoProc() {
    ProcDescriptors open;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return {-1, -1};
    char target[256];
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == ::dirfd(dir)) continue; // not the listing's own
        const ssize_t length = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
        if (length <= 0) continue;
        std::string path(target, std::size_t(length));
        if (path.ends_with(" (deleted)")) path.resize(path.size() - std::string(" (deleted)").size());
        if (!path.starts_with("/proc/")) continue;
        if (path.find_first_not_of("0123456789", 6) == std::string::npos)
            ++open.folders;
        else
            ++open.files;
    }
    ::closedir(dir);
    return open;
}

// The boot-time clock in clock ticks, as the start times of /proc count them.
std::uint64_t BootTicks() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return std::uint64_t(now.tv_sec) * ticks + std::uint64_t(now.tv_nsec) / (1'000'000'000 / ticks);
}

// What a layer started under a low soft limit keeps open after its snapshots.
struct KeptCounts {
    bool ran = false;
    long processes = 0, threads = 0; // rows listed, the idle ones left out
    long startedInTick = 0;          // rows that started at or after the clock read before the snapshot
    ProcDescriptors afterProcesses, afterThreads;
    rlim_t softAfterProcesses = 0, softAfterThreads = 0, hard = 0;
};

KeptCounts CountKeptUnderSoftLimit(rlim_t soft) {
    return testing::RunInChild<KeptCounts>([&] {
        KeptCounts counts;
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = soft;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return counts;
        counts.hard = limit.rlim_max;
        LinuxSystemQueries system;
        system.ProcessSnapshot();
        const std::uint64_t boot = BootTicks();
        for (const ProcessEntry& entry : system.ProcessSnapshot()) {
            const CpuTimes times = system.QueryProcessTimes(entry.id);
            if (entry.id == 0) continue;
            ++counts.processes;
            counts.startedInTick += times.startTime >= boot;
        }
        counts.afterProcesses = OpenIntoProc();
        ::getrlimit(RLIMIT_NOFILE, &limit);
        counts.softAfterProcesses = limit.rlim_cur;
        system.ThreadSnapshot();
        system.ProcessSnapshot();
        for (const ThreadEntry& thread : system.ThreadSnapshot()) counts.threads += thread.ownerId != 0;
        counts.afterThreads = OpenIntoProc();
        ::getrlimit(RLIMIT_NOFILE, &limit);
        counts.softAfterThreads = limit.rlim_cur;
        counts.ran = true;
        return counts;
    });
}

TEST(LinuxLayerKeptFiles, OneStatFileIsKeptPerRowAndTheLimitRaisedAsFarAsTheyNeed) {
    // More processes than a soft limit of 512 leaves room for, beside a
    // reserve for the rest of the program.
    constexpr rlim_t kSoft = 512;
    std::vector<std::unique_ptr<testing::Child>> crowd;
    for (int i = 0; i < 600; ++i) crowd.push_back(std::make_unique<testing::Child>(testing::Child::kSleeping));
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // the crowd's start ticks are past
    const KeptCounts counts = CountKeptUnderSoftLimit(kSoft);
    ASSERT_TRUE(counts.ran);
    if (counts.hard < rlim_t(counts.processes + counts.threads) + 1024)
        GTEST_SKIP() << "a hard limit of " << counts.hard << " has no room for every file";
    ASSERT_GE(counts.processes, 600);

    // A stat file per process listed (and loadavg), and no folder but those
    // pinned for rows that started within the tick of the snapshot's clock read.
    EXPECT_LE(counts.afterProcesses.files, counts.processes + 1);
    EXPECT_GE(counts.afterProcesses.files, counts.processes - 10) << "files not kept though the limit had room";
    EXPECT_LE(counts.afterProcesses.folders, counts.startedInTick);
    // Raised as far as they need, beside the reserve; not to a fixed figure.
    EXPECT_GE(counts.softAfterProcesses, rlim_t(counts.afterProcesses.files + 256));
    EXPECT_LE(counts.softAfterProcesses, 2 * rlim_t(counts.processes + 256));
    // With the thread list: a stat file per thread besides, and room for them.
    EXPECT_LE(counts.afterThreads.files, counts.processes + counts.threads + 10);
    EXPECT_GE(counts.afterThreads.files, counts.threads);
    EXPECT_LE(counts.afterThreads.folders, 10);
    EXPECT_GE(counts.softAfterThreads, rlim_t(counts.afterThreads.files + 256));
    EXPECT_LE(counts.softAfterThreads, 2 * rlim_t(counts.processes + counts.threads + 256));
}

// What a layer's process snapshots open and keep after the system ran short
// of files (ENFILE, as a full file table gives) as `fault` says, for stat
// files kept from earlier snapshots and for a process new to it.
struct ShortageRun {
    bool ran = false;
    long failed = 0;       // opens the shortage failed
    long rows = 0;         // rows listed by the snapshots after it, the idle ones left out
    long opens = 0;        // stat files those snapshots opened
    long fewestOpens = -1; // by one of them
    long keptAtEnd = 0;    // files into /proc held after them
};

// `room`, when not 0, lets the fault fail only opens beyond that many
// descriptors above those open before the layer started.
ShortageRun RunThroughShortage(testing::OpenFault fault, int room, int snapshots) {
    return testing::RunInChild<ShortageRun>([&] {
        ShortageRun run;
        const int lowestFree = ::fcntl(0, F_DUPFD_CLOEXEC, 0);
        ::close(lowestFree);
        if (room != 0) fault.fromDescriptor = lowestFree + room;
        LinuxSystemQueries system;
        system.ProcessSnapshot();
        system.ProcessSnapshot(); // every stat file kept
        testing::Child newcomer(testing::Child::kSleeping);
        testing::SetOpenFault(fault);
        system.ProcessSnapshot();
        for (int i = 0; i < snapshots; ++i) {
            const long before = testing::OpensCounted();
            run.rows += long(system.ProcessSnapshot().size()) - 1;
            const long opens = testing::OpensCounted() - before;
            run.opens += opens;
            if (run.fewestOpens < 0 || opens < run.fewestOpens) run.fewestOpens = opens;
        }
        run.failed = testing::OpensFailed();
        testing::ClearOpenFault();
        run.keptAtEnd = OpenIntoProc().files;
        run.ran = true;
        return run;
    });
}

TEST(LinuxLayerKeptFiles, FilesAreKeptAgainAfterTheSystemRanShortOfThemForAMoment) {
    constexpr int kSnapshots = 6;
    const ShortageRun run = RunThroughShortage({.pathEnd = "/stat", .error = ENFILE, .times = 1}, 0, kSnapshots);
    ASSERT_TRUE(run.ran);
    ASSERT_EQ(run.failed, 1) << "the shortage was never met";
    // Within a few snapshots one opens next to nothing again, and the files are held.
    const long rowsPerSnapshot = run.rows / kSnapshots;
    EXPECT_LE(run.fewestOpens, rowsPerSnapshot / 10);
    EXPECT_GE(run.keptAtEnd, rowsPerSnapshot * 9 / 10);
}

TEST(LinuxLayerKeptFiles, ALastingShortageCostsNoOpenBeyondThePlainReads) {
    // The system's file table with room for a few more files of ours: keeping
    // more fails for as long as the test runs.
    constexpr int kSnapshots = 64;
    const ShortageRun run = RunThroughShortage({.pathEnd = "/stat", .error = ENFILE}, 8, kSnapshots);
    ASSERT_TRUE(run.ran);
    ASSERT_GE(run.failed, 1) << "the shortage was never met";
    // Keeping is tried again after waits that double: a failed open now and
    // then, not at every snapshot; and each snapshot opens each file once.
    EXPECT_LE(run.failed, 10);
    EXPECT_LE(run.opens, run.rows + 2 * kSnapshots);
}

// A thread that sleeps until it is told to end.
class SleepingThread {
public:
    SleepingThread()
        : thread_([this] {
              id_ = std::uint32_t(::syscall(SYS_gettid));
              while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }) {
        while (id_ == 0) std::this_thread::yield();
    }
    ~SleepingThread() { End(); }
    SleepingThread(const SleepingThread&) = delete;
    SleepingThread& operator=(const SleepingThread&) = delete;

    std::uint32_t id() const { return id_; }
    void End() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<std::uint32_t> id_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::set<std::uint32_t> OwnThreads(LinuxSystemQueries& system) {
    std::set<std::uint32_t> ids;
    const auto self = std::uint32_t(::getpid());
    for (const ThreadEntry& thread : system.ThreadSnapshot())
        if (thread.ownerId == self) ids.insert(thread.id);
    return ids;
}

// Threads that start and end between thread snapshots, listed by `system`:
// the number of snapshots (of five) that did not list this process's threads
// as they were.
int ThreadSnapshotsOff(LinuxSystemQueries& system) {
    // A runtime that starts a thread of its own with the process's first
    // (ThreadSanitizer's does) has it running before the count starts.
    std::thread([] {}).join();
    int off = 0;
    const std::set<std::uint32_t> before = OwnThreads(system);
    off += !before.count(std::uint32_t(::getpid()));

    auto first = std::make_unique<SleepingThread>();
    std::set<std::uint32_t> expected = before;
    expected.insert(first->id());
    off += OwnThreads(system) != expected;
    off += OwnThreads(system) != expected; // nothing changed in between

    // As many started as ended: the count alone does not show the change.
    SleepingThread second;
    first.reset();
    expected = before;
    expected.insert(second.id());
    off += OwnThreads(system) != expected;

    second.End();
    off += OwnThreads(system) != before;
    return off;
}

TEST(LinuxLayerKeptFiles, ThreadsThatStartOrEndBetweenSnapshotsAreListedAsTheyAre) {
    LinuxSystemQueries system;
    EXPECT_EQ(ThreadSnapshotsOff(system), 0);
}

TEST(LinuxLayerKeptFiles, ThreadsAreListedAsTheyAreWithNoFileKept) {
    // With a limit of 64 files, every task's stat file is read by its path.
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit limit{64, 64};
        int off = -1;
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) {
            LinuxSystemQueries system;
            off = ThreadSnapshotsOff(system);
        }
        (void)!::write(result[1], &off, sizeof off);
        ::_exit(0);
    }
    ::close(result[1]);
    int off = -2;
    (void)!::read(result[0], &off, sizeof off);
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(off, 0);
}

TEST(LinuxLayerKeptFiles, ThreadsStayListedWhileTheirTaskFolderCannotBeOpened) {
    // Out of descriptors just as task folders are opened (EMFILE): a
    // process's threads as last listed stay, one new to the list shows its
    // leader, read by path, and the folders are listed again after.
    const auto self = std::uint32_t(::getpid());
    LinuxSystemQueries system;
    SleepingThread first;
    const std::set<std::uint32_t> before = OwnThreads(system);
    ASSERT_TRUE(before.count(first.id()));
    testing::Child newcomer(testing::Child::kSleeping);
    const auto newcomerId = std::uint32_t(newcomer.pid());
    SleepingThread second; // our count of threads moves: the folder is listed again
    std::set<std::uint32_t> during;
    std::uint64_t newcomerStart = 0;
    {
        testing::ScopedOpenFault fault({.pathEnd = "/task", .error = EMFILE});
        for (const ThreadEntry& thread : system.ThreadSnapshot()) {
            const CpuTimes times = system.QueryThreadTimes(thread.id, thread.ownerId);
            if (thread.ownerId == self) during.insert(thread.id);
            if (thread.id == newcomerId && thread.ownerId == newcomerId) newcomerStart = times.startTime;
        }
        ASSERT_GE(testing::OpensFailed(), 1) << "no task folder was refused";
    }
    EXPECT_EQ(during, before);
    EXPECT_NE(newcomerStart, 0u) << "the newcomer's leader was not listed, or not read";
    std::set<std::uint32_t> after = before;
    after.insert(second.id());
    EXPECT_EQ(OwnThreads(system), after);
}

// Whether this process holds a descriptor of `path`.
bool Holds(const std::string& path) {
    char target[256];
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const ssize_t length = ::readlink(entry.path().c_str(), target, sizeof target);
        if (length > 0 && std::string(target, std::size_t(length)) == path) return true;
    }
    return false;
}

TEST(LinuxLayerKeptFiles, EveryThreadKeepsItsSchedstatOpenTheLeaderToo) {
    // A thread's schedstat costs the kernel a fraction of its stat line and
    // gives its run time to the nanosecond; the leader's too, whose count of
    // threads comes from the process's own stat line read in the same
    // request, or else from its stat line read by path.
    if (::access("/proc/thread-self/schedstat", R_OK) != 0) GTEST_SKIP() << "no schedstat on this kernel";
    std::atomic<bool> stop{false};
    std::atomic<std::uint32_t> workerId{0};
    std::thread worker([&] {
        // Some time of its own first: a thread with none cannot show schedstat is filled.
        timespec start{}, now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        do ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000 < 30);
        workerId = std::uint32_t(::syscall(SYS_gettid));
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    ASSERT_TRUE(testing::Eventually([&] { return workerId != 0; }));
    LinuxSystemQueries system;
    system.ThreadSnapshot();
    system.ThreadSnapshot();
    const std::string self = std::to_string(::getpid());
    const std::string task = "/proc/" + self + "/task/";
    for (const std::string& id : {std::to_string(workerId), self}) {
        EXPECT_TRUE(Holds(task + id + "/schedstat")) << id;
        EXPECT_FALSE(Holds(task + id + "/stat")) << id;
    }
    stop = true;
    worker.join();
}

} // namespace
} // namespace velmora
