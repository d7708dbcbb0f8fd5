// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Watches one thread of another process from outside, for how long it stays
// busy: every 0.5 ms, on an absolute schedule, reads the thread's schedstat
// file (its run time and its time waiting for a processor, in ns, and how many
// times it was switched in) and notes the moment. bench/rig_busy.py turns the
// samples into busy stretches.
//
//   busy_sampler PID [--interval-us N] [--seconds N]
//
// The thread is the process's main thread (the one whose id is PID). Runs
// until the time is up, a SIGTERM or SIGINT comes or the thread is gone (ended
// and reaped); then prints one line a sample,
//
//   T_NS RUN_NS WAIT_NS SWITCH_INS
//
// (T counted from the first sample), and last
//
//   samples N missed M sampler-cpu-ns C realtime R
//
// A slot of the schedule that passed while the sampler was late (woken a whole
// interval or more after its slot) is missed: skipped, not made up, so that the
// samples after it keep their schedule. C is the sampler's own processor time.
// R is 1 when it ran at the lowest real-time priority, which it asks for (as
// root): at an ordinary priority a busy machine makes it miss a third of its
// slots or more, as a woken task may wait for the running one's time slice;
// at real-time priority it preempts whatever runs, for the few microseconds a
// sample takes, and is late only when the kernel itself holds it up.

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void OnSignal(int) {
    stopRequested = 1;
}

struct Sample {
    std::int64_t atNs = 0;
    std::uint64_t runNs = 0;
    std::uint64_t waitNs = 0;
    std::uint64_t switchIns = 0;
};

std::int64_t Now(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// One number at `text`, then the space that ends it; null when there is none.
const char* Number(const char* text, const char* end, std::uint64_t& value) {
    const auto [next, error] = std::from_chars(text, end, value);
    return error == std::errc() && next != end && *next == ' ' ? next + 1 : nullptr;
}

// "RUN_NS WAIT_NS SWITCH_INS\n".
bool ParseSchedstat(const char* text, const char* end, Sample& sample) {
    text = Number(text, end, sample.runNs);
    text = text ? Number(text, end, sample.waitNs) : nullptr;
    return text && std::from_chars(text, end, sample.switchIns).ec == std::errc();
}

// One sample, timed at the middle of its read; false once the thread is gone.
bool Take(int fd, Sample& sample) {
    char buffer[128];
    const std::int64_t before = Now(CLOCK_MONOTONIC);
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
    const std::int64_t after = Now(CLOCK_MONOTONIC);
    sample.atNs = before + (after - before) / 2;
    return got > 0 && ParseSchedstat(buffer, buffer + got, sample);
}

void SleepUntil(std::int64_t ns) {
    const timespec until{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    while (!stopRequested &&
           ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

struct Run {
    std::vector<Sample> samples;
    long missed = 0;
};

Run SampleOnSchedule(int fd, std::int64_t intervalNs, double seconds) {
    Run run;
    run.samples.reserve(seconds > 0 ? std::size_t(seconds * 1e9 / intervalNs) + 16 : 1 << 16);
    std::int64_t slot = Now(CLOCK_MONOTONIC);
    const std::int64_t end = seconds > 0 ? slot + std::int64_t(seconds * 1e9) : INT64_MAX;
    Sample sample;
    while (!stopRequested && slot <= end && Take(fd, sample)) {
        run.samples.push_back(sample);
        slot += intervalNs;
        SleepUntil(slot);
        // Late by whole intervals: those slots are gone.
        const std::int64_t late = Now(CLOCK_MONOTONIC) - slot;
        if (late >= intervalNs) {
            run.missed += long(late / intervalNs);
            slot += late / intervalNs * intervalNs;
        }
    }
    return run;
}

// True when it got it; without it, it samples at an ordinary priority.
bool AskRealTime() {
    sched_param lowest{};
    lowest.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
    return ::sched_setscheduler(0, SCHED_FIFO, &lowest) == 0;
}

void Print(const Run& run, bool realTime) {
    const std::int64_t first = run.samples.empty() ? 0 : run.samples.front().atNs;
    for (const Sample& s : run.samples)
        std::printf("%lld %llu %llu %llu\n", static_cast<long long>(s.atNs - first),
                    static_cast<unsigned long long>(s.runNs),
                    static_cast<unsigned long long>(s.waitNs),
                    static_cast<unsigned long long>(s.switchIns));
    std::printf("samples %zu missed %ld sampler-cpu-ns %lld realtime %d\n", run.samples.size(),
                run.missed, static_cast<long long>(Now(CLOCK_PROCESS_CPUTIME_ID)), realTime);
}

} // namespace

int main(int argc, char* argv[]) {
    long pid = 0;
    long intervalUs = 500;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--interval-us" && i + 1 < argc)
            intervalUs = std::atol(argv[++i]);
        else if (arg == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (pid == 0 && !arg.empty() && arg[0] != '-')
            pid = std::atol(arg.c_str());
        else
            pid = -1;
    }
    if (pid <= 0 || intervalUs <= 0) {
        std::fprintf(stderr, "usage: %s PID [--interval-us N] [--seconds N]\n", argv[0]);
        return 2;
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    for (const int signal : {SIGTERM, SIGINT})
        ::sigaction(signal, &action, nullptr);
    // The default slack of 50 us would blur a 500 us schedule.
    ::prctl(PR_SET_TIMERSLACK, 1UL);

    const std::string path =
        "/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    const bool realTime = AskRealTime();
    Print(SampleOnSchedule(fd, intervalUs * 1000, seconds), realTime);
    return 0;
}
