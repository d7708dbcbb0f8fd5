// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Each process's threads, listed from its task folder again only when they
// may have changed; a file of each kept open while the thread list is
// refreshed.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "procfiles.h"
#include "statfiles.h"
#include "systemqueries.h"

namespace velmora {

class ThreadLists {
public:
    explicit ThreadLists(StatFiles& files) : files_(files) {}
    ~ThreadLists() { ForgetAll(); }
    ThreadLists(const ThreadLists&) = delete;
    ThreadLists& operator=(const ThreadLists&) = delete;

    // What a process's own stat line, read within the same request, said of
    // its threads; a count of 0 when it was not read then.
    struct Counted {
        std::uint64_t threads = 0;
        std::uint64_t startTime = 0;
    };
    using CountOf = std::function<Counted(std::uint32_t owner)>;

    // The threads of the processes `owners` under `rootFd`, in their order,
    // appended to `entries` with their times to `times`, each stamped with
    // the moment its process's threads were read. Ends early once `stop` is set.
    void Snapshot(int rootFd, const std::vector<std::uint32_t>& owners, const CountOf& countOf,
                  std::vector<ThreadEntry>& entries, SnapshotTimes& times, const std::atomic<bool>& stop);
    // The times of thread `id` of process `owner`, read by path, as a
    // snapshot hands them out; zero when it cannot be read.
    CpuTimes TimesOf(int rootFd, std::uint32_t owner, std::uint32_t id);
    // A process snapshot was taken: kept task files cost the kernel a page
    // each, and only while the thread list is being refreshed are they worth it.
    void AfterProcessSnapshot();
    // Closes every kept file; the lists stay, to be read afresh.
    void ReleaseFiles();

private:
    // One thread as last listed.
    struct Thread {
        std::uint32_t id = 0;
        int fd = -1;              // kept open, -1 where not
        bool runTimeFile = false; // the kept file is its schedstat, not its stat
        CpuTimes times;           // as last read; the start time from its stat line
    };
    // One process's threads as last listed, ascending.
    struct Known {
        std::vector<Thread> threads;
        bool complete = false; // every thread's file was readable
        std::uint32_t listed = 0;
    };
    // Whether this kernel's schedstat files give each task's run time.
    enum class RunTimes { kUntried, kGiven, kNotGiven };

    bool ReadKnown(int rootFd, std::uint32_t owner, Counted counted, Known& known);
    // Reads `thread` of `owner` into `times`: through its kept file, or else
    // opened, read and closed by its path, where it must still show the
    // start time it was listed with. `fields` holds its stat line where one
    // was read.
    bool ReadThread(int rootFd, std::uint32_t owner, const Thread& thread, CpuTimes& times,
                    std::optional<StatFields>& fields);
    void List(int rootFd, std::uint32_t owner, Known& known);
    // Reads thread `id` afresh from its process's task folder `taskFd`,
    // choosing the file to keep; false when it has ended. `readable` turns
    // false when it is listed with zero times.
    bool ReadNew(int taskFd, std::uint32_t id, Thread& thread, bool& readable);
    // Chooses the file to keep for a thread whose stat file `statFd` was
    // just read into it: its schedstat where this kernel fills it, else its
    // stat file.
    void ChooseKeptFile(int taskFd, std::uint32_t id, procfs::Fd& statFd, Thread& thread);
    // Whether schedstat gives run times, told by a thread's schedstat read
    // (`runTime`, or errno `error`) beside its stat file `statFd`.
    RunTimes JudgeRunTimes(const std::optional<std::int64_t>& runTime, int error, int statFd,
                           const Thread& thread);
    void ListWithoutFolder(int rootFd, std::uint32_t owner, Known& known);
    static void Forget(Known& known);
    void ForgetAll();

    StatFiles& files_;
    std::unordered_map<std::uint32_t, Known> threadsOf_;
    std::uint32_t generation_ = 0;
    int processSnapshotsWithoutThreads_ = 0;
    RunTimes runTimes_ = RunTimes::kUntried;
};

} // namespace velmora
