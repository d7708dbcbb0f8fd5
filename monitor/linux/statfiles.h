// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The stat files of processes and threads: read and parsed into times, and
// kept open between refreshes within a budget of descriptors.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "room.h"
#include "statparse.h"
#include "systemqueries.h"

namespace velmora {

class StatFiles {
public:
    StatFiles();

    // What lets every kept file go when descriptors run out.
    void OnOutOfRoom(std::function<void()> release) { release_ = std::move(release); }
    // A snapshot begins: after the system ran short of files or memory,
    // files are kept again once a wait of snapshots has passed.
    void NewSnapshot();
    // openat, and when descriptors ran out, once more after the kept files
    // gave way.
    int Open(int dirFd, const char* path, int flags);
    // Whether the stat file `fd` may stay open until the next refresh: below
    // the soft limit, less a reserve for the rest of the program, which is
    // raised toward the hard limit as far as the kept files need.
    bool MayKeep(int fd) {
        const bool keep = fd >= 0 && (fd < keepBelow_ || RoomFor(fd, kReserved));
        keptSinceRelease_ |= keep;
        return keep;
    }
    // Whether the process folder `fd` may be held to tell a process apart
    // from a newcomer at its id: few, and worth more than a stat file, so they
    // may use all of the reserve but a small part.
    bool MayPin(int fd) { return fd >= 0 && (fd < pinBelow_ || RoomFor(fd, kPinReserved)); }

    // The fields of the stat line behind `fd` (views into the buffer, valid
    // until the next read) with its times in `times`; empty when it cannot be
    // read, errno telling why (EINVAL: there, but malformed).
    std::optional<StatFields> Read(int fd, CpuTimes& times);
    // The times of the stat file at `path` under `dirFd`, opened for this read
    // only; zero when it cannot be read.
    CpuTimes ReadAt(int dirFd, const char* path);
    // The run time of a task's schedstat file behind `fd`, in 100-ns units;
    // empty when it cannot be read, errno telling why (EINVAL: malformed).
    std::optional<std::int64_t> ReadRunTime(int fd);

    // Scratch space for other small reads (invalidates views handed out).
    std::string& buffer() { return buffer_; }
    long ticksPerSecond() const { return ticksPerSecond_; }

private:
    // Descriptors left free for everything else (Qt, the X connection, the
    // ending's open, a task folder being listed), and the part of them pins
    // leave free.
    static constexpr rlim_t kReserved = 256;
    static constexpr rlim_t kPinReserved = 32;

    // The longest wait, in snapshots, before files are kept again while the
    // system stays short.
    static constexpr int kLongestShortageWait = 64;

    bool RoomFor(int fd, rlim_t reserve);
    void SetBounds();
    bool ReleaseKeptFiles(int error);
    std::optional<StatFields> Parse(CpuTimes& times);

    std::string buffer_; // reused for every read
    long ticksPerSecond_;
    rlim_t soft_ = 0, hard_ = 0; // the limit of open files as last set or read
    bool systemShort_ = false;   // the system's own files or memory ran out
    int snapshotsUntilKeeping_ = 0; // while the system is short
    int shortageWait_ = 1;          // snapshots to wait after the next shortage
    bool keptSinceRelease_ = false; // a file may be kept that running out must let go
    int keepBelow_ = 0;          // stat files from here up are not kept open
    int pinBelow_ = 0;           // folders from here up are not held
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
    // Once a snapshot is whole: room a burst left goes back.
    void GiveBackRoom() { ShrinkIfSparse(ids), ShrinkIfSparse(times); }
    bool Take(std::uint32_t id, CpuTimes& out) {
        if (cursor >= ids.size() || ids[cursor] != id) return false;
        out = times[cursor++];
        return true;
    }
};

} // namespace velmora
