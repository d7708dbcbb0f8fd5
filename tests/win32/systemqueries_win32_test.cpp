// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The Windows system layer against the live system. Everything here holds on
// Windows and under Wine alike: Wine lists only its own processes, and for
// another process it reports the caller's own times, so no test reads
// another process's times as a fact.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <set>
#include <thread>

#include "systemqueries.h"
#include "win32support.h"

namespace velmora {
namespace {

using testing::Beside;
using testing::FileName;
using testing::OwnPath;
using testing::ToUtf8;
using testing::WaitFor;
using testing::WaitingChild;

const std::wstring kChildExe = Beside(testing::ToWide(VELMORA_CHILD_EXE));

std::int64_t Total(const CpuTimes& times) {
    return times.kernel + times.user;
}

const ProcessEntry* FindProcess(const std::vector<ProcessEntry>& entries, std::uint32_t id) {
    auto found = std::find_if(entries.begin(), entries.end(),
                              [&](const ProcessEntry& e) { return e.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

std::uint64_t SystemNowTicks() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

// Keeps the calling thread on the processor until it has used `cpuMs` of
// processor time by its own count, or a minute has passed.
void BusyFor(int cpuMs) {
    auto ownTime = [] {
        FILETIME creation, exit, kernel, user;
        ::GetThreadTimes(::GetCurrentThread(), &creation, &exit, &kernel, &user);
        return ((static_cast<std::int64_t>(user.dwHighDateTime) << 32) | user.dwLowDateTime) +
               ((static_cast<std::int64_t>(kernel.dwHighDateTime) << 32) | kernel.dwLowDateTime);
    };
    const std::int64_t until = ownTime() + std::int64_t{cpuMs} * 10'000;
    const ULONGLONG limit = ::GetTickCount64() + 60'000;
    volatile std::uint64_t sink = 0;
    while (ownTime() < until && ::GetTickCount64() < limit)
        for (int i = 0; i < 100'000; ++i)
            sink = sink * 31 + i;
}

TEST(Win32Snapshot, ListsOwnProcessAndAStartedChildWithItsThreads) {
    WaitingChild child(kChildExe, 3);
    ASSERT_TRUE(child.Ready());
    auto system = MakeSystemQueries();

    const auto processes = system->ProcessSnapshot();
    const ProcessEntry* own = FindProcess(processes, ::GetCurrentProcessId());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->name, ToUtf8(FileName(OwnPath())));
    const ProcessEntry* started = FindProcess(processes, child.process().id());
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->name, VELMORA_CHILD_EXE);
    std::set<std::uint32_t> ids;
    for (const auto& entry : processes)
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;

    const auto threads = system->ThreadSnapshot();
    auto has = [&](std::uint32_t id, std::uint32_t owner) {
        return std::any_of(threads.begin(), threads.end(),
                           [&](const ThreadEntry& t) { return t.id == id && t.ownerId == owner; });
    };
    EXPECT_TRUE(has(::GetCurrentThreadId(), ::GetCurrentProcessId()));
    EXPECT_TRUE(has(child.process().mainThreadId(), child.process().id()));
    const auto childThreads =
        std::count_if(threads.begin(), threads.end(),
                      [&](const ThreadEntry& t) { return t.ownerId == child.process().id(); });
    EXPECT_GE(childThreads, 4); // its main thread and the three it started
}

TEST(Win32Snapshot, NamesOutsideTheAnsiCodePageComeBackAsUtf8) {
    // Polish, Greek and Chinese letters: no single ANSI code page holds them all
    const std::wstring name =
        L"\u017b\u00f3\u0142w \u03a9\u03bc\u03ad\u03b3\u03b1 \u6e2c\u8a66.exe";
    wchar_t temp[MAX_PATH + 1];
    ASSERT_GT(::GetTempPathW(MAX_PATH + 1, temp), 0u);
    const std::wstring folder =
        temp + std::wstring(L"velmora-") + std::to_wstring(::GetCurrentProcessId());
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring copy = folder + L"\\" + name;
    ASSERT_TRUE(::CopyFileW(kChildExe.c_str(), copy.c_str(), FALSE));
    {
        WaitingChild child(copy);
        ASSERT_TRUE(child.Ready());
        const auto processes = MakeSystemQueries()->ProcessSnapshot();
        const ProcessEntry* entry = FindProcess(processes, child.process().id());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, "\xC5\xBB\xC3\xB3\xC5\x82w \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 "
                               "\xE6\xB8\xAC\xE8\xA9\xA6.exe");
    }
    WaitFor([&] { return ::DeleteFileW(copy.c_str()) != 0; });
    ::RemoveDirectoryW(folder.c_str());
}

TEST(Win32Times, OwnProcessTimeGrowsAfterBusyWork) {
    auto system = MakeSystemQueries();
    const CpuTimes before = system->QueryProcessTimes(::GetCurrentProcessId());
    BusyFor(200);
    const CpuTimes after = system->QueryProcessTimes(::GetCurrentProcessId());

    EXPECT_GE(Total(after) - Total(before), 100 * 10'000); // at least 100 ms in 100-ns units
    EXPECT_GE(after.kernel, before.kernel);
    EXPECT_GE(after.user, before.user);
    // the creation time, on the system clock's scale: earlier than now, and
    // the same however often it is read
    EXPECT_NE(after.startTime, 0u);
    EXPECT_EQ(after.startTime, before.startTime);
    EXPECT_LE(after.startTime, SystemNowTicks());
}

TEST(Win32Times, TheMachinesTotalsCountBusyWorkAndEveryReadingItsMoment) {
    auto system = MakeSystemQueries();
    const SystemTimes before = system->QuerySystemTimes();
    ASSERT_TRUE(before.known);
    const CpuTimes own = system->QueryProcessTimes(::GetCurrentProcessId());
    BusyFor(200);
    const SystemTimes after = system->QuerySystemTimes();
    ASSERT_TRUE(after.known);
    // The idle time inside the system's kernel time is no work: 200 ms of
    // spinning shows, and the totals never run backwards.
    EXPECT_GE(after.kernel + after.user - before.kernel - before.user, 100 * 10'000);
    EXPECT_GE(after.kernel, before.kernel);
    EXPECT_GE(after.user, before.user);
    EXPECT_GE(own.readAtMs, before.readAtMs);
    EXPECT_GE(after.readAtMs - own.readAtMs, 190);
    EXPECT_GE(system->QueryThreadTimes(::GetCurrentThreadId(), ::GetCurrentProcessId()).readAtMs,
              after.readAtMs);
}

TEST(Win32Times, AThreadsOwnTimeGrowsWhileItWorks) {
    std::atomic<DWORD> workerId{0}, sleeperId{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        workerId = ::GetCurrentThreadId();
        while (!stop)
            BusyFor(10);
    });
    std::thread sleeper([&] {
        sleeperId = ::GetCurrentThreadId();
        while (!stop)
            ::Sleep(5);
    });
    ASSERT_TRUE(WaitFor([&] { return workerId != 0 && sleeperId != 0; }));

    auto system = MakeSystemQueries();
    const DWORD own = ::GetCurrentProcessId();
    const CpuTimes first = system->QueryThreadTimes(workerId, own);
    const bool grew = WaitFor([&] {
        return Total(system->QueryThreadTimes(workerId, own)) >= Total(first) + 200 * 10'000;
    });
    const CpuTimes worked = system->QueryThreadTimes(workerId, own);
    const CpuTimes slept = system->QueryThreadTimes(sleeperId, own);
    stop = true;
    worker.join();
    sleeper.join();

    EXPECT_TRUE(grew);
    EXPECT_NE(worked.startTime, 0u);
    EXPECT_EQ(worked.startTime, first.startTime);
    // a thread's own figures, not its process's: the sleeper has hardly run
    EXPECT_LT(Total(slept), Total(worked) / 2);
}

TEST(Win32Terminate, EndsAStartedChildWithExitCodeZero) {
    auto system = MakeSystemQueries();
    WaitingChild child(kChildExe);
    ASSERT_TRUE(child.Ready());
    const std::uint64_t startTime = system->QueryProcessTimes(child.process().id()).startTime;

    EXPECT_EQ(system->TerminateById(child.process().id(), startTime), 0u);
    EXPECT_EQ(child.process().WaitExitCode(), 0u);
}

TEST(Win32Terminate, LeavesAProcessWithAnotherOrNoStartTimeAlone) {
    WaitingChild child(kChildExe);
    ASSERT_TRUE(child.Ready());
    auto system = MakeSystemQueries();
    const std::uint64_t seen = system->QueryProcessTimes(child.process().id()).startTime;

    // Without a creation time seen, whatever holds the id by now would be ended.
    for (const std::uint64_t shown : {seen + 1, std::uint64_t{0}}) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(system->TerminateById(child.process().id(), shown), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(child.process().WaitExitCode(300), STILL_ACTIVE);
    }
}

TEST(Win32Terminate, IdsOutsideTheSystemsRangeReachNoProcess) {
    WaitingChild child(kChildExe);
    ASSERT_TRUE(child.Ready());
    const std::int64_t childId = child.process().id();
    auto system = MakeSystemQueries();
    // the last would end the child if the id were cut to 32 bits
    for (const std::int64_t id :
         {std::int64_t{0}, std::int64_t{-1}, -childId, std::numeric_limits<std::int64_t>::min(),
          std::numeric_limits<std::int64_t>::max(), (std::int64_t{1} << 32) + childId}) {
        EXPECT_EQ(system->TerminateById(id, 0), ERROR_INVALID_PARAMETER) << id;
    }
    EXPECT_EQ(child.process().WaitExitCode(300), STILL_ACTIVE);
}

TEST(Win32Errors, OpeningIdZeroFailsWithTheSystemsText) {
    auto system = MakeSystemQueries();
    const CpuTimes idle = system->QueryProcessTimes(0);
    EXPECT_EQ(Total(idle), 0);
    EXPECT_EQ(idle.startTime, 0u);

    const ErrorCode code = system->TerminateById(0, 0);
    EXPECT_NE(code, 0u);
    EXPECT_FALSE(system->SystemErrorText(code).empty());
}

TEST(Win32Errors, SystemTextsLoseOnlyTheirTrailingBlanksAndFullStops) {
    auto system = MakeSystemQueries();
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER,
                             ERROR_NOT_ENOUGH_MEMORY}) {
        SCOPED_TRACE(code);
        wchar_t raw[1024];
        const DWORD length =
            ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, raw, 1024, nullptr);
        ASSERT_GT(length, 0u);
        const std::string full = ToUtf8(std::wstring(raw, length));

        const std::string text = system->SystemErrorText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(full.compare(0, text.size(), text), 0) << text;
        const auto last = static_cast<unsigned char>(text.back());
        EXPECT_TRUE(last > 32 && last != '.') << text;
        for (std::size_t i = text.size(); i < full.size(); ++i)
            EXPECT_TRUE(static_cast<unsigned char>(full[i]) <= 32 || full[i] == '.') << full;
    }
    // an application's own code (bit 29) has no text in the system's table
    EXPECT_EQ(system->SystemErrorText(0x20000000u | 1234u), "");
}

TEST(Win32Clock, CountsMillisecondsAcrossASleep) {
    auto system = MakeSystemQueries();
    const std::int64_t before = system->NowMs();
    system->SleepMs(100);
    const std::int64_t slept = system->NowMs() - before;
    // the lower bound leaves room for a timer tick; the upper one only
    // catches a clock in the wrong unit
    EXPECT_GE(slept, 80);
    EXPECT_LT(slept, 60'000);
}

} // namespace
} // namespace velmora
