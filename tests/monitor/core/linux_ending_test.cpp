// Ending a process through the Linux layer reaches the process the list
// showed, through the /proc it was read from, and nothing else: not a process
// that took its id over however soon, not a process of another pid namespace
// that happens to carry the same number.

#include <cerrno>
#include <chrono>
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
using testing::Eventually;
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

// What a run in a child process of the test found.
struct ChildRun {
    enum Outcome { kNotRun, kSkipped, kRan } outcome = kNotRun;
    ErrorCode code = 0;
    bool newcomerLives = false;
};

// Runs `run` in a child process whose limit of open files, soft and hard, is
// `files` (0: as it is). Under 64 the layer keeps no stat file between
// refreshes, and only holds the folder of a row that started within the tick
// of its listing; under 32 it holds nothing of a row at all.
template <typename Run> ChildRun InChildWithFileLimit(rlim_t files, Run run) {
    return RunInChild<ChildRun>([&] {
        const rlimit limit{files, files};
        return files == 0 || ::setrlimit(RLIMIT_NOFILE, &limit) == 0 ? run() : ChildRun{};
    });
}

constexpr rlim_t kFolderHeld = 64, kNothingHeld = 32;

// A process is listed, ends, and a newcomer takes its id, started within the
// same clock tick as the process shown or in a later one; then the process
// shown is ended, under a limit of `files` open files.
ChildRun EndAfterTheIdWasTakenOver(rlim_t files, bool sameTick) {
    return InChildWithFileLimit(files, [&] {
        ChildRun outcome;
        LinuxSystemQueries system;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto shown = std::make_unique<Child>(Child::kSleeping);
            const pid_t id = shown->pid();
            // Three ticks of 10 ms: started before the tick of its listing.
            if (!sameTick) ::usleep(30'000);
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
            if ((StartTimeOf(taken) == startTime) != sameTick) continue; // not the tick meant: again
            outcome.code = system.TerminateById(id, startTime);
            // A signal sent is not yet a process ended: given a moment to end.
            outcome.newcomerLives =
                !Eventually([&] { return !newcomer.StillRunning(); }, std::chrono::milliseconds(50));
            outcome.outcome = ChildRun::kRan;
            return outcome;
        }
        outcome.outcome = ChildRun::kSkipped;
        return outcome;
    });
}

TEST(LinuxLayerEnding, ANewcomerAtTheIdShownIsOutOfReach) {
    // Start times count clock ticks: a process that takes over an id within
    // the tick its last holder started in looks the same by id and start
    // time. Such a holder started within the tick of its listing, so what
    // tells them apart is what the layer held of it since, or failing that,
    // nothing: refused until the next snapshot. A newcomer of a later tick
    // shows another start time at the click.
    const struct {
        const char* what;
        rlim_t files;
        bool sameTick;
        ErrorCode expected;
    } cases[] = {
        {"same tick, stat file kept", 0, true, ESRCH},
        {"same tick, folder held", kFolderHeld, true, ESRCH},
        {"same tick, nothing held", kNothingHeld, true, EAGAIN},
        {"later tick, nothing held", kNothingHeld, false, ESRCH},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildRun run = EndAfterTheIdWasTakenOver(c.files, c.sameTick);
        ASSERT_NE(run.outcome, ChildRun::kNotRun) << "the child could not run the case";
        if (run.outcome == ChildRun::kSkipped) {
            skipped += std::string(skipped.empty() ? "" : "; ") + c.what;
            continue;
        }
        EXPECT_TRUE(run.newcomerLives) << "the newcomer at the shown process's id was ended";
        EXPECT_EQ(run.code, c.expected);
    }
    if (!skipped.empty()) GTEST_SKIP() << "no newcomer in the tick meant, or ids cannot be chosen: " << skipped;
}

TEST(LinuxLayerEnding, WithNoFileKeptTheProcessShownIsEnded) {
    // Opened at the click, through the same /proc: the process shown, whether
    // it started in the tick of the listing or long before it. One of the
    // listing's own tick is told apart by its folder, held until the next
    // snapshot; where nothing could be held, that snapshot makes it sure.
    for (const rlim_t files : {kFolderHeld, kNothingHeld}) {
        SCOPED_TRACE(files);
        const ChildRun run = InChildWithFileLimit(files, [] {
            ChildRun outcome;
            LinuxSystemQueries system;
            Child early(Child::kSleeping);
            ::usleep(30'000); // three ticks of 10 ms: started before the listing's tick
            const std::uint64_t earlyStart = ListedStartTime(system, std::uint32_t(early.pid()));
            Child late(Child::kSleeping);
            const std::uint64_t lateStart = ListedStartTime(system, std::uint32_t(late.pid()));
            if (earlyStart == 0 || lateStart == 0) return outcome;
            const ErrorCode endEarly = system.TerminateById(early.pid(), earlyStart);
            ErrorCode endLate = system.TerminateById(late.pid(), lateStart);
            if (endLate == EAGAIN) {
                ::usleep(10'000); // a tick later, the next snapshot's clock read makes it sure
                ListedStartTime(system, std::uint32_t(late.pid()));
                endLate = system.TerminateById(late.pid(), lateStart);
            }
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
