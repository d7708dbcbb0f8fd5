// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The system layer over a proc tree (/proc, or a fixture folder in tests).
// Its parts, each in a file of its own: the listing of the root folder
// (processlisting), the stat files read and kept within a budget of
// descriptors (statfiles), the thread lists (threadlists), the name taken
// after each exec (programname) and ending a process (ending); this class
// reads the processes and owns the rest.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "heapreturn.h"
#include "procfiles.h"
#include "processlisting.h"
#include "programname.h"
#include "statfiles.h"
#include "systemqueries.h"
#include "threadlists.h"

namespace velmora {

class LinuxSystemQueries final : public SystemQueries {
public:
    explicit LinuxSystemQueries(std::string procRoot = "/proc");
    ~LinuxSystemQueries() override;
    LinuxSystemQueries(const LinuxSystemQueries&) = delete;
    LinuxSystemQueries& operator=(const LinuxSystemQueries&) = delete;

    std::vector<ProcessEntry> ProcessSnapshot() override;
    std::vector<ThreadEntry> ThreadSnapshot() override;
    CpuTimes QueryProcessTimes(std::uint32_t id) override;
    CpuTimes QueryThreadTimes(std::uint32_t threadId, std::uint32_t ownerId) override;
    SystemTimes QuerySystemTimes() override;
    ErrorCode TerminateById(std::int64_t id, std::uint64_t startTime) override;
    std::string SystemErrorText(ErrorCode code) override;
    std::int64_t NowMs() override;
    void SleepMs(int ms) override;
    void InterruptSnapshot() override;
    void StartRequest() override;

private:
    // What is known of a listed process between snapshots.
    struct KnownProcess {
        // Its stat file, kept open: it stays bound to the process it was
        // opened for, whatever its id names later.
        int statFd = -1;
        // Its folder, held only while the process cannot be told apart from
        // a newcomer at its id by its start time and no stat file is kept.
        int pinFd = -1;
        std::uint64_t startTime = 0;  // of the process the row shows, 0 while it cannot be read
        // Why the last read of it failed (0: it did not): a row shown without
        // a start time is refused with it, never ended by its id alone.
        ErrorCode readError = 0;
        std::uint64_t listedBoot = 0; // the clock read before the last snapshot that listed it, in ticks
        ProgramName name;
        std::uint32_t listed = 0; // the snapshot that last listed it
        // Its live threads as that snapshot read them, 0 for a zombie leader.
        std::uint64_t threadCount = 0;
    };
    enum Outcome { kGone, kUnreadable, kRead };
    // Reads process `id` after the boot-time clock read `boot`.
    Outcome ReadProcess(std::uint32_t id, KnownProcess& known, CpuTimes& times, std::uint64_t boot);
    // Records why process `known` could not be read (`error`, errno as the
    // read failed): it is listed with zero times and no start time.
    static Outcome Unreadable(KnownProcess& known, CpuTimes& times, int error);
    // Opens and reads the stat file of a process whose file is not kept.
    Outcome ReadAfresh(std::uint32_t id, KnownProcess& known, CpuTimes& times, procfs::Fd& statFd,
                       std::optional<StatFields>& fields);
    static void CloseFiles(KnownProcess& known);
    static void Forget(KnownProcess& known);
    void ReleaseKeptFiles();
    // The boot-time clock in clock ticks, rounded down as the start times of
    // /proc are: a process started after it shows that tick or a later one.
    std::uint64_t BootTicks() const;

    std::string root_;
    int rootFd_ = -1;
    StatFiles files_;
    ProcessListing listing_;
    std::uint32_t generation_ = 0;
    std::unordered_map<std::uint32_t, KnownProcess> processes_;
    ThreadLists threads_{files_};
    HeapReturn heap_;
    SnapshotTimes processTimes_;
    SnapshotTimes threadTimes_;
    std::atomic<bool> interrupted_{false};
    // The last process snapshot was read within the request now running:
    // its counts of threads serve the thread snapshot.
    bool countsFresh_ = false;
};

} // namespace velmora
