// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// A scripted system layer: tests set the processes, threads, times and the
// clock it reports, and read what was asked of it.

#include <atomic>
#include <functional>
#include <map>
#include <utility>

#include "systemqueries.h"

namespace velmora::testing {

class FakeSystem final : public SystemQueries {
public:
    std::vector<ProcessEntry> processes{{0, "[System Process]"}};
    std::vector<ThreadEntry> threads{{0, 0}};
    std::map<std::uint32_t, CpuTimes> processTimes; // missing: a failed query (zeros)
    std::map<std::uint32_t, CpuTimes> threadTimes;
    std::int64_t now = 1'000'000; // the clock stands still until a test moves it
    // Moves the clock on at every query of times, as a walk over a real
    // system takes time: each reading carries the moment it was taken.
    std::int64_t msPerQuery = 0;
    // The machine's own totals; not known unless a test sets them.
    SystemTimes systemTimes;
    std::int64_t sleptMs = 0;
    bool advanceOnSleep = true;
    std::function<void()> onSleep; // runs during the start-up pause
    // Run at each query of a process's or thread's times, once the clock has
    // moved for it: a test can make times follow the clock.
    std::function<void(std::uint32_t id)> onProcessQuery;
    std::function<void(std::uint32_t id)> onThreadQuery;
    // Runs as a process snapshot starts, on the thread that takes it.
    std::function<void()> onProcessSnapshot;
    std::atomic<bool> interrupted{false};
    std::function<void()> onInterrupt; // from the thread that interrupts
    int processSnapshots = 0;
    int threadSnapshots = 0;

    std::vector<std::pair<std::int64_t, std::uint64_t>> terminated; // (id, start time)
    ErrorCode terminateResult = 0;

    // Adds a process with its times in 100-ns units.
    void AddProcess(std::uint32_t id, std::string name, std::int64_t kernel = 0, std::int64_t user = 0,
                    std::uint64_t startTime = 1) {
        processes.push_back({id, std::move(name)});
        processTimes[id] = {kernel, user, startTime};
    }

    std::vector<ProcessEntry> ProcessSnapshot() override {
        ++processSnapshots;
        if (onProcessSnapshot) onProcessSnapshot();
        return processes;
    }
    std::vector<ThreadEntry> ThreadSnapshot() override {
        ++threadSnapshots;
        return threads;
    }
    CpuTimes QueryProcessTimes(std::uint32_t id) override { return Read(processTimes, id, onProcessQuery); }
    CpuTimes QueryThreadTimes(std::uint32_t id, std::uint32_t) override {
        return Read(threadTimes, id, onThreadQuery);
    }
    SystemTimes QuerySystemTimes() override {
        SystemTimes times = systemTimes;
        times.readAtMs = now;
        return times;
    }
    ErrorCode TerminateById(std::int64_t id, std::uint64_t startTime) override {
        terminated.emplace_back(id, startTime);
        return terminateResult;
    }
    std::string SystemErrorText(ErrorCode code) override { return "error " + std::to_string(code); }
    std::int64_t NowMs() override { return now; }
    void InterruptSnapshot() override {
        interrupted = true;
        if (onInterrupt) onInterrupt();
    }
    void SleepMs(int ms) override {
        sleptMs += ms;
        if (advanceOnSleep) now += ms;
        if (onSleep) onSleep();
    }

private:
    CpuTimes Read(const std::map<std::uint32_t, CpuTimes>& table, std::uint32_t id,
                  const std::function<void(std::uint32_t)>& hook) {
        now += msPerQuery;
        if (hook) hook(id);
        const auto it = table.find(id);
        CpuTimes times = it == table.end() ? CpuTimes{} : it->second;
        times.readAtMs = now;
        return times;
    }
};

} // namespace velmora::testing
