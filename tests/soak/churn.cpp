// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Churn for the soak test: starts and ends short-lived processes (each with a
// thread of its own) and short-lived threads of one long-lived process, at a
// steady rate, until the time is up or its parent is gone.
//
//   soak_churn SECONDS PROCESSES_PER_SECOND THREADS_PER_SECOND MAX_ALIVE
//
// At most MAX_ALIVE of its short-lived processes are alive at once, so that a
// count of /proc taken at any moment is off by at most that many.
// Prints "processes N threads M" (how many it started) when it ends.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> stop{false};

void* Nothing(void*) { return nullptr; }

// A short life: a thread that returns at once, then a few milliseconds of sleep
// so that some of these processes are caught alive and some vanish mid-read.
[[noreturn]] void ShortLife(unsigned seed) {
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, Nothing, nullptr) == 0) ::pthread_join(thread, nullptr);
    const timespec nap{0, long(seed % 10) * 1'000'000};
    ::nanosleep(&nap, nullptr);
    ::_exit(0);
}

// Calls `once` `perSecond` times a second, spread over 10 ms slices, until the
// end or a stop; returns how many times it did.
template <typename Once> long long AtRate(Clock::time_point end, int perSecond, Once once) {
    long long done = 0, started = 0;
    const auto start = Clock::now();
    while (!stop && Clock::now() < end) {
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const auto due = static_cast<long long>(seconds * perSecond);
        // Behind by more than a tenth of a second (a busy machine): drop the
        // backlog rather than burst.
        done += std::max(0LL, due - done - perSecond / 10);
        for (; done < due && !stop; ++done) once(started++);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return started;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s SECONDS PROCESSES_PER_SECOND THREADS_PER_SECOND MAX_ALIVE\n", argv[0]);
        return 2;
    }
    // Ends with the test that started it, however the test ends.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 1;
    std::signal(SIGTERM, [](int) { stop = true; });

    const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[1]));
    const int processesPerSecond = std::atoi(argv[2]);
    const int threadsPerSecond = std::atoi(argv[3]);
    const long long maxAlive = std::max(1, std::atoi(argv[4]));

    // Forks come from this thread only, before and apart from the thread churn,
    // which runs in a child of its own so that every fork here is of a
    // single-threaded process.
    int report[2];
    if (::pipe(report) != 0) return 1;
    const pid_t threadChurn = ::fork();
    if (threadChurn == 0) {
        ::close(report[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        const long long threads = AtRate(end, threadsPerSecond, [](long long) {
            std::thread([] {}).join();
        });
        if (::write(report[1], &threads, sizeof threads) != sizeof threads) ::_exit(1);
        ::_exit(0);
    }
    ::close(report[1]);

    long long inFlight = 0;
    const long long processes = AtRate(end, processesPerSecond, [&](long long n) {
        const pid_t child = ::fork();
        if (child == 0) ShortLife(unsigned(n * 2654435761u));
        if (child > 0) ++inFlight;
        // Reap whatever has ended, and wait for one when the next fork would
        // make one too many.
        for (pid_t ended; inFlight > 0 && (ended = ::waitpid(-1, nullptr, inFlight >= maxAlive ? 0 : WNOHANG)) > 0;)
            if (ended != threadChurn) --inFlight;
    });
    if (stop) ::kill(threadChurn, SIGTERM);
    long long threads = 0;
    if (::read(report[0], &threads, sizeof threads) != sizeof threads) threads = -1;
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
    std::printf("processes %lld threads %lld\n", processes, threads);
    return 0;
}
