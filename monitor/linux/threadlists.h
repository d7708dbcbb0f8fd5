#pragma once
// Each process's threads, listed from its task folder again only when they
// may have changed; their stat files kept open while the thread list is
// refreshed.

#include <atomic>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "statfiles.h"
#include "systemqueries.h"

namespace velmora {

class ThreadLists {
public:
    explicit ThreadLists(StatFiles& files) : files_(files) {}
    ~ThreadLists() { ForgetAll(); }
    ThreadLists(const ThreadLists&) = delete;
    ThreadLists& operator=(const ThreadLists&) = delete;

    // The threads of the processes `owners` under `rootFd`, in their order,
    // appended to `entries` with their times to `times`, each stamped with
    // the moment its process's threads were read. Ends early once `stop` is set.
    void Snapshot(int rootFd, const std::vector<std::uint32_t>& owners, std::vector<ThreadEntry>& entries,
                  SnapshotTimes& times, const std::atomic<bool>& stop);
    // A process snapshot was taken: kept task files cost the kernel a page
    // each, and only while the thread list is being refreshed are they worth it.
    void AfterProcessSnapshot();
    // Closes every kept file; the lists stay, to be read afresh.
    void ReleaseFiles();

private:
    // One process's threads as last listed, ascending.
    struct Known {
        std::vector<std::uint32_t> ids;
        std::vector<int> statFds; // kept open, -1 where not
        std::vector<CpuTimes> times; // as last read
        bool complete = false; // every thread's file was readable
        std::uint32_t listed = 0;
    };
    bool ReadKnown(int rootFd, std::uint32_t owner, Known& known);
    // Reads thread `i` of `known` into `times`: through its kept file, or
    // else opened, read and closed by its path, where it must still show the
    // start time it was listed with.
    bool ReadThread(int rootFd, std::uint32_t owner, const Known& known, std::size_t i, CpuTimes& times,
                    std::optional<StatFields>& fields);
    void List(int rootFd, std::uint32_t owner, Known& known);
    static void Forget(Known& known);
    void ForgetAll();

    StatFiles& files_;
    std::unordered_map<std::uint32_t, Known> threadsOf_;
    std::uint32_t generation_ = 0;
    int processSnapshotsWithoutThreads_ = 0;
};

} // namespace velmora
