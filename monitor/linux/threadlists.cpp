#include "threadlists.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "forgetunlisted.h"
#include "monotonicclock.h"
#include "procfiles.h"

namespace velmora {

void ThreadLists::Forget(Known& known) {
    for (int& fd : known.statFds) procfs::CloseKept(fd);
    known.ids.clear();
    known.statFds.clear();
    known.times.clear();
    known.complete = false;
}

void ThreadLists::ForgetAll() {
    for (auto& [owner, known] : threadsOf_) Forget(known);
    threadsOf_.clear();
}

void ThreadLists::ReleaseFiles() {
    // The lists hold: their threads are read by path from now on.
    for (auto& [owner, known] : threadsOf_)
        for (int& fd : known.statFds) procfs::CloseKept(fd);
}

void ThreadLists::AfterProcessSnapshot() {
    if (++processSnapshotsWithoutThreads_ > 1 && !threadsOf_.empty()) ForgetAll();
}

bool ThreadLists::ReadThread(int rootFd, std::uint32_t owner, const Known& known, std::size_t i, CpuTimes& times,
                             std::optional<StatFields>& fields) {
    if (known.statFds[i] >= 0) {
        fields = files_.Read(known.statFds[i], times);
        return fields.has_value();
    }
    // Without a kept file, an id read by its path may be a newcomer's that
    // took the id of an ended thread: its start time tells.
    char path[48];
    std::snprintf(path, sizeof path, "%u/task/%u/stat", owner, known.ids[i]);
    procfs::Fd statFd(files_.Open(rootFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (statFd.ok()) fields = files_.Read(statFd.get(), times);
    return fields && fields->startTime == known.times[i].startTime;
}

bool ThreadLists::ReadKnown(int rootFd, std::uint32_t owner, Known& known) {
    if (!known.complete) return false;
    const auto leader = std::find(known.ids.begin(), known.ids.end(), owner);
    if (leader == known.ids.end()) return false;
    const std::size_t leaderIndex = std::size_t(leader - known.ids.begin());
    // The leader first: when its count of live threads equals the threads
    // listed before and each of them is still there when read after it, no
    // thread can have started or ended in between, and a listing would give
    // the same threads. (An ended leader is not counted, but still listed.)
    // Each is read as its file allows: kept, or opened, read and closed.
    std::optional<StatFields> fields;
    CpuTimes times;
    if (!ReadThread(rootFd, owner, known, leaderIndex, times, fields) || fields->numThreads != known.ids.size() ||
        fields->state == 'Z' || fields->state == 'X')
        return false;
    known.times[leaderIndex] = times;
    for (std::size_t i = 0; i < known.ids.size(); ++i) {
        if (i == leaderIndex) continue;
        times = {};
        fields.reset();
        if (!ReadThread(rootFd, owner, known, i, times, fields)) return false;
        known.times[i] = times;
    }
    return true;
}

void ThreadLists::List(int rootFd, std::uint32_t owner, Known& known) {
    Forget(known);
    char path[32];
    std::snprintf(path, sizeof path, "%u/task", owner);
    procfs::Fd taskFd(files_.Open(rootFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!taskFd.ok()) return;
    known.complete = true;
    for (const std::uint32_t id : procfs::ListIds(taskFd.get())) {
        std::snprintf(path, sizeof path, "%u/stat", id);
        CpuTimes times;
        procfs::Fd statFd(files_.Open(taskFd.get(), path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!statFd.ok() || !files_.Read(statFd.get(), times)) {
            if (errno == ENOENT || errno == ESRCH) continue; // ended since the listing
            known.complete = false; // listed with zero times: read afresh next time
        }
        const bool keep = files_.MayKeep(statFd.get());
        known.ids.push_back(id);
        known.statFds.push_back(keep ? statFd.release() : -1);
        known.times.push_back(times);
    }
}

void ThreadLists::Snapshot(int rootFd, const std::vector<std::uint32_t>& owners, std::vector<ThreadEntry>& entries,
                           SnapshotTimes& times, const std::atomic<bool>& stop) {
    processSnapshotsWithoutThreads_ = 0;
    ++generation_;
    for (const std::uint32_t owner : owners) {
        if (stop.load(std::memory_order_relaxed)) return;
        Known& known = threadsOf_[owner];
        known.listed = generation_;
        // Each process's task folder is listed again only when its threads may
        // have changed; otherwise its kept stat files are only read.
        if (!ReadKnown(rootFd, owner, known)) List(rootFd, owner, known);
        const std::int64_t readAt = MonotonicMs();
        for (std::size_t i = 0; i < known.ids.size(); ++i) {
            entries.push_back({known.ids[i], owner});
            CpuTimes read = known.times[i];
            read.readAtMs = readAt;
            times.Add(known.ids[i], read);
        }
    }
    // Processes no longer listed have ended: their files go.
    ForgetUnlisted(threadsOf_, owners.size(), generation_, Forget);
}

} // namespace velmora
