// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// What the kernel may hand the monitor on a hostile or busy machine: files it
// may not read, ids that name another process by now, ids no process can have.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "fakesystem.h"
#include "processrefresh.h"
#include "systemqueries_linux.h"
#include "threadrefresh.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using testing::FakeSystem;

constexpr std::int64_t kSecond = 10'000'000; // in 100-ns units

// A temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "velmora-rel-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        if (path_.empty()) return;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    void File(const std::string& name, const std::string& content, fs::perms perms = fs::perms(0644)) const {
        const fs::path full = fs::path(path_) / name;
        fs::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        fs::permissions(full, perms);
    }

private:
    std::string path_;
};

std::string StatLine(std::uint32_t id, const std::string& comm, std::uint64_t utime, std::uint64_t startTime) {
    return std::to_string(id) + " (" + comm + ") S 1 1 1 0 -1 4194560 120 0 0 0 " + std::to_string(utime) +
           " 0 0 0 20 0 1 0 " + std::to_string(startTime) + " 1000 100 18446744073709551615 0 0 0\n";
}

// Runs `setup` and then, with no privileges left (as the 'nobody' user when
// the test runs as root), `probe` in a child process; returns what the one
// that ran last returned. "failed: ..." when the child could not run them.
template <typename Setup, typename Probe> std::string RunUnprivileged(Setup setup, Probe probe) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "failed: pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string out = setup();
        if (out.empty()) {
            const bool dropped = ::geteuid() != 0 ||
                                 (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0 &&
                                  ::setresuid(65534, 65534, 65534) == 0);
            out = dropped ? probe() : "failed: could not drop privileges";
        }
        if (::write(pipeFds[1], out.data(), out.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string out;
    char chunk[4096];
    for (ssize_t got; (got = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, std::size_t(got));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "failed: child ended badly";
    return out;
}

// One line per process listed: id, name, times and start time.
std::string Describe(LinuxSystemQueries& system, std::uint32_t onlyId = 0) {
    std::string out;
    for (const ProcessEntry& entry : system.ProcessSnapshot()) {
        const CpuTimes times = system.QueryProcessTimes(entry.id);
        if (entry.id == 0 || (onlyId != 0 && entry.id != onlyId)) continue;
        out += std::to_string(entry.id) + " '" + entry.name + "' " + std::to_string(times.kernel) + " " +
               std::to_string(times.user) + " " + std::to_string(times.startTime) + "\n";
    }
    return out;
}

TEST(LinuxLayerAccess, ProcessesWhoseFilesAreRefusedAreListedWithZeroTimes) {
    TempDir tree;
    ASSERT_FALSE(tree.path().empty());
    fs::permissions(tree.path(), fs::perms(0755));
    tree.File("40/stat", StatLine(40, "open", 100, 4000));
    tree.File("41/stat", StatLine(41, "refused", 100, 4100), fs::perms::none);
    tree.File("40/task/40/stat", StatLine(40, "open", 100, 4000));
    tree.File("40/task/42/stat", StatLine(42, "refused thread", 100, 4200), fs::perms::none);
    for (const char* folder : {"40", "41", "40/task", "40/task/40", "40/task/42"})
        fs::permissions(fs::path(tree.path()) / folder, fs::perms(0755));

    const std::string seen = RunUnprivileged([] { return std::string(); }, [&] {
        LinuxSystemQueries system(tree.path());
        std::string out = Describe(system);
        for (const ThreadEntry& thread : system.ThreadSnapshot()) {
            if (thread.id == 0) continue;
            const CpuTimes times = system.QueryThreadTimes(thread.id, thread.ownerId);
            out += "thread " + std::to_string(thread.id) + " of " + std::to_string(thread.ownerId) + " " +
                   std::to_string(times.user) + " " + std::to_string(times.startTime) + "\n";
        }
        return out;
    });
    const std::string second = std::to_string(kSecond);
    EXPECT_EQ(seen, "40 'open' 0 " + second + " 4000\n"
                    "41 '' 0 0 0\n"
                    "thread 40 of 40 " + second + " 4000\n"
                    "thread 42 of 40 0 0\n");
}

TEST(LinuxLayerAccess, HiddenProcessesOfAMountWithHidepidReadAsZero) {
    // A proc of our own, mounted with hidepid=1 in a mount namespace of the
    // child's own: every file of another user's process is refused with EPERM.
    TempDir mountPoint;
    ASSERT_FALSE(mountPoint.path().empty());
    fs::permissions(mountPoint.path(), fs::perms(0755));
    const std::string seen = RunUnprivileged(
        [&]() -> std::string {
            // Someone else's process must exist to be hidden: root's, from nobody.
            if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("proc", mountPoint.path().c_str(), "proc", 0, "hidepid=1") != 0)
                return "no mount";
            return {};
        },
        [&] {
            LinuxSystemQueries system(mountPoint.path());
            return Describe(system, 1); // process 1 belongs to root
        });
    if (seen == "no mount") GTEST_SKIP() << "mounting a proc of our own needs privileges";
    EXPECT_EQ(seen, "1 '' 0 0 0\n");
}

TEST(TerminateBounds, TheKernelsCeilingIsTheFirstIdRefusedWhateverPidMaxSays) {
    // Ids below the ceiling go on to the check that the process shown is
    // still there, and fail it: none of these trees lists it. A lowered
    // pid_max leaves the processes above it running, so it bounds nothing. The id let through is
    // a sleeping child's, so that a broken check could hit nothing else.
    struct SleepingChild {
        pid_t pid = ::fork();
        SleepingChild() {
            if (pid == 0)
                for (;;) ::pause();
        }
        ~SleepingChild() {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } sleeping;
    const pid_t child = sleeping.pid;
    ASSERT_GT(child, 0);
    const std::string below = std::to_string(child) + "\n"; // the child's id is not handed out
    const struct {
        const char* pidMax; // contents of sys/kernel/pid_max; none when null
        std::int64_t id;
        ErrorCode expected;
    } cases[] = {
        {below.c_str(), child, ESRCH},
        {below.c_str(), 4'194'303, ESRCH},
        {nullptr, 4'194'304, EINVAL},
        {nullptr, child, ESRCH},
        {"99999999\n", 4'194'304, EINVAL}, // a value past the ceiling does not raise it
    };
    for (const auto& c : cases) {
        TempDir tree;
        ASSERT_FALSE(tree.path().empty());
        if (c.pidMax) tree.File("sys/kernel/pid_max", c.pidMax);
        LinuxSystemQueries system(tree.path());
        EXPECT_EQ(system.TerminateById(c.id, 12345), c.expected)
            << c.id << " with pid_max " << (c.pidMax ? c.pidMax : "unreadable");
    }
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "the child was ended";
}

TEST(ThreadSamplerReuse, SamplesThatCannotBeComparedGiveNoFigure) {
    const struct {
        const char* what;
        CpuTimes before; // start time 0: the query failed
        CpuTimes after;
    } cases[] = {
        {"the id was handed to a new thread that already ran longer", {kSecond, 0, 1}, {3 * kSecond, 0, 2}},
        {"the earlier query failed", {0, 0, 0}, {2 * kSecond, kSecond, 1}},
        {"the query fails now", {kSecond, kSecond, 1}, {0, 0, 0}},
        {"a time went backwards", {kSecond, kSecond, 1}, {3 * kSecond, kSecond / 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        system.AddProcess(100, "app");
        system.threads = {{0, 0}, {101, 100}};
        ProcessSampler processes;
        ThreadSampler threads;
        std::vector<ListRow> rows;
        processes.Refresh(system, rows);
        system.threadTimes[101] = c.before;
        rows.clear();
        threads.Refresh(system, processes, rows);

        system.now += 1000;
        system.threadTimes[101] = c.after;
        rows.clear();
        ASSERT_NO_THROW(threads.Refresh(system, processes, rows));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].sub[2], "00");

        // The sample stored now is the base of the next figure.
        if (c.after.startTime == 0) continue;
        system.now += 1000;
        system.threadTimes[101].user += kSecond / 4;
        rows.clear();
        threads.Refresh(system, processes, rows);
        EXPECT_EQ(rows[1].sub[2], "25");
    }
}

} // namespace
} // namespace velmora
