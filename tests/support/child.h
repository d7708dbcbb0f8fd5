// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Child processes of a test, to watch and to end; whatever the test did with
// one, it is ended and reaped when its object goes.

#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace velmora::testing {

class Child {
public:
    enum Kind { kBusy, kSleeping, kExitsAtOnce };
    explicit Child(Kind kind) : pid_(::fork()) {
        if (pid_ == 0) {
            if (kind == kExitsAtOnce) ::_exit(0);
            volatile std::uint64_t spins = 0;
            if (kind == kBusy)
                for (;;) spins = spins + 1;
            for (;;) ::pause();
        }
    }
    // Adopts a child made some other way.
    explicit Child(pid_t pid) : pid_(pid) {}
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    std::string id() const { return std::to_string(pid_); }
    bool StillRunning() const { return !reaped_ && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
    // The wait status once it has ended; waits for the end.
    int Reap() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        reaped_ = true;
        return status;
    }
    void EndAndReap() {
        ::kill(pid_, SIGKILL);
        Reap();
    }

private:
    pid_t pid_;
    bool reaped_ = false;
};

// The user id of 'nobody', an ordinary user of no privileges.
inline constexpr uid_t kNobody = 65534;

// Drops every privilege of the calling process for good, to be the ordinary
// user 'nobody'; true when it runs as nobody, or already ran unprivileged.
// The process stays dumpable, as one that nobody started is: its own files
// in /proc stay readable to its user.
inline bool BecomeNobody() {
    if (::geteuid() != 0) return true;
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                         ::setresuid(kNobody, kNobody, kNobody) == 0;
    return dropped && ::prctl(PR_SET_DUMPABLE, 1) == 0;
}

// A child that takes the id `id`, burns about `busyMs` of processor time and
// then sleeps, as the ordinary user 'nobody' when `asNobody`. -1 with errno
// set when the system does not let us choose ids.
inline pid_t SpawnWithId(pid_t id, int busyMs, bool asNobody = false) {
    struct CloneArgs {
        std::uint64_t flags, pidfd, childTid, parentTid, exitSignal, stack, stackSize, tls, setTid,
            setTidSize, cgroup;
    } args{};
    pid_t wanted = id;
    args.exitSignal = SIGCHLD;
    args.setTid = reinterpret_cast<std::uintptr_t>(&wanted);
    args.setTidSize = 1;
    const long pid = ::syscall(SYS_clone3, &args, sizeof args);
    if (pid == 0) {
        if (asNobody && !BecomeNobody()) ::_exit(1);
        timespec start{}, now{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
        do
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        while ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000 < busyMs);
        for (;;) ::pause();
    }
    return pid_t(pid);
}

// Runs `run` in a child process and hands back what it returned (a plain
// struct, copied through a pipe), or a default one when the child could not
// start or ended without a word. The child ends without running the test's
// exit handlers.
template <typename Result, typename Run> Result RunInChild(Run run) {
    static_assert(std::is_trivially_copyable_v<Result>);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        const Result result = run();
        (void)!::write(pipeFds[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    Result result{};
    if (child < 0 || ::read(pipeFds[0], &result, sizeof result) != sizeof result) result = {};
    ::close(pipeFds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return result;
}

// Waits until `done` holds, giving up after about `limit` so that a fault
// fails the test instead of hanging it.
template <typename Done>
bool Eventually(Done done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto step = std::chrono::milliseconds(10);
    for (auto waited = std::chrono::milliseconds(0); waited < limit; waited += step) {
        if (done()) return true;
        std::this_thread::sleep_for(step);
    }
    return done();
}

} // namespace velmora::testing
