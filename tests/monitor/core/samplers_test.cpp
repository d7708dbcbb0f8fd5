// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "checkedmath.h"
#include "cpuhistory.h"
#include "fakesystem.h"
#include "processrefresh.h"
#include "threadrefresh.h"
#include "timetext.h"

namespace velmora {
namespace {

using testing::FakeSystem;

// Ten million 100-ns units make a second; with the fake clock counted in ms, kSecond / 2 of added
// time over a 1000 ms step reads as a share of 50.
constexpr std::int64_t kSecond = 10'000'000; // in 100-ns units

// Column texts of a list as the window shows them.
enum Column { kPid = 0, kCpu = 1, kTime = 2 };
// Thread rows carry the owner's id in column 1, so their share and time sit one column later than
// in process rows.
enum ThreadColumn { kTid = 0, kOwner = 1, kThreadCpu = 2, kThreadTime = 3 };

// Fixture with three processes: init starts with 2 s of kernel and 3 s of user time, which its row
// shows as 00:00:05:000, while app and worker start at zero.
class ProcessSamplerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.AddProcess(4, "init", 2 * kSecond, 3 * kSecond);
        fake.AddProcess(100, "app");
        fake.AddProcess(20, "worker");
    }

    // One refresh into fresh rows.
    std::vector<ListRow> Refresh() {
        std::vector<ListRow> rows;
        // Keeps the totals of the latest refresh so tests can check count, sums and elapsed as
        // well as the rows.
        totals = sampler.Refresh(fake, rows);
        return rows;
    }

    static std::vector<std::string> CpuColumn(const std::vector<ListRow>& rows) {
        std::vector<std::string> texts;
        for (const ListRow& row : rows) texts.push_back(row.sub[kCpu]);
        return texts;
    }

    FakeSystem fake;
    ProcessSampler sampler;
    ProcessTotals totals;
};

// With no earlier sample every process row shows 00 and the idle row 100; the count of 4 includes
// the idle pseudo-process row, which comes first.
TEST_F(ProcessSamplerTest, FirstRefreshShowsEveryProcessWithoutAFigure) {
    const std::vector<ListRow> rows = Refresh();
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        const char* name;
        const char* pid;
        const char* time;
    } expected[] = {{"[System Process]", "0", "00:00:00:000"},
                    {"init", "4", "00:00:05:000"},
                    {"app", "100", "00:00:00:000"},
                    {"worker", "20", "00:00:00:000"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].caption, expected[i].name);
        EXPECT_EQ(rows[i].sub[kPid], expected[i].pid);
        EXPECT_EQ(rows[i].sub[kTime], expected[i].time);
    }
    // The clock has moved since the start and nothing was measured: all idle.
    EXPECT_EQ(CpuColumn(rows), (std::vector<std::string>{"100", "00", "00", "00"}));
    EXPECT_EQ(sampler.IdlePercent, 100);
    EXPECT_EQ(totals.count, 4);
    EXPECT_EQ(totals.kernelSum, 0);
    EXPECT_EQ(totals.userSum, 0);
    EXPECT_EQ(totals.elapsed, 1);
}

// Over 1000 ms app gains 0.5 s of user time (50) and worker 0.25 s of kernel time (25); idle is
// what remains, 100 - 75 = 25, and the totals divided by elapsed give the same kernel and user
// figures.
TEST_F(ProcessSamplerTest, SharesAreMeasuredOverTheInterval) {
    Refresh();
    fake.now += 1000;
    fake.processTimes[100].user += kSecond / 2;
    fake.processTimes[20].kernel += kSecond / 4;
    const std::vector<ListRow> rows = Refresh();
    EXPECT_EQ(CpuColumn(rows), (std::vector<std::string>{"25", "00", "50", "25"}));
    // The time column shows the whole time used, here app's 0.5 s, not the share.
    EXPECT_EQ(rows[2].sub[kTime], "00:00:00:500");
    EXPECT_EQ(sampler.IdlePercent, 25);
    EXPECT_EQ(totals.kernelSum / totals.elapsed, 25);
    EXPECT_EQ(totals.userSum / totals.elapsed, 50);
}

// 2 s plus 0.5 s in one second is 250 % of one processor: the rows keep their own figures, 200 and
// 50, while idle is held at 0 rather than -150.
TEST_F(ProcessSamplerTest, MoreThanOneProcessorLeavesNoIdleFigureBelowZero) {
    Refresh();
    fake.now += 1000;
    fake.processTimes[100].user += 2 * kSecond;
    fake.processTimes[20].user += kSecond / 2;
    const std::vector<ListRow> rows = Refresh();
    EXPECT_EQ(CpuColumn(rows), (std::vector<std::string>{"00", "00", "200", "50"}));
    EXPECT_EQ(sampler.IdlePercent, 0);
}

// With no time elapsed between refreshes no share is computed: rows show 00, the sums stay 0 and
// idle reads 0, not 100.
TEST_F(ProcessSamplerTest, ClockThatHasNotMovedGivesNoFigures) {
    Refresh();
    fake.processTimes[100].user += kSecond / 2;
    const std::vector<ListRow> rows = Refresh();
    EXPECT_EQ(CpuColumn(rows), (std::vector<std::string>{"00", "00", "00", "00"}));
    EXPECT_EQ(sampler.IdlePercent, 0);
    EXPECT_EQ(totals.kernelSum, 0);
    EXPECT_EQ(totals.userSum, 0);
}

// CpuTimes here are kernel, user, start time; a changed start time, a zero start time on either
// side or a time lower than before each leave the row at 00, add nothing to the sums and leave
// idle at 100.
TEST_F(ProcessSamplerTest, SamplesThatCannotBeComparedGiveNoFigure) {
    // A quarter of the int64 range, so falling from it to one second is a huge negative difference
    // that the refresh must survive without throwing.
    constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max() / 4;
    const struct {
        const char* what;
        CpuTimes before; // missing start time: the query failed
        CpuTimes after;
    } cases[] = {
        {"the id was handed to a new process", {50 * kSecond, 0, 1}, {kSecond / 2, 0, 2}},
        {"the earlier query failed", {0, 0, 0}, {30 * kSecond, 0, 1}},
        {"the query fails now", {30 * kSecond, 0, 1}, {0, 0, 0}},
        {"a time went backwards", {3 * kSecond, 3 * kSecond, 1}, {2 * kSecond, 4 * kSecond, 1}},
        {"a time went far backwards", {kHuge, 0, 1}, {kSecond, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem system;
        system.AddProcess(100, "app");
        ProcessSampler fresh;
        std::vector<ListRow> rows;
        system.processTimes[100] = c.before;
        fresh.Refresh(system, rows);

        rows.clear();
        system.now += 1000;
        system.processTimes[100] = c.after;
        ProcessTotals sums;
        ASSERT_NO_THROW(sums = fresh.Refresh(system, rows));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].sub[kCpu], "00");
        EXPECT_EQ(rows[0].sub[kCpu], "100");
        EXPECT_EQ(sums.kernelSum, 0);
        EXPECT_EQ(sums.userSum, 0);
    }
}

// Kernel time jumping to a tenth of the int64 maximum within one second makes the checked
// arithmetic throw ArithmeticError, ending the refresh.
TEST_F(ProcessSamplerTest, OverflowEndsTheRefreshAndTheNextOneRecovers) {
    Refresh();
    fake.now += 1000;
    fake.processTimes[100].kernel = std::numeric_limits<std::int64_t>::max() / 10;
    EXPECT_THROW(Refresh(), ArithmeticError);

    // 0.5 s used since the last refresh that finished, two seconds ago.
    fake.now += 1000;
    // The failed refresh kept no new sample, so this one measures from the refresh that finished
    // 2000 ms earlier, when app's kernel time was 0: 0.5 s over 2 s is 25, idle 75.
    fake.processTimes[100].kernel = kSecond / 2;
    std::vector<ListRow> rows;
    ASSERT_NO_THROW(rows = Refresh());
    EXPECT_EQ(CpuColumn(rows), (std::vector<std::string>{"75", "00", "25", "00"}));
}

// 254 ASCII letters plus the two-byte ż make 256 bytes; the name comes back as the 254 letters
// alone, the ż dropped whole rather than split, and the count of 5 includes the idle entry.
TEST_F(ProcessSamplerTest, KeepsOneNameTableEntryPerIdCutToItsLimit) {
    const std::string letters(254, 'a');
    fake.processes.push_back({7, letters + "ż"}); // 256 bytes
    Refresh();
    ASSERT_EQ(sampler.ProcTimes.Count(), 5);
    ASSERT_EQ(sampler.ProcNames.size(), 5u);
    EXPECT_EQ(sampler.NameOf(7), letters);

    // An exited process leaves no entry; a renamed one is shown by its new name.
    fake.processes.pop_back();
    // The renamed entry is the one with id 100, as the checks below show; the next refresh shows
    // it by the new name.
    fake.processes[2].name = "app2";
    fake.now += 1000;
    const std::vector<ListRow> rows = Refresh();
    EXPECT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].caption, "app2");
    EXPECT_EQ(sampler.ProcTimes.Count(), 4);
    EXPECT_EQ(sampler.ProcNames.size(), 4u);
    // Id 7 was not listed this time, so both its sample and its name are gone; an id never seen
    // also gives the empty name.
    EXPECT_EQ(sampler.NameOf(7), "");
    EXPECT_EQ(sampler.NameOf(100), "app2");
    EXPECT_EQ(sampler.NameOf(99), "");
}

// Even with an empty snapshot the idle row is made, at 100, but with no entry to name it its
// caption is empty.
TEST_F(ProcessSamplerTest, FailedSnapshotStillGivesTheIdleRow) {
    fake.processes.clear();
    const std::vector<ListRow> rows = Refresh();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].caption, "");
    EXPECT_EQ(rows[0].sub[kPid], "0");
    EXPECT_EQ(rows[0].sub[kCpu], "100");
    EXPECT_EQ(totals.count, 1);
}

// Walks over a real system take time, more or less from one refresh to the
// next: (ms a query, ms of pause after the walk) for each refresh.
struct Walk {
    // Clock time each query costs, added to the fake clock during the walk.
    std::int64_t msPerQuery;
    // Clock time added after both refreshes, before the next tick.
    std::int64_t pauseMs;
};
// Queries of 0 to 50 ms and pauses of 150 to 1000 ms, so a row read late in one walk and early in
// the next sees an interval far from the refresh-to-refresh gap.
constexpr Walk kUnevenWalks[] = {{10, 200}, {50, 200}, {2, 200}, {40, 150}, {0, 200}, {25, 1000}};

// Times of a process or thread that uses half of one processor all along.
CpuTimes HalfAProcessor(std::int64_t nowMs) { return {0, nowMs * 10'000 / 2, 1}; }

// The hooks set each row's times when it is queried, from the clock as it stands then: at 2000 ms
// HalfAProcessor gives 10,000,000 units, one second. A 50 on every row shows each share divides
// the row's own gain by the time between its own two reads.
TEST(Shares, EachRowIsMeasuredOverTheIntervalBetweenItsOwnReads) {
    FakeSystem fake;
    for (const std::uint32_t id : {1u, 2u, 3u, 4u, 5u, 6u}) fake.AddProcess(id, "steady");
    fake.onProcessQuery = [&](std::uint32_t id) {
        if (id != 0) fake.processTimes[id] = HalfAProcessor(fake.now);
    };
    fake.threads = {{0, 0}, {11, 1}, {12, 1}, {13, 1}, {61, 6}};
    fake.onThreadQuery = [&](std::uint32_t id) {
        if (id != 0) fake.threadTimes[id] = HalfAProcessor(fake.now);
    };
    ProcessSampler processes;
    ThreadSampler threads;
    for (std::size_t i = 0; i < std::size(kUnevenWalks); ++i) {
        fake.msPerQuery = kUnevenWalks[i].msPerQuery;
        std::vector<ListRow> processRows, threadRows;
        processes.Refresh(fake, processRows);
        threads.Refresh(fake, processes, threadRows);
        fake.now += kUnevenWalks[i].pauseMs;
        // The first refresh has no earlier sample for any row, so it gives no figure to check.
        if (i == 0) continue; // every row is new
        SCOPED_TRACE("refresh " + std::to_string(i + 1));
        // Rows read first and last alike, however long the walk took.
        for (std::size_t row = 1; row < processRows.size(); ++row)
            EXPECT_EQ(processRows[row].sub[kCpu], "50") << "process " << processRows[row].sub[kPid];
        for (std::size_t row = 1; row < threadRows.size(); ++row)
            EXPECT_EQ(threadRows[row].sub[kThreadCpu], "50") << "thread " << threadRows[row].sub[kTid];
    }
}

// The idle and total figures follow the machine's own kernel and user time, not the listed rows:
// 150 ms kernel and 800 ms user in 1000 ms give 15, 80 and idle 5, though the one listed process
// used nothing.
TEST(Shares, TheMachineFiguresAreItsOwnTotalsOverTheInterval) {
    // Ten thousand 100-ns units in a millisecond.
    constexpr std::int64_t kMs = 10'000;
    const struct {
        const char* what;
        std::int64_t kernelMs, userMs; // the machine's work over one second
        std::int64_t idle, kernel, user;
    } cases[] = {
        // Work of processes that started and ended within the interval: no
        // process is listed twice, yet the machine was busy.
        {"short-lived work", 150, 800, 5, 15, 80},
        {"two processors busy", 1200, 700, 0, 120, 70},
        {"quiet", 0, 0, 100, 0, 0},
        {"counters that went backwards", -500, -500, 100, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSystem fake;
        fake.AddProcess(7, "listed", 0, 0); // idle all along
        // Machine totals of 5000 ms kernel and 9000 ms user, marked known; only how far they move
        // over the interval matters.
        fake.systemTimes = {5000 * kMs, 9000 * kMs, 0, true};
        ProcessSampler sampler;
        std::vector<ListRow> rows;
        sampler.Refresh(fake, rows);
        fake.now += 1000;
        fake.systemTimes.kernel += c.kernelMs * kMs;
        fake.systemTimes.user += c.userMs * kMs;
        rows.clear();
        const ProcessTotals totals = sampler.Refresh(fake, rows);
        // Two busy processors push the totals past 100 (120 kernel) while idle stops at 0;
        // counters that went backwards count as no work, leaving idle at 100.
        EXPECT_EQ(sampler.IdlePercent, c.idle);
        EXPECT_EQ(rows[0].sub[kCpu], CpuText(c.idle));
        EXPECT_EQ(rows[1].sub[kCpu], "00"); // each row stays its own process's share
        EXPECT_EQ(totals.kernelSum / totals.elapsed, c.kernel);
        EXPECT_EQ(totals.userSum / totals.elapsed, c.user);
    }
}

// Two id-0 threads for the idle pseudo-process, two threads of process 100 and one whose owner 200
// is never listed; a process refresh runs first so thread rows can take owner names from it.
class ThreadSamplerTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake.AddProcess(100, "app");
        fake.threads = {{0, 0}, {0, 0}, {101, 100}, {102, 100}, {201, 200}};
        // Thread 101 starts with 1 s kernel and 1 s user, shown as 00:00:02:000.
        fake.threadTimes[101] = {kSecond, kSecond, 1};
        fake.threadTimes[102] = {0, 0, 1};
        fake.threadTimes[201] = {0, 0, 1};
        std::vector<ListRow> processRows;
        processes.Refresh(fake, processRows);
    }

    std::vector<ListRow> Refresh() {
        std::vector<ListRow> rows;
        // The thread refresh returns how many rows it made, 5 for this list.
        count = threads.Refresh(fake, processes, rows);
        return rows;
    }

    FakeSystem fake;
    ProcessSampler processes;
    ThreadSampler threads;
    std::int64_t count = 0;
};

TEST_F(ThreadSamplerTest, RowsNameTheOwnerSeenByTheProcessRefresh) {
    const std::vector<ListRow> rows = Refresh();
    EXPECT_EQ(count, 5);
    const struct {
        const char* caption;
        const char* tid;
        const char* owner;
        const char* time;
    } expected[] = {{"[System Process]", "0", "0", "00:00:00:000"},
                    {"[System Process]", "0", "0", "00:00:00:000"},
                    {"app", "101", "100", "00:00:02:000"},
                    {"app", "102", "100", "00:00:00:000"},
                    {"", "201", "200", "00:00:00:000"}}; // no process refresh has seen 200
    ASSERT_EQ(rows.size(), std::size(expected));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].caption, expected[i].caption);
        EXPECT_EQ(rows[i].sub[kTid], expected[i].tid);
        EXPECT_EQ(rows[i].sub[kOwner], expected[i].owner);
        EXPECT_EQ(rows[i].sub[kThreadTime], expected[i].time);
        if (i > 0) EXPECT_EQ(rows[i].sub[kThreadCpu], "00");
    }
    // The owner id is kept in the thread's sample even though no process of that id was listed.
    EXPECT_EQ(threads.ThreadTimes[threads.ThreadTimes.IndexOfId(201)].OwnerId, 200u);
}

// The thread list's idle row copies the process sampler's IdlePercent as plain digits, so 7 and 0
// read "7" and "0", where other rows show a zero share as 00.
TEST_F(ThreadSamplerTest, IdleRowShowsTheLastIdleFigureWithoutPadding) {
    for (const std::int64_t idle : {7, 0, 100}) {
        processes.IdlePercent = idle;
        EXPECT_EQ(Refresh()[0].sub[kThreadCpu], std::to_string(idle));
    }
}

// Thread 101 gains 0.25 s over 1000 ms, 25; thread 102's start time moved to 2, so its sample
// belongs to another thread and it shows 00.
TEST_F(ThreadSamplerTest, SharesAreMeasuredAgainstTheSampleBefore) {
    Refresh();
    fake.now += 1000;
    fake.threadTimes[101].user += kSecond / 4;
    fake.threadTimes[102] = {0, 0, 2}; // the id now names a new thread
    std::vector<ListRow> rows = Refresh();
    EXPECT_EQ(rows[2].sub[kThreadCpu], "25");
    EXPECT_EQ(rows[3].sub[kThreadCpu], "00");

    // Entries with one id share one sample: the second is measured against
    // what the first just stored.
    fake.threads = {{0, 0}, {101, 100}, {101, 100}};
    fake.now += 1000;
    fake.threadTimes[101].kernel += kSecond / 2;
    rows = Refresh();
    // 0.5 s of kernel time over 1000 ms gives 50 for the first entry; the second finds the sample
    // just stored, with no time between, and shows 00.
    EXPECT_EQ(rows[1].sub[kThreadCpu], "50");
    EXPECT_EQ(rows[2].sub[kThreadCpu], "00");
    // Only ids 0 and 101 are listed now, so the samples of 102 and 201 are dropped and two remain.
    EXPECT_EQ(threads.ThreadTimes.Count(), 2);
}

TEST_F(ThreadSamplerTest, OwnerNamesAreThoseTheLastProcessRefreshListed) {
    // 200 is listed once and ends; 100 passes to a new program; 300 is never listed.
    fake.AddProcess(200, "gone");
    std::vector<ListRow> processRows;
    processes.Refresh(fake, processRows);
    fake.processes.pop_back();
    // Index 1 is the entry with id 100; with its start time changed to 2 the next refresh takes it
    // as a new program named "new".
    fake.processes[1].name = "new";
    fake.processTimes[100].startTime = 2;
    fake.now += 1000;
    processes.Refresh(fake, processRows);

    fake.threads = {{0, 0}, {101, 100}, {201, 200}, {301, 300}};
    const std::vector<ListRow> rows = Refresh();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].caption, "[System Process]");
    // Captions come from the latest process refresh only: 200, listed just by the earlier one, is
    // as unnamed as the never-listed 300.
    EXPECT_EQ(rows[1].caption, "new");
    EXPECT_EQ(rows[2].caption, "");
    EXPECT_EQ(rows[3].caption, "");
}

// Both samplers over one scripted system, refreshed as the window's timer does
// on the thread tab: the processes, then the threads. Two steady processes and
// their threads stay throughout; `init` and its thread use a quarter of a
// processor.
struct ScriptedTicks {
    // The constructor ends with one tick so that each later tick has an earlier sample of the
    // steady rows to measure from.
    ScriptedTicks() {
        // The last argument is the start time, equal to the id so a kept sample can be checked as
        // its own id's.
        fake.AddProcess(4, "init", 0, 0, 4);
        fake.AddProcess(100, "app", 0, 0, 100);
        fake.threads = {{0, 0}, {41, 4}, {101, 100}};
        // Thread times are kernel, user, start time, the start time again equal to the id.
        fake.threadTimes[41] = {0, 0, 41};
        fake.threadTimes[101] = {0, 0, 101};
        steadyProcesses = fake.processes;
        steadyThreads = fake.threads;
        Tick({});
    }

    // One tick a second after the last, listing the steady processes and
    // threads and `extra` processes with one thread each, of the same id.
    void Tick(const std::vector<std::uint32_t>& extra) {
        fake.processes = steadyProcesses;
        fake.threads = steadyThreads;
        for (const std::uint32_t id : extra) {
            fake.processes.push_back({id, "p" + std::to_string(id)});
            fake.threads.push_back({id, id});
        }
        // Each tick is 1000 ms after the last and adds 0.25 s of user time to init and its thread,
        // so both read 25 on every tick.
        fake.now += 1000;
        fake.processTimes[4].user += kSecond / 4;
        fake.threadTimes[41].user += kSecond / 4;
        processRows.clear();
        threadRows.clear();
        // Processes first, since the thread rows take owner names from the latest process refresh.
        processes.Refresh(fake, processRows);
        threads.Refresh(fake, processes, threadRows);
    }

    // The share the process (or thread) list shows for an id.
    std::string ProcessCpu(std::uint32_t id) const { return CpuOf(processRows, id, kCpu); }
    std::string ThreadCpu(std::uint32_t id) const { return CpuOf(threadRows, id, kThreadCpu); }
    // Finds the row whose first column holds the id as text; "missing" when no row does.
    static std::string CpuOf(const std::vector<ListRow>& rows, std::uint32_t id,
                             std::size_t column) {
        for (const ListRow& row : rows)
            if (row.sub[0] == std::to_string(id)) return row.sub[column];
        return "missing";
    }

    FakeSystem fake;
    std::vector<ProcessEntry> steadyProcesses;
    std::vector<ThreadEntry> steadyThreads;
    ProcessSampler processes;
    ThreadSampler threads;
    std::vector<ListRow> processRows;
    std::vector<ListRow> threadRows;
};

// After a burst the tables must shrink back: counts equal the live rows L exactly, since ids a
// tick does not list are dropped, and capacity and index buckets stay within 2L + 64.
TEST(Forgetting, ManyShortLivedIdsLeaveTheTablesAtTheLiveSize) {
    const struct {
        const char* what;
        std::vector<int> extraPerTick; // fresh ids listed by one tick only
    } cases[] = {
        {"a burst of ids, then only the steady ones", {20'000, 0}},
        {"a burst of ids, then a few", {20'000, 7}},
        {"short-lived ids on every tick", std::vector<int>(300, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedTicks m;
        std::uint32_t nextId = 1000;
        std::vector<std::uint32_t> extra;
        for (const int count : c.extraPerTick) {
            extra.clear();
            for (int n = 0; n < count; ++n) {
                extra.push_back(nextId);
                // Start times equal to the id, so the checks below can tell whose sample was kept.
                m.fake.processTimes[nextId] = {0, 0, nextId};
                m.fake.threadTimes[nextId] = {0, 0, nextId};
                ++nextId;
            }
            m.Tick(extra);
        }

        // Room for what is alive, with bounded slack, never for the peak.
        const std::size_t liveProcesses = m.steadyProcesses.size() + extra.size();
        const std::size_t liveThreads = m.steadyThreads.size() + extra.size();
        const std::size_t processRoom = 2 * liveProcesses + 64;
        const std::size_t threadRoom = 2 * liveThreads + 64;
        EXPECT_EQ(std::size_t(m.processes.ProcTimes.Count()), liveProcesses);
        EXPECT_EQ(m.processes.ProcNames.size(), liveProcesses);
        EXPECT_LE(m.processes.ProcTimes.Capacity(), processRoom);
        EXPECT_LE(m.processes.ProcTimes.IndexBuckets(), processRoom);
        EXPECT_LE(m.processes.ProcNames.capacity(), processRoom);
        EXPECT_EQ(std::size_t(m.threads.ThreadTimes.Count()), liveThreads);
        EXPECT_LE(m.threads.ThreadTimes.Capacity(), threadRoom);
        EXPECT_LE(m.threads.ThreadTimes.IndexBuckets(), threadRoom);

        // What is kept is still each id's own: samples, start times, names.
        EXPECT_EQ(m.ProcessCpu(4), "25");
        EXPECT_EQ(m.ThreadCpu(41), "25");
        for (const std::uint32_t id : extra) {
            const std::int32_t p = m.processes.ProcTimes.IndexOfId(id);
            const std::int32_t t = m.threads.ThreadTimes.IndexOfId(id);
            ASSERT_TRUE(p >= 0 && t >= 0) << id;
            EXPECT_EQ(m.processes.ProcTimes[p].StartTime, id);
            EXPECT_EQ(m.processes.NameOf(id), "p" + std::to_string(id));
            EXPECT_EQ(m.threads.ThreadTimes[t].OwnerId, id);
        }
        EXPECT_EQ(m.processes.NameOf(4), "init");
        EXPECT_EQ(m.processes.ProcTimes[m.processes.ProcTimes.IndexOfId(4)].StartTime, 4u);
        // Each extra process has one thread of the same id listed after the steady threads, so the
        // last thread row names the last extra process; with none it is app's thread 101.
        const std::string lastOwner = extra.empty() ? "app" : "p" + std::to_string(extra.back());
        EXPECT_EQ(m.threadRows.back().caption, lastOwner);
    }
}

TEST(Forgetting, AnIdListedAgainAfterATickWithoutItIsNew) {
    ScriptedTicks m;
    // 500 and its thread run on one tick, are missing from the next and come
    // back with more time on the one after, under the same start time.
    m.fake.processTimes[500] = {kSecond, 0, 500};
    m.fake.threadTimes[500] = {kSecond, 0, 500};
    m.Tick({500});
    m.Tick({});
    m.fake.processTimes[500].user += kSecond / 2;
    m.fake.threadTimes[500].user += kSecond / 2;
    m.Tick({500});

    // The tick without 500 dropped its sample, so, though its start time is the same and it gained
    // 0.5 s, it counts as new and shows 00.
    EXPECT_EQ(m.ProcessCpu(500), "00");
    EXPECT_EQ(m.ThreadCpu(500), "00");
    // Listed on consecutive ticks, it is measured as before.
    m.fake.processTimes[500].user += kSecond / 2;
    m.fake.threadTimes[500].user += kSecond / 2;
    m.Tick({500});
    // Listed on both ticks, 0.5 s over 1000 ms gives 50.
    EXPECT_EQ(m.ProcessCpu(500), "50");
    EXPECT_EQ(m.ThreadCpu(500), "50");
    EXPECT_EQ(m.ProcessCpu(4), "25");
}

// Push(kernel, user) puts the newest pair at index 0 and moves the rest down; slots never filled
// read 0, and after kSize + 1 pushes the first pair (1, -1) has fallen off, leaving the second at
// the end.
TEST(CpuHistory, NewestFirstAndTheOldestDropped) {
    CpuHistory history;
    for (int i = 1; i <= int(CpuHistory::kSize) + 1; ++i) {
        history.Push(i, -i);
        if (i == 3) {
            EXPECT_EQ(history[0].KernelPercent, 3);
            EXPECT_EQ(history[1].KernelPercent, 2);
            EXPECT_EQ(history[2].UserPercent, -1);
            EXPECT_EQ(history[3].KernelPercent, 0);
            EXPECT_EQ(history[CpuHistory::kSize - 1].UserPercent, 0);
        }
    }
    EXPECT_EQ(history[0].KernelPercent, int(CpuHistory::kSize) + 1);
    EXPECT_EQ(history[CpuHistory::kSize - 1].KernelPercent, 2); // the first push is gone
    EXPECT_EQ(history[CpuHistory::kSize - 1].UserPercent, -2);

    history.Clear();
    EXPECT_EQ(history[0].KernelPercent, 0);
    EXPECT_EQ(history[CpuHistory::kSize - 1].UserPercent, 0);
}

// Each share must fit int32; out of range, Push throws after the entries have moved down, so entry
// 0 keeps the previous pair and index 1 holds a copy of it.
TEST(CpuHistory, ShareOutOfRangeLeavesThePartDoneBeforeIt) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    CpuHistory history;
    history.Push(kMax, kMin); // the limits themselves fit
    history.Push(3, 4);

    EXPECT_THROW(history.Push(kMax + 1, 5), ArithmeticError);
    EXPECT_EQ(history[0].KernelPercent, 3); // entry 0 kept
    EXPECT_EQ(history[0].UserPercent, 4);
    EXPECT_EQ(history[1].KernelPercent, 3); // the older ones moved
    EXPECT_EQ(history[2].KernelPercent, kMax);
    EXPECT_EQ(history[2].UserPercent, kMin);

    // The kernel share is stored before the user share is checked: 6 lands in entry 0 while its
    // user share stays 4 from before.
    EXPECT_THROW(history.Push(6, kMin - 1), ArithmeticError);
    EXPECT_EQ(history[0].KernelPercent, 6); // kernel share already replaced
    EXPECT_EQ(history[0].UserPercent, 4);
    EXPECT_EQ(history[1].KernelPercent, 3);
    EXPECT_EQ(history[3].KernelPercent, kMax);
}

} // namespace
} // namespace velmora
