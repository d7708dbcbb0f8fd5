// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The Linux system layer against the running system, with child processes of
// the test as the processes to watch and to end.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "systemqueries_linux.h"

namespace velmora {
namespace {

using testing::Child;
using testing::Eventually;


TEST(LinuxLayerLive, ListsThisProcessByItsProgramName) {
    LinuxSystemQueries system;
    const std::vector<ProcessEntry> entries = system.ProcessSnapshot();
    ASSERT_GT(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, 0u);
    for (std::size_t i = 1; i < entries.size(); ++i)
        ASSERT_LT(entries[i - 1].id, entries[i].id) << "ids ascending and unique";

    const auto self = std::find_if(entries.begin(), entries.end(), [](const ProcessEntry& e) {
        return e.id == static_cast<std::uint32_t>(::getpid());
    });
    ASSERT_NE(self, entries.end());
    EXPECT_EQ(self->name, program_invocation_short_name);
}

// A copy of `sleep` under a name longer than the kernel's 15-byte command
// name, run by this process (root) from a fresh folder; ended, reaped and
// removed with the object.
class LongNamedSleeper {
public:
    static constexpr char kName[] = "velmora-root-sleeper";
    LongNamedSleeper() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-name-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        folder_ = pattern;
        const std::string program = folder_ + "/" + kName;
        std::error_code error;
        std::filesystem::copy_file("/bin/sleep", program, error);
        if (error) return;
        child_ = std::make_unique<Child>(::fork());
        if (child_->pid() == 0) {
            ::execl(program.c_str(), program.c_str(), "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~LongNamedSleeper() {
        child_.reset();
        std::error_code ignored;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    }
    LongNamedSleeper(const LongNamedSleeper&) = delete;
    LongNamedSleeper& operator=(const LongNamedSleeper&) = delete;

    std::uint32_t id() const { return child_ ? std::uint32_t(child_->pid()) : 0; }
    // Whether it runs the copy by now: the command name is the name cut.
    bool Started() const {
        return id() != 0 && Eventually([&] {
                   std::string comm;
                   std::getline(std::ifstream("/proc/" + std::to_string(id()) + "/comm"), comm);
                   return comm == std::string(kName).substr(0, 15);
               });
    }

private:
    std::string folder_;
    std::unique_ptr<Child> child_;
};

// The name a layer lists for `id`, empty when it does not list it.
std::string ListedName(LinuxSystemQueries& system, std::uint32_t id) {
    for (const ProcessEntry& entry : system.ProcessSnapshot())
        if (entry.id == id) return entry.name;
    return {};
}

TEST(LinuxLayerLive, AnotherUsersProcessIsNamedInFullAsItsOwnerSeesIt) {
    // An ordinary user may not read the exe link of root's process; its
    // command line tells the name the kernel cut to 15 bytes.
    if (::geteuid() != 0) GTEST_SKIP() << "needs a process of root's to read as another user";
    const LongNamedSleeper sleeper;
    ASSERT_TRUE(sleeper.Started());
    LinuxSystemQueries asRoot;
    EXPECT_EQ(ListedName(asRoot, sleeper.id()), LongNamedSleeper::kName);

    struct Seen {
        bool ran = false;
        char name[300] = {};
    };
    const Seen seen = testing::RunInChild<Seen>([&] {
        Seen result;
        if (!testing::BecomeNobody()) return result;
        LinuxSystemQueries asNobody;
        const std::string name = ListedName(asNobody, sleeper.id());
        name.copy(result.name, sizeof result.name - 1);
        result.ran = true;
        return result;
    });
    ASSERT_TRUE(seen.ran) << "could not become an ordinary user";
    EXPECT_STREQ(seen.name, LongNamedSleeper::kName);
}

TEST(LinuxLayerLive, BusyChildsTimeGrows) {
    Child child(Child::kBusy);
    ASSERT_GT(child.pid(), 0);
    LinuxSystemQueries system;
    const auto pid = static_cast<std::uint32_t>(child.pid());
    const CpuTimes first = system.QueryProcessTimes(pid);
    EXPECT_NE(first.startTime, 0u);
    EXPECT_TRUE(Eventually([&] {
        const CpuTimes now = system.QueryProcessTimes(pid);
        return now.kernel + now.user > first.kernel + first.user;
    }));
    // Through a snapshot too, which reads the times together with the list.
    const std::vector<ProcessEntry> entries = system.ProcessSnapshot();
    CpuTimes listed;
    for (const ProcessEntry& e : entries) {
        const CpuTimes times = system.QueryProcessTimes(e.id);
        if (e.id == pid) listed = times;
    }
    EXPECT_GT(listed.kernel + listed.user, first.kernel + first.user);
    EXPECT_EQ(listed.startTime, first.startTime);
}

TEST(LinuxLayerLive, EachThreadIsListedWithItsOwnTimes) {
    std::atomic<pid_t> busyId{0}, sleepingId{0};
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        busyId = static_cast<pid_t>(::syscall(SYS_gettid));
        while (!stop) {
        }
    });
    std::thread sleeping([&] {
        sleepingId = static_cast<pid_t>(::syscall(SYS_gettid));
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    ASSERT_TRUE(Eventually([&] { return busyId != 0 && sleepingId != 0; }));
    const auto self = static_cast<std::uint32_t>(::getpid());
    const auto busyThread = static_cast<std::uint32_t>(busyId.load());
    const auto sleepingThread = static_cast<std::uint32_t>(sleepingId.load());

    LinuxSystemQueries system;
    const std::vector<ThreadEntry> threads = system.ThreadSnapshot();
    ASSERT_FALSE(threads.empty());
    EXPECT_EQ(threads[0].id, 0u);
    EXPECT_EQ(threads[0].ownerId, 0u);
    auto listed = [&](std::uint32_t id) {
        return std::any_of(threads.begin(), threads.end(), [&](const ThreadEntry& t) {
            return t.id == id && t.ownerId == self;
        });
    };
    EXPECT_TRUE(listed(self));
    EXPECT_TRUE(listed(busyThread));
    EXPECT_TRUE(listed(sleepingThread));

    const CpuTimes first = system.QueryThreadTimes(busyThread, self);
    EXPECT_TRUE(Eventually([&] {
        const CpuTimes now = system.QueryThreadTimes(busyThread, self);
        return now.kernel + now.user > first.kernel + first.user + 200'000; // 20 ms
    }));
    // The process's own figure sums every thread; a sleeping thread's stays
    // near zero however busy its neighbour.
    const CpuTimes idle = system.QueryThreadTimes(sleepingThread, self);
    EXPECT_LT(idle.kernel + idle.user, 100'000); // under 10 ms
    stop = true;
    busy.join();
    sleeping.join();
}

// The start time of thread `id` of this process as the kernel gives it
// (field 22 of its stat line).
std::uint64_t KernelStartTime(std::uint32_t id) {
    std::string line;
    std::getline(std::ifstream("/proc/self/task/" + std::to_string(id) + "/stat"), line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int number = 3; number < 22 && fields >> field; ++number) {
    }
    std::uint64_t start = 0;
    fields >> start;
    return start;
}

TEST(LinuxLayerLive, ABusyThreadsTimeGrowsThroughSnapshotsUnderOneIdentity) {
    std::atomic<pid_t> busyId{0};
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        busyId = static_cast<pid_t>(::syscall(SYS_gettid));
        while (!stop) {
        }
    });
    ASSERT_TRUE(Eventually([&] { return busyId != 0; }));
    const auto self = static_cast<std::uint32_t>(::getpid());
    const auto busyThread = static_cast<std::uint32_t>(busyId.load());
    // Its times as a snapshot hands them out, in the snapshot's order.
    auto sample = [&](LinuxSystemQueries& layer) {
        CpuTimes found;
        for (const ThreadEntry& thread : layer.ThreadSnapshot()) {
            const CpuTimes times = layer.QueryThreadTimes(thread.id, thread.ownerId);
            if (thread.id == busyThread && thread.ownerId == self) found = times;
        }
        return found;
    };
    LinuxSystemQueries system;
    const CpuTimes first = sample(system);
    EXPECT_EQ(first.startTime, KernelStartTime(busyThread));
    bool steady = true;
    EXPECT_TRUE(Eventually([&] {
        const CpuTimes now = sample(system);
        steady &= now.startTime == first.startTime;
        return now.kernel + now.user > first.kernel + first.user + 200'000; // 20 ms
    }));
    EXPECT_TRUE(steady) << "the thread's identity moved between snapshots";
    LinuxSystemQueries fresh;
    EXPECT_EQ(sample(fresh).startTime, first.startTime);
    stop = true;
    busy.join();
}

TEST(LinuxLayerLive, TerminateEndsOnlyTheProcessThatWasShown) {
    LinuxSystemQueries system;
    {
        Child child(Child::kSleeping);
        ASSERT_GT(child.pid(), 0);
        const std::uint64_t startTime = system.QueryProcessTimes(std::uint32_t(child.pid())).startTime;
        ASSERT_NE(startTime, 0u);

        // Another incarnation of the id was shown: this one must live on.
        EXPECT_EQ(system.TerminateById(child.pid(), startTime + 1), ErrorCode(ESRCH));
        EXPECT_TRUE(child.StillRunning());

        EXPECT_EQ(system.TerminateById(child.pid(), startTime), 0u);
        const int status = child.Reap();
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
    }
    {
        // No start time shown: the id alone names whatever holds it by now.
        Child child(Child::kSleeping);
        ASSERT_GT(child.pid(), 0);
        ASSERT_NE(system.QueryProcessTimes(std::uint32_t(child.pid())).startTime, 0u);
        EXPECT_EQ(system.TerminateById(child.pid(), 0), ErrorCode(ESRCH));
        EXPECT_TRUE(child.StillRunning());
    }
}

TEST(LinuxLayerLive, TerminateRefusesIdsNoProcessCanHave) {
    LinuxSystemQueries system;
    // At or above the kernel's ceiling for pid_max; the start time is one no process has.
    EXPECT_EQ(system.TerminateById(4'194'304, 12345), ErrorCode(EINVAL));
    EXPECT_EQ(system.TerminateById(std::int64_t(1) << 40, 12345), ErrorCode(EINVAL));
}

TEST(LinuxLayerLive, AnInterruptHoldsThroughEverySnapshotOfTheRequest) {
    // A close that comes while the process list is read must also cut short
    // the thread list that the same request goes on to read.
    LinuxSystemQueries system;
    system.StartRequest();
    system.InterruptSnapshot();
    EXPECT_TRUE(system.ProcessSnapshot().empty());
    EXPECT_TRUE(system.ThreadSnapshot().empty());
    EXPECT_TRUE(system.ProcessSnapshot().empty());

    // The next request starts afresh.
    system.StartRequest();
    EXPECT_GT(system.ProcessSnapshot().size(), 1u);
    EXPECT_GT(system.ThreadSnapshot().size(), 1u);
}

TEST(LinuxLayerLive, ErrorTextsAreTrimmed) {
    LinuxSystemQueries system;
    for (const ErrorCode code : {ErrorCode(EPERM), ErrorCode(ESRCH), ErrorCode(EINVAL)}) {
        const std::string text = system.SystemErrorText(code);
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_NE(text.back(), '.') << text;
        EXPECT_GT(static_cast<unsigned char>(text.back()), 32u) << text;
    }
}

} // namespace
} // namespace velmora
