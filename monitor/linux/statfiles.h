#pragma once
// The stat files of processes and threads: read and parsed into times, and
// kept open between refreshes within a budget of descriptors.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "statparse.h"
#include "systemqueries.h"

namespace velmora {

class StatFiles {
public:
    StatFiles();

    // What lets every kept file go when descriptors run out.
    void OnOutOfRoom(std::function<void()> release) { release_ = std::move(release); }
    // openat, and when descriptors ran out, once more after the kept files
    // gave way.
    int Open(int dirFd, const char* path, int flags);
    // Whether `fd` may stay open until the next refresh.
    bool MayKeep(int fd) const { return fd >= 0 && fd < keepBelow_; }

    // The fields of the stat line behind `fd` (views into the buffer, valid
    // until the next read) with its times in `times`; empty when it cannot be
    // read, errno telling why (EINVAL: there, but malformed).
    std::optional<StatFields> Read(int fd, CpuTimes& times);
    // The times of the stat file at `path` under `dirFd`, opened for this read
    // only; zero when it cannot be read.
    CpuTimes ReadAt(int dirFd, const char* path);

    // Scratch space for other small reads (invalidates views handed out).
    std::string& buffer() { return buffer_; }

private:
    void ReleaseKeptFiles(int error);
    std::optional<StatFields> Parse(CpuTimes& times);

    std::string buffer_; // reused for every read
    long ticksPerSecond_;
    int keepBelow_ = 0; // descriptors from here up are not kept open
    std::function<void()> release_;
};

// Times read together with a snapshot, handed out by the queries that follow
// it in the same order, so each stat file is read once a refresh.
struct SnapshotTimes {
    std::vector<std::uint32_t> ids;
    std::vector<CpuTimes> times;
    std::size_t cursor = 0;
    void Clear() { ids.clear(), times.clear(), cursor = 0; }
    void Add(std::uint32_t id, const CpuTimes& t) { ids.push_back(id), times.push_back(t); }
    bool Take(std::uint32_t id, CpuTimes& out) {
        if (cursor >= ids.size() || ids[cursor] != id) return false;
        out = times[cursor++];
        return true;
    }
};

} // namespace velmora
