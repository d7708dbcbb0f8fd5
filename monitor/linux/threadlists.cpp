// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "threadlists.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>

#include "forgetunlisted.h"
#include "monotonicclock.h"
#include "procfiles.h"

namespace velmora {
namespace {

constexpr int kFileFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;

// A thread's row shows its run time alone, and the kernel's cheapest file of
// it, schedstat, has no split into kernel and user time: whichever file a
// thread is read from, its run time is counted whole as user time, so that
// its samples compare from one file to the other.
CpuTimes RunTimeOf(const CpuTimes& stat) {
    CpuTimes times;
    times.startTime = stat.startTime;
    if (__builtin_add_overflow(stat.kernel, stat.user, &times.user)) times.user = 0;
    return times;
}

bool Ended(int error) { return error == ENOENT || error == ESRCH; }

} // namespace

void ThreadLists::Forget(Known& known) {
    for (Thread& thread : known.threads) procfs::CloseKept(thread.fd);
    known.threads.clear();
    known.complete = false;
}

void ThreadLists::ForgetAll() {
    for (auto& [owner, known] : threadsOf_) Forget(known);
    threadsOf_.clear();
}

void ThreadLists::ReleaseFiles() {
    // The lists hold: their threads are read by path from now on.
    for (auto& [owner, known] : threadsOf_)
        for (Thread& thread : known.threads) procfs::CloseKept(thread.fd);
}

void ThreadLists::AfterProcessSnapshot() {
    if (++processSnapshotsWithoutThreads_ > 1 && !threadsOf_.empty()) ForgetAll();
}

CpuTimes ThreadLists::TimesOf(int rootFd, std::uint32_t owner, std::uint32_t id) {
    char path[48];
    procfs::FormatPath(path, "%u/task/%u/stat", owner, id);
    return RunTimeOf(files_.ReadAt(rootFd, path));
}

bool ThreadLists::ReadThread(int rootFd, std::uint32_t owner, const Thread& thread, CpuTimes& times,
                             std::optional<StatFields>& fields) {
    if (thread.fd >= 0 && thread.runTimeFile) {
        // Kept open, the file is bound to the thread it was listed with.
        const std::optional<std::int64_t> runTime = files_.ReadRunTime(thread.fd);
        if (!runTime) return false;
        times = {0, *runTime, thread.times.startTime};
        return true;
    }
    CpuTimes stat;
    if (thread.fd >= 0) {
        fields = files_.Read(thread.fd, stat);
    } else {
        // Without a kept file, an id read by its path may be a newcomer's that
        // took the id of an ended thread: its start time tells.
        char path[48];
        procfs::FormatPath(path, "%u/task/%u/stat", owner, thread.id);
        procfs::Fd statFd(files_.Open(rootFd, path, kFileFlags));
        if (statFd.ok()) fields = files_.Read(statFd.get(), stat);
        if (fields && fields->startTime != thread.times.startTime) return false;
    }
    if (!fields) return false;
    times = RunTimeOf(stat);
    return true;
}

bool ThreadLists::ReadKnown(int rootFd, std::uint32_t owner, Counted counted, Known& known) {
    if (!known.complete) return false;
    const auto leader = std::find_if(known.threads.begin(), known.threads.end(),
                                     [&](const Thread& thread) { return thread.id == owner; });
    if (leader == known.threads.end()) return false;
    // The count of live threads first: when it equals the threads listed
    // before and each of them is still there when read after it, no thread
    // can have started or ended in between, and a listing would give the
    // same threads. (An ended leader is not counted, but still listed.) The
    // count is the process's own stat line where the same request read it,
    // else its leader's, read now by path.
    if (counted.threads == 0) {
        std::optional<StatFields> fields;
        CpuTimes times;
        Thread byPath = *leader;
        byPath.fd = -1;
        if (!ReadThread(rootFd, owner, byPath, times, fields) || !fields || fields->state == 'Z' ||
            fields->state == 'X')
            return false;
        counted = {fields->numThreads, fields->startTime};
    }
    if (counted.threads != known.threads.size() || counted.startTime != leader->times.startTime) return false;
    // Each is read as its file allows, kept or opened, read and closed; the
    // leader as every other thread, to the nanosecond where schedstat tells.
    for (Thread& thread : known.threads) {
        std::optional<StatFields> fields;
        CpuTimes times;
        if (!ReadThread(rootFd, owner, thread, times, fields)) return false;
        thread.times = times;
    }
    return true;
}

void ThreadLists::ChooseKeptFile(int taskFd, std::uint32_t id, procfs::Fd& statFd, Thread& thread) {
    // A thread's schedstat gives its run time at a fraction of what the
    // kernel pays to write its stat line. Its stat line was still read once,
    // for the start time that tells it from a later thread at its id.
    if (runTimes_ != RunTimes::kNotGiven) {
        char path[32];
        procfs::FormatPath(path, "%u/schedstat", id);
        procfs::Fd runTimeFd(files_.Open(taskFd, path, kFileFlags));
        std::optional<std::int64_t> runTime;
        if (runTimeFd.ok()) runTime = files_.ReadRunTime(runTimeFd.get());
        const int error = errno;
        if (runTimes_ == RunTimes::kUntried) runTimes_ = JudgeRunTimes(runTime, error, statFd.get(), thread);
        if (runTimes_ == RunTimes::kGiven && runTime && files_.MayKeep(runTimeFd.get())) {
            thread.fd = runTimeFd.release();
            thread.runTimeFile = true;
            thread.times.kernel = 0;
            thread.times.user = *runTime;
            return;
        }
    }
    if (files_.MayKeep(statFd.get())) thread.fd = statFd.release();
}

ThreadLists::RunTimes ThreadLists::JudgeRunTimes(const std::optional<std::int64_t>& runTime, int error,
                                                 int statFd, const Thread& thread) {
    // A kernel built without schedule statistics has no schedstat, or one
    // that reads zero for every task: a thread whose stat line shows time
    // tells. One with no time yet, or a failed read for other reasons,
    // leaves it to the next thread.
    if (runTime) {
        if (*runTime > 0) return RunTimes::kGiven;
        return thread.times.user > 0 ? RunTimes::kNotGiven : RunTimes::kUntried;
    }
    if (error == EINVAL) return RunTimes::kNotGiven;
    CpuTimes again;
    if (error == ENOENT && files_.Read(statFd, again)) return RunTimes::kNotGiven; // the thread is there, the file not
    return RunTimes::kUntried;
}

bool ThreadLists::ReadNew(int taskFd, std::uint32_t id, Thread& thread, bool& readable) {
    thread = {};
    thread.id = id;
    char path[32];
    procfs::FormatPath(path, "%u/stat", id);
    procfs::Fd statFd(files_.Open(taskFd, path, kFileFlags));
    CpuTimes stat;
    if (!statFd.ok() || !files_.Read(statFd.get(), stat)) {
        if (Ended(errno)) return false; // ended since the listing
        readable = false;               // listed with zero times: read afresh next time
        return true;
    }
    thread.times = RunTimeOf(stat);
    ChooseKeptFile(taskFd, id, statFd, thread);
    return true;
}

void ThreadLists::List(int rootFd, std::uint32_t owner, Known& known) {
    char path[32];
    procfs::FormatPath(path, "%u/task", owner);
    procfs::Fd taskFd(files_.Open(rootFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!taskFd.ok()) {
        if (Ended(errno))
            Forget(known);
        else
            ListWithoutFolder(rootFd, owner, known);
        return;
    }
    // A thread listed before whose kept file still reads is the same thread:
    // it needs no file opened again.
    std::vector<Thread> before = std::move(known.threads);
    known.threads.clear();
    known.threads.reserve(before.size());
    known.complete = true;
    auto old = before.begin();
    for (const std::uint32_t id : procfs::ListIds(taskFd.get())) {
        for (; old != before.end() && old->id < id; ++old) procfs::CloseKept(old->fd);
        Thread thread;
        if (old != before.end() && old->id == id) {
            thread = *old++;
            std::optional<StatFields> fields;
            CpuTimes times;
            if (thread.fd >= 0 && ReadThread(rootFd, owner, thread, times, fields)) {
                thread.times = times;
                known.threads.push_back(thread);
                continue;
            }
            procfs::CloseKept(thread.fd);
        }
        bool readable = true;
        if (!ReadNew(taskFd.get(), id, thread, readable)) continue;
        known.complete &= readable;
        known.threads.push_back(thread);
    }
    for (; old != before.end(); ++old) procfs::CloseKept(old->fd);
}

void ThreadLists::ListWithoutFolder(int rootFd, std::uint32_t owner, Known& known) {
    // The process is there but its task folder could not be opened (no
    // descriptor or memory to spare, or refused): its threads as last
    // listed, or at least its leader, are read as processes are, by path
    // where a file can be had and with zero times where not, and the folder
    // is listed again next time.
    known.complete = false;
    if (known.threads.empty()) known.threads.emplace_back().id = owner;
    std::size_t stay = 0;
    for (Thread& thread : known.threads) {
        std::optional<StatFields> fields;
        CpuTimes times;
        if (thread.fd >= 0 && ReadThread(rootFd, owner, thread, times, fields)) {
            thread.times = times;
        } else {
            procfs::CloseKept(thread.fd);
            char path[48];
            procfs::FormatPath(path, "%u/task/%u/stat", owner, thread.id);
            procfs::Fd statFd(files_.Open(rootFd, path, kFileFlags));
            CpuTimes stat;
            if (statFd.ok() && files_.Read(statFd.get(), stat))
                thread.times = RunTimeOf(stat);
            else if (Ended(errno))
                continue;
            else
                thread.times = {};
        }
        known.threads[stay++] = thread;
    }
    known.threads.resize(stay);
}

void ThreadLists::Snapshot(int rootFd, const std::vector<std::uint32_t>& owners, const CountOf& countOf,
                           std::vector<ThreadEntry>& entries, SnapshotTimes& times, const std::atomic<bool>& stop) {
    processSnapshotsWithoutThreads_ = 0;
    ++generation_;
    for (const std::uint32_t owner : owners) {
        if (stop.load(std::memory_order_relaxed)) return;
        Known& known = threadsOf_[owner];
        known.listed = generation_;
        // Each process's task folder is listed again only when its threads may
        // have changed; otherwise its kept files are only read.
        if (!ReadKnown(rootFd, owner, countOf(owner), known)) List(rootFd, owner, known);
        const std::int64_t readAt = MonotonicMs();
        for (const Thread& thread : known.threads) {
            entries.push_back({thread.id, owner});
            CpuTimes read = thread.times;
            read.readAtMs = readAt;
            times.Add(thread.id, read);
        }
    }
    // Processes no longer listed have ended: their files go.
    ForgetUnlisted(threadsOf_, owners.size(), generation_, Forget);
}

} // namespace velmora
