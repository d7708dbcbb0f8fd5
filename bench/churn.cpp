// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The benchmark's long run: hands out a given count of process ids to
// short-lived processes, as a busy build machine does, as fast as the machine
// lets it, with a given number of them alive at any time.
//
//   churn IDS [--workers W] [--alive N] [--life-ms L]
//
// W worker processes (2 unless told) start processes that each live L ms
// (800 unless told) and end, keeping N of them alive between them (4000
// unless told), so about N / L of them start a second: every process lives
// long enough to be listed by a monitor that refreshes more often than that. Each process shares its worker's
// address space (clone with CLONE_VM), so a start costs no copy of page tables
// and the workers reach a high rate.
//
// Prints "started N" about twice a second and "done N SECONDS" at the end;
// stops early, ending everything it started, when standard input closes or a
// SIGTERM, SIGINT or SIGHUP comes.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Room for the first call through the dynamic linker's lazy binding, whose
// resolver saves the vector registers on the stack: about 2.7 KiB where the
// processor has AVX-512. Only the pages touched become resident.
constexpr std::size_t kStack = 16 * 1024;

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

// Runs in a short-lived process sharing its worker's memory: it calls nothing
// that writes shared state, and with every signal blocked none of the
// worker's handlers can run on its small stack.
int ShortLife(void* argument) {
    sigset_t all;
    ::sigfillset(&all);
    ::syscall(SYS_rt_sigprocmask, SIG_BLOCK, &all, nullptr, sizeof(unsigned long));
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL);
    const long ms = reinterpret_cast<long>(argument);
    const timespec life{time_t(ms / 1000), (ms % 1000) * 1'000'000};
    ::syscall(SYS_nanosleep, &life, nullptr);
    ::syscall(SYS_exit, 0);
    return 0;
}

// A worker: starts `quota` processes, at most `alive` at a time, each on a
// stack slot of its own that is free again once the process is reaped.
[[noreturn]] void Work(long quota, int alive, long lifeMs, std::atomic<long>* started) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    char* stacks =
        static_cast<char*>(::mmap(nullptr, std::size_t(alive) * kStack, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (stacks == MAP_FAILED)
        ::_exit(1);
    std::vector<pid_t> inSlot(std::size_t(alive), 0);
    std::vector<int> freeSlots;
    for (int slot = alive - 1; slot >= 0; --slot)
        freeSlots.push_back(slot);
    long running = 0;
    for (long count = 0; count < quota || running > 0;) {
        while (count < quota && !freeSlots.empty()) {
            const int slot = freeSlots.back();
            // The first ones end spread over a life, so that the starts that
            // replace them are spread over it too.
            const long ms = count < alive ? lifeMs * (count + 1) / alive : lifeMs;
            const pid_t child = ::clone(ShortLife, stacks + (std::size_t(slot) + 1) * kStack,
                                        CLONE_VM | SIGCHLD, reinterpret_cast<void*>(ms));
            if (child < 0)
                break; // out of processes for now: wait for one to end
            freeSlots.pop_back();
            inSlot[std::size_t(slot)] = child;
            ++running, ++count;
            started->fetch_add(1, std::memory_order_relaxed);
        }
        int status;
        const pid_t ended = ::waitpid(-1, &status, 0);
        if (ended < 0) {
            if (errno == EINTR)
                continue;
            ::_exit(running == 0 ? 0 : 1);
        }
        const auto slot = std::find(inSlot.begin(), inSlot.end(), ended);
        if (slot != inSlot.end()) {
            *slot = 0;
            freeSlots.push_back(int(slot - inSlot.begin()));
            --running;
        }
    }
    ::_exit(0);
}

double SecondsSince(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    long ids = 0;
    int workers = 2, alive = 4000;
    long lifeMs = 800;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--workers" && i + 1 < argc)
            workers = std::atoi(argv[++i]);
        else if (arg == "--alive" && i + 1 < argc)
            alive = std::atoi(argv[++i]);
        else if (arg == "--life-ms" && i + 1 < argc)
            lifeMs = std::atol(argv[++i]);
        else if (ids == 0 && std::atol(arg.c_str()) > 0)
            ids = std::atol(arg.c_str());
        else
            ids = -1;
    }
    if (ids <= 0 || workers < 1 || alive < workers || lifeMs < 1) {
        std::fprintf(stderr, "usage: %s IDS [--workers W] [--alive N] [--life-ms L]\n", argv[0]);
        return 2;
    }

    struct sigaction action {};
    action.sa_handler = RequestStop;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);

    // The workers' counts, shared with them.
    auto* started = static_cast<std::atomic<long>*>(
        ::mmap(nullptr, sizeof(std::atomic<long>) * std::size_t(workers), PROT_READ | PROT_WRITE,
               MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    if (started == MAP_FAILED)
        return 1;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    std::vector<pid_t> children;
    for (int w = 0; w < workers; ++w) {
        new (&started[w]) std::atomic<long>(0);
        const long quota = ids / workers + (w < ids % workers ? 1 : 0);
        const int share = alive / workers + (w < alive % workers ? 1 : 0);
        const pid_t child = ::fork();
        if (child == 0)
            Work(quota, share, lifeMs, &started[w]);
        if (child > 0)
            children.push_back(child);
    }

    auto total = [&] {
        long sum = 0;
        for (int w = 0; w < workers; ++w)
            sum += started[w].load(std::memory_order_relaxed);
        return sum;
    };
    bool failed = false;
    while (!children.empty() && !stopRequested) {
        pollfd input{0, POLLIN, 0};
        const int ready = ::poll(&input, 1, 500);
        if (ready > 0) {
            char byte;
            const ssize_t got = ::read(0, &byte, 1);
            if (got == 0 || (got < 0 && errno != EINTR))
                break; // standard input closed: the sign to end
        }
        int status;
        pid_t ended;
        while ((ended = ::waitpid(-1, &status, WNOHANG)) > 0) {
            // Reaped, its id is free for others: never signalled from here on.
            std::erase(children, ended);
            failed |= !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        }
        std::printf("started %ld\n", total());
        std::fflush(stdout);
    }
    // Ending a worker ends the processes it started (their parent-death signal).
    for (const pid_t child : children)
        ::kill(child, SIGKILL);
    for (const pid_t child : children)
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    std::printf("done %ld %.1f\n", total(), SecondsSince(start));
    return failed || total() < ids ? 1 : 0;
}
