// The Linux layer keeps stat files open from one snapshot to the next and
// lists a process's task folder again only when its threads may have changed:
// what it lists must stay what a fresh read gives, through an exec, an id that
// passes to another process, and threads that start and end.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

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

TEST(LinuxLayerKeptFiles, ThreadsThatStartOrEndBetweenSnapshotsAreListedAsTheyAre) {
    LinuxSystemQueries system;
    const std::set<std::uint32_t> before = OwnThreads(system);
    ASSERT_TRUE(before.count(std::uint32_t(::getpid())));

    auto first = std::make_unique<SleepingThread>();
    std::set<std::uint32_t> expected = before;
    expected.insert(first->id());
    EXPECT_EQ(OwnThreads(system), expected);
    EXPECT_EQ(OwnThreads(system), expected); // nothing changed in between

    // As many started as ended: the count alone does not show the change.
    SleepingThread second;
    first.reset();
    expected = before;
    expected.insert(second.id());
    EXPECT_EQ(OwnThreads(system), expected);

    second.End();
    EXPECT_EQ(OwnThreads(system), before);
}

} // namespace
} // namespace velmora
