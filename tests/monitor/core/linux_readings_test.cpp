// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// What the Linux layer reads besides each process: the machine's own
// processor totals, and the moment each reading was taken.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "child.h"
#include "processrefresh.h"
#include "snapshot.h"
#include "systemqueries_linux.h"
#include "systemtimes.h"

namespace velmora {
namespace {

using testing::Child;
using testing::Eventually;

constexpr std::int64_t kTick = 100'000; // 100-ns units in a tick at 100 a second

TEST(SystemTimes, TheCpuLineSumsItsWorkAndLeavesOutWaiting) {
    const struct {
        const char* what;
        std::string text;
        std::optional<std::pair<std::int64_t, std::int64_t>> kernelAndUser; // in ticks
    } cases[] = {
        {"every field",
         "cpu  100 20 300 9000 50 4 6 70 10 2\ncpu0 1 2 3 4 5 6 7 8 9 10\n",
         {{310, 120}}},
        {"an older kernel's seven fields", "cpu 1 2 3 4 5 6 7\n", {{16, 3}}},
        {"too few fields", "cpu 1 2 3 4 5 6\n", std::nullopt},
        {"one processor's line only", "cpu0 1 2 3 4 5 6 7 8\n", std::nullopt},
        {"no number", "cpu 1 2 x 4 5 6 7\n", std::nullopt},
        {"a number glued to text", "cpu 1 2 3z 4 5 6 7\n", std::nullopt},
        {"a count past 64 bits", "cpu 1 2 99999999999999999999 4 5 6 7\n", std::nullopt},
        {"a sum past the signed range", "cpu 1 2 9223372036854775807 4 5 9223372036854775807 7\n",
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<SystemTimes> times = ParseSystemTimes(c.text, 100);
        ASSERT_EQ(times.has_value(), c.kernelAndUser.has_value());
        if (!times)
            continue;
        EXPECT_TRUE(times->known);
        EXPECT_EQ(times->kernel, c.kernelAndUser->first * kTick);
        EXPECT_EQ(times->user, c.kernelAndUser->second * kTick);
    }
}

TEST(SystemTimes, TheMachinesTotalsCountABusyChild) {
    LinuxSystemQueries system;
    const SystemTimes before = system.QuerySystemTimes();
    ASSERT_TRUE(before.known);
    Child busy(Child::kBusy);
    ASSERT_GT(busy.pid(), 0);
    // The child spins in user mode: a tenth of a second of its work shows in
    // the machine's user time, whoever else runs.
    EXPECT_TRUE(
        Eventually([&] { return system.QuerySystemTimes().user - before.user >= 1'000'000; }));
    const SystemTimes after = system.QuerySystemTimes();
    EXPECT_GE(after.kernel, before.kernel);
    EXPECT_GT(after.readAtMs, before.readAtMs);
}

// Keeps one processor busy with processes that each spin for 100 ms and end:
// none of them lives through two refreshes a second apart.
pid_t StartShortLivedWork() {
    const pid_t driver = ::fork();
    if (driver != 0)
        return driver;
    for (;;) {
        const pid_t worker = ::fork();
        if (worker == 0) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (std::chrono::steady_clock::now() < end) {
            }
            ::_exit(0);
        }
        ::waitpid(worker, nullptr, 0);
    }
}

TEST(SystemTimes, ShortLivedWorkCountsInTheMachinesFigures) {
    Child driver(StartShortLivedWork());
    ASSERT_GT(driver.pid(), 0);
    LinuxSystemQueries system;
    ProcessSampler sampler;
    std::vector<ListRow> rows;
    sampler.Refresh(system, rows);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    rows.clear();
    sampler.Refresh(system, rows);
    // At least the one processor the workers kept busy, whatever else runs.
    EXPECT_LE(sampler.IdlePercent, 30)
        << "busy: " << 100 - sampler.IdlePercent << " % of one processor";
}

TEST(ReadMoments, EveryReadingCarriesTheMomentItWasTaken) {
    LinuxSystemQueries system;
    Child busy(Child::kBusy);
    ASSERT_GT(busy.pid(), 0);
    const std::int64_t start = system.NowMs();
    const ProcessReadings processes = ReadProcesses(system);
    const ThreadReadings threads = ReadThreads(system);
    const std::int64_t end = system.NowMs();

    auto inOrder = [&](const auto& rows, const char* what) {
        std::int64_t last = start;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].id == 0)
                continue; // the idle pseudo-process is read from nowhere
            SCOPED_TRACE(std::string(what) + " " + std::to_string(rows[i].id));
            EXPECT_GE(rows[i].times.readAtMs, last);
            EXPECT_LE(rows[i].times.readAtMs, end);
            last = rows[i].times.readAtMs;
        }
    };
    inOrder(processes.rows, "process");
    inOrder(threads.rows, "thread");
    EXPECT_TRUE(processes.system.known);
    EXPECT_GE(processes.system.readAtMs, processes.rows.back().times.readAtMs);
}

} // namespace
} // namespace velmora
