// Ending a process through the Linux layer reaches the process the list
// showed, through the /proc it was read from, and nothing else: not a process
// that took its id over however soon, not a process of another pid namespace
// that happens to carry the same number.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child.h"
#include "systemqueries_linux.h"

namespace velmora {
namespace {

using testing::Child;
using testing::RunInChild;
using testing::SpawnWithId;

std::uint64_t StartTimeOf(pid_t pid) {
    std::string line;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::size_t at = close + 2; // the state, field 3
    for (int field = 3; field < 22; ++field) {
        at = line.find(' ', at);
        if (at == std::string::npos) return 0;
        ++at;
    }
    return std::stoull(line.substr(at));
}

// The start time the layer lists for `id`, 0 when it does not list it.
std::uint64_t ListedStartTime(LinuxSystemQueries& system, std::uint32_t id) {
    std::uint64_t startTime = 0;
    for (const ProcessEntry& entry : system.ProcessSnapshot()) {
        const CpuTimes times = system.QueryProcessTimes(entry.id);
        if (entry.id == id) startTime = times.startTime;
    }
    return startTime;
}

bool ChoosingIdsRefused(int error) { return error == EPERM || error == ENOSYS || error == EINVAL; }

TEST(LinuxLayerEnding, AnIdTakenOverWithinTheSameClockTickIsOutOfReach) {
    // Start times count clock ticks: a process that takes over an id within
    // the tick its last holder started in looks the same by id and start time.
    LinuxSystemQueries system;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto shown = std::make_unique<Child>(Child::kSleeping);
        const pid_t id = shown->pid();
        const std::uint64_t startTime = ListedStartTime(system, std::uint32_t(id));
        ASSERT_NE(startTime, 0u);
        shown->EndAndReap();
        const pid_t taken = SpawnWithId(id, 0);
        if (taken < 0 && ChoosingIdsRefused(errno)) GTEST_SKIP() << "the test cannot choose process ids";
        if (taken < 0) continue; // another process was quicker
        Child newcomer(taken);
        if (StartTimeOf(taken) != startTime) continue; // a tick later: try again

        EXPECT_EQ(system.TerminateById(id, startTime), ErrorCode(ESRCH));
        EXPECT_TRUE(newcomer.StillRunning());
        return;
    }
    GTEST_SKIP() << "no newcomer started within the tick of the process it replaced";
}

// What a run in a child process of the test found.
struct ChildRun {
    enum Outcome { kNotRun, kSkipped, kRan } outcome = kNotRun;
    ErrorCode code = 0;
    bool newcomerLives = false;
};

// Runs `run` in a child process whose limit of open files, soft and hard, is
// `files`: the layer it starts there can keep no file open between refreshes.
template <typename Run> ChildRun InChildWithFileLimit(rlim_t files, Run run) {
    return RunInChild<ChildRun>([&] {
        const rlimit limit{files, files};
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? run() : ChildRun{};
    });
}

TEST(LinuxLayerEnding, WithNoFileKeptAnIdTakenOverWithinTheSameClockTickIsOutOfReach) {
    // Started with a limit of 64 files, the layer keeps no stat file and no
    // folder for a row: the newcomer must still be out of reach. It is shown
    // when it started in the same clock tick as the process it replaced,
    // which then started within the tick of the listing that showed it.
    const ChildRun run = InChildWithFileLimit(64, [] {
        ChildRun outcome;
        LinuxSystemQueries system;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto shown = std::make_unique<Child>(Child::kSleeping);
            const pid_t id = shown->pid();
            const std::uint64_t startTime = ListedStartTime(system, std::uint32_t(id));
            if (startTime == 0) return outcome;
            shown->EndAndReap();
            const pid_t taken = SpawnWithId(id, 0);
            if (taken < 0 && ChoosingIdsRefused(errno)) {
                outcome.outcome = ChildRun::kSkipped;
                return outcome;
            }
            if (taken < 0) continue; // another process was quicker
            Child newcomer(taken);
            if (StartTimeOf(taken) != startTime) continue; // a tick later: try again
            outcome.code = system.TerminateById(id, startTime);
            outcome.newcomerLives = newcomer.StillRunning();
            outcome.outcome = ChildRun::kRan;
            return outcome;
        }
        outcome.outcome = ChildRun::kSkipped;
        return outcome;
    });
    ASSERT_NE(run.outcome, ChildRun::kNotRun) << "the child could not run the case";
    if (run.outcome == ChildRun::kSkipped) GTEST_SKIP() << "no newcomer within the tick, or ids cannot be chosen";
    EXPECT_TRUE(run.newcomerLives) << "the newcomer at the shown process's id was ended";
    // Refused as gone, or as not to be told apart at the moment.
    EXPECT_TRUE(run.code == ErrorCode(ESRCH) || run.code == ErrorCode(EAGAIN)) << run.code;
}

TEST(LinuxLayerEnding, WithNoFileKeptTheProcessShownIsEnded) {
    // Opened at the click, through the same /proc: the process shown, whether
    // it started in the tick of the listing or long before it.
    const ChildRun run = InChildWithFileLimit(64, [] {
        ChildRun outcome;
        LinuxSystemQueries system;
        Child early(Child::kSleeping);
        ::usleep(30'000); // three ticks of 10 ms: started before the listing's tick
        const std::uint64_t earlyStart = ListedStartTime(system, std::uint32_t(early.pid()));
        Child late(Child::kSleeping);
        const std::uint64_t lateStart = ListedStartTime(system, std::uint32_t(late.pid()));
        if (earlyStart == 0 || lateStart == 0) return outcome;
        const ErrorCode endEarly = system.TerminateById(early.pid(), earlyStart);
        const ErrorCode endLate = system.TerminateById(late.pid(), lateStart);
        // A refused end leaves its child running: the check fails, not hangs.
        const bool bothEnded = endEarly == 0 && endLate == 0;
        if (!bothEnded) early.EndAndReap(), late.EndAndReap();
        const int earlyStatus = bothEnded ? early.Reap() : 0, lateStatus = bothEnded ? late.Reap() : 0;
        outcome.outcome = ChildRun::kRan;
        outcome.code = endEarly != 0 ? endEarly : endLate;
        outcome.newcomerLives = !(WIFSIGNALED(earlyStatus) && WIFSIGNALED(lateStatus));
        return outcome;
    });
    ASSERT_EQ(run.outcome, ChildRun::kRan);
    EXPECT_EQ(run.code, 0u);
    EXPECT_FALSE(run.newcomerLives) << "a process shown was not ended";
}

// Result of the run inside another pid namespace.
struct InnerRun {
    ErrorCode code = 0;
    bool innerLives = false;
    bool ran = false;
};

// In a new pid namespace that still sees the host's /proc: a process of
// ours is given `hostId`, the number of a host process, and the layer is
// asked to end the host process it lists under that number.
InnerRun EndFromAnotherNamespace(pid_t hostId) {
    return RunInChild<InnerRun>([&] {
        if (::unshare(CLONE_NEWPID) != 0) return InnerRun{};
        // The new namespace's first process.
        return RunInChild<InnerRun>([&] {
            Child inner(SpawnWithId(hostId, 0));
            if (inner.pid() != hostId) return InnerRun{};
            LinuxSystemQueries system; // the host's /proc, as mounted
            InnerRun run;
            run.code = system.TerminateById(hostId, ListedStartTime(system, std::uint32_t(hostId)));
            run.innerLives = inner.StillRunning();
            run.ran = true;
            return run;
        });
    });
}

TEST(LinuxLayerEnding, AProcessOfAnotherPidNamespaceIsRefusedNotTakenForOurs) {
    Child host(Child::kSleeping);
    const InnerRun run = EndFromAnotherNamespace(host.pid());
    if (!run.ran) GTEST_SKIP() << "no pid namespace with chosen ids here";
    EXPECT_EQ(run.code, ErrorCode(EINVAL));
    EXPECT_TRUE(run.innerLives) << "the namespace's own process with that number was ended";
    EXPECT_TRUE(host.StillRunning());
}

} // namespace
} // namespace velmora
