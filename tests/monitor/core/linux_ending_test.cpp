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
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "child.h"
#include "systemqueries_linux.h"

namespace velmora {
namespace {

using testing::Child;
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
    int result[2];
    if (::pipe(result) != 0) return {};
    const pid_t outer = ::fork();
    if (outer == 0) {
        ::close(result[0]);
        if (::unshare(CLONE_NEWPID) != 0) ::_exit(1);
        const pid_t init = ::fork(); // the new namespace's first process
        if (init == 0) {
            Child inner(SpawnWithId(hostId, 0));
            if (inner.pid() != hostId) ::_exit(1);
            LinuxSystemQueries system; // the host's /proc, as mounted
            InnerRun run;
            run.code = system.TerminateById(hostId, ListedStartTime(system, std::uint32_t(hostId)));
            run.innerLives = inner.StillRunning();
            run.ran = true;
            (void)!::write(result[1], &run, sizeof run);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(init, &status, 0);
        ::_exit(0);
    }
    ::close(result[1]);
    InnerRun run;
    if (::read(result[0], &run, sizeof run) != sizeof run) run = {};
    ::close(result[0]);
    ::waitpid(outer, nullptr, 0);
    return run;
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
