// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Ending a process through the Linux layer reaches the process the list
// showed, through the /proc it was read from, and nothing else: not a process
// that took its id over however soon, not a process of another pid namespace
// that happens to carry the same number.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "systemqueries_linux.h"

namespace velmora {
namespace {

using testing::BecomeNobody;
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

// What a layer made of ends asked for while its process had no descriptor
// left to open a file with.
struct ShortageRun {
    bool ran = false;
    ErrorCode atClick = 0; // the files ran out between the listing and the click
    bool shownLives = false;
    std::uint64_t listedShort = 0; // the start time listed while they had run out
    ErrorCode atShortRow = 0;      // the click on the row listed then
    ErrorCode afterRoom = 0;       // the click once a snapshot could read it again
};

// Takes every descriptor left under the limit; they go with the object.
class EveryDescriptorTaken {
public:
    EveryDescriptorTaken() {
        for (int fd; (fd = ::dup(0)) >= 0;) taken_.push_back(fd);
        full_ = errno == EMFILE;
    }
    ~EveryDescriptorTaken() {
        for (const int fd : taken_) ::close(fd);
    }
    EveryDescriptorTaken(const EveryDescriptorTaken&) = delete;
    EveryDescriptorTaken& operator=(const EveryDescriptorTaken&) = delete;
    bool full() const { return full_; }

private:
    std::vector<int> taken_;
    bool full_ = false;
};

TEST(LinuxLayerEnding, AShortageOfFilesIsReportedAsItselfAndEndsNothing) {
    const ShortageRun run = RunInChild<ShortageRun>([] {
        ShortageRun outcome;
        const rlimit limit{kNothingHeld, kNothingHeld};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return outcome;
        LinuxSystemQueries system;
        Child shown(Child::kSleeping);
        ::usleep(30'000); // started before the listing's tick: told apart by its start time
        const std::uint64_t startTime = ListedStartTime(system, std::uint32_t(shown.pid()));
        Child listedShort(Child::kSleeping);
        {
            EveryDescriptorTaken taken;
            if (startTime == 0 || !taken.full()) return outcome;
            outcome.atClick = system.TerminateById(shown.pid(), startTime);
            outcome.shownLives =
                !Eventually([&] { return !shown.StillRunning(); }, std::chrono::milliseconds(50));
            outcome.listedShort = ListedStartTime(system, std::uint32_t(listedShort.pid()));
            outcome.atShortRow = system.TerminateById(listedShort.pid(), outcome.listedShort);
        }
        ::usleep(30'000);
        const std::uint64_t readAgain = ListedStartTime(system, std::uint32_t(listedShort.pid()));
        outcome.afterRoom = system.TerminateById(listedShort.pid(), readAgain);
        if (outcome.afterRoom == 0) listedShort.Reap();
        outcome.ran = true;
        return outcome;
    });
    ASSERT_TRUE(run.ran) << "the child could not take every descriptor";
    EXPECT_EQ(run.atClick, ErrorCode(EMFILE));
    EXPECT_TRUE(run.shownLives);
    EXPECT_EQ(run.listedShort, 0u) << "read without a descriptor";
    EXPECT_EQ(run.atShortRow, ErrorCode(EMFILE));
    EXPECT_EQ(run.afterRoom, 0u) << "still refused once it could be read";
}

// What an ordinary user's layer made of another user's process, and then
// of the click on its row.
struct HiddenRowRun {
    bool ran = false;
    bool listed = false;
    std::uint64_t startTime = 0; // as listed
    ErrorCode code = 0;
};

// Mounts a proc of its own at `mountPoint` with hidepid=1, in a mount
// namespace of the caller's own: every file of another user's process is
// refused there, its folder still listed.
bool MountProcWithHiddenPids(const std::string& mountPoint) {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("proc", mountPoint.c_str(), "proc", 0, "hidepid=1") == 0;
}

TEST(LinuxLayerEnding, ARowWhoseIdentityCouldNotBeReadIsNotEndedByItsIdAlone) {
    // An ordinary user's layer lists root's process with no name, times or
    // start time. By the click its id may be held by one of the user's own
    // processes, which the user may end: that one must live on, and the end
    // is refused with what kept the row unread.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a proc and handing out an id need root";
    std::string mountPoint = (std::filesystem::temp_directory_path() / "velmora-hidepid-XXXXXX").string();
    ASSERT_NE(::mkdtemp(mountPoint.data()), nullptr);
    ::chmod(mountPoint.c_str(), 0755);
    auto hidden = std::make_unique<Child>(Child::kSleeping);
    const pid_t id = hidden->pid();
    int report[2], go[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        ::close(report[0]), ::close(go[1]);
        HiddenRowRun run;
        if (MountProcWithHiddenPids(mountPoint) && BecomeNobody()) {
            LinuxSystemQueries system(mountPoint);
            for (const ProcessEntry& entry : system.ProcessSnapshot()) {
                const CpuTimes times = system.QueryProcessTimes(entry.id);
                if (entry.id == std::uint32_t(id)) run.listed = true, run.startTime = times.startTime;
            }
            run.ran = true;
            (void)!::write(report[1], &run, sizeof run);
            char byte;
            if (::read(go[0], &byte, 1) == 1) run.code = system.TerminateById(id, run.startTime);
        }
        (void)!::write(report[1], &run, sizeof run);
        ::_exit(0);
    }
    ::close(report[1]), ::close(go[0]);
    HiddenRowRun run;
    const bool reported = ::read(report[0], &run, sizeof run) == sizeof run;
    std::unique_ptr<Child> newcomer;
    if (reported && run.ran) {
        hidden->EndAndReap();
        newcomer = std::make_unique<Child>(SpawnWithId(id, 0, true));
    }
    const bool ready = newcomer && newcomer->pid() == id && Eventually([&] {
        struct stat status{};
        return ::stat(("/proc/" + std::to_string(id)).c_str(), &status) == 0 && status.st_uid == testing::kNobody;
    });
    if (ready) (void)!::write(go[1], "x", 1);
    ::close(go[1]);
    const bool clicked = ::read(report[0], &run, sizeof run) == sizeof run;
    ::close(report[0]);
    ::waitpid(reader, nullptr, 0);
    ::rmdir(mountPoint.c_str());

    ASSERT_TRUE(reported && run.ran) << "no proc of our own with hidepid=1 as an ordinary user";
    EXPECT_TRUE(run.listed);
    EXPECT_EQ(run.startTime, 0u) << "root's process read though hidden";
    if (!ready) GTEST_SKIP() << "the id was taken by another process first, or ids cannot be chosen";
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(!Eventually([&] { return !newcomer->StillRunning(); }, std::chrono::milliseconds(50)))
        << "the user's own process at the row's id was ended";
    EXPECT_EQ(run.code, ErrorCode(EPERM));
}

// The kernel's pid_max now; 0 when it cannot be read.
long PidMax() {
    long value = 0;
    std::ifstream("/proc/sys/kernel/pid_max") >> value;
    return value;
}

// Lowers the kernel's pid_max to `lowered` until Restore() or the object
// goes, whatever the test found meanwhile; a value someone else wrote in
// between is left as it is.
class PidMaxLowered {
public:
    explicit PidMaxLowered(long lowered) : old_(PidMax()), lowered_(lowered) {
        if (old_ > lowered) ok_ = bool(std::ofstream("/proc/sys/kernel/pid_max") << lowered << std::flush);
    }
    ~PidMaxLowered() { Restore(); }
    PidMaxLowered(const PidMaxLowered&) = delete;
    PidMaxLowered& operator=(const PidMaxLowered&) = delete;
    bool ok() const { return ok_; }
    void Restore() {
        if (ok_ && PidMax() == lowered_) std::ofstream("/proc/sys/kernel/pid_max") << old_ << std::flush;
        ok_ = false;
    }

private:
    long old_, lowered_;
    bool ok_ = false;
};

TEST(LinuxLayerEnding, AProcessAboveALoweredPidMaxIsEnded) {
    // An administrator may lower pid_max while processes hold higher ids:
    // the kernel hands out no more such ids, and those it handed out live on.
    // The child takes one of the last ids, so the lowered bound withholds
    // hardly any from the rest of the machine.
    const long pidMax = PidMax();
    std::unique_ptr<Child> child;
    for (pid_t id = pid_t(pidMax) - 1; !child && id > pidMax - 50; --id) {
        const pid_t taken = SpawnWithId(id, 0);
        if (taken < 0 && ChoosingIdsRefused(errno)) GTEST_SKIP() << "the test cannot choose process ids";
        if (taken > 0) child = std::make_unique<Child>(taken);
    }
    ASSERT_TRUE(child) << "every one of the last ids is taken";
    LinuxSystemQueries system;
    const std::uint64_t startTime = ListedStartTime(system, std::uint32_t(child->pid()));
    ASSERT_NE(startTime, 0u);
    PidMaxLowered lowered(child->pid()); // the child's id is at the bound now
    if (!lowered.ok()) GTEST_SKIP() << "pid_max cannot be lowered here";
    const ErrorCode code = system.TerminateById(child->pid(), startTime);
    lowered.Restore();

    EXPECT_EQ(code, 0u);
    if (code != 0) return; // refused: the child is ended with its object, not waited for
    const int status = child->Reap();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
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
