// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "systemqueries_linux.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "ending.h"
#include "forgetunlisted.h"
#include "monotonicclock.h"
#include "procfiles.h"
#include "systemtimes.h"

namespace velmora {

LinuxSystemQueries::LinuxSystemQueries(std::string procRoot) : root_(std::move(procRoot)) {
    rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    files_.OnOutOfRoom([this] { ReleaseKeptFiles(); });
}

LinuxSystemQueries::~LinuxSystemQueries() {
    for (auto& [id, known] : processes_) Forget(known);
    if (rootFd_ >= 0) ::close(rootFd_);
}

void LinuxSystemQueries::CloseFiles(KnownProcess& known) {
    procfs::CloseKept(known.statFd);
    procfs::CloseKept(known.pinFd);
}

void LinuxSystemQueries::Forget(KnownProcess& known) {
    CloseFiles(known);
    known.name.Forget();
}

void LinuxSystemQueries::ReleaseKeptFiles() {
    // Only stat files are let go, and the entries stay, as callers may hold
    // them; the few folders held to end the right process stay too.
    for (auto& [id, known] : processes_) procfs::CloseKept(known.statFd);
    threads_.ReleaseFiles();
}

LinuxSystemQueries::Outcome LinuxSystemQueries::Unreadable(KnownProcess& known, CpuTimes& times, int error) {
    known.name.Forget();
    known.startTime = 0;
    known.threadCount = 0;
    known.readError = error != 0 ? static_cast<ErrorCode>(error) : EIO;
    times = {};
    return kUnreadable;
}

std::uint64_t LinuxSystemQueries::BootTicks() const {
    // The start time of /proc/PID/stat is the boot-time clock at the fork,
    // in the reader's time namespace as this clock is, cut to whole ticks.
    timespec now{};
    const long perSecond = files_.ticksPerSecond();
    if (perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return 0; // every row then unsure
    const auto seconds = std::uint64_t(now.tv_sec), nanoseconds = std::uint64_t(now.tv_nsec);
    if (1'000'000'000 % perSecond == 0) return seconds * perSecond + nanoseconds / (1'000'000'000 / perSecond);
    // A rate that does not divide a second is rounded the kernel's own way: a
    // tick less is on the safe side.
    const std::uint64_t ticks = seconds * perSecond + nanoseconds * perSecond / 1'000'000'000;
    return ticks > 0 ? ticks - 1 : 0;
}

LinuxSystemQueries::Outcome LinuxSystemQueries::ReadAfresh(std::uint32_t id, KnownProcess& known, CpuTimes& times,
                                                           procfs::Fd& statFd, std::optional<StatFields>& fields) {
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    if (known.pinFd >= 0) {
        // Through the folder held for the process: the file is that process's.
        statFd.reset(files_.Open(known.pinFd, "stat", kFlags));
        if (statFd.ok()) fields = files_.Read(statFd.get(), times);
        if (fields) return kRead;
        if (errno != ENOENT && errno != ESRCH) return Unreadable(known, times, errno);
        Forget(known); // it has ended: the id is looked up afresh
        times = {};
    }
    char path[24];
    procfs::FormatPath(path, "%u/stat", id);
    statFd.reset(files_.Open(rootFd_, path, kFlags));
    if (statFd.ok()) fields = files_.Read(statFd.get(), times);
    if (!fields) {
        // Only a process that is no more is left out; one we may not read,
        // or could not for want of room, is listed with zero times.
        if (errno != ENOENT && errno != ESRCH) return Unreadable(known, times, errno);
        known.name.Forget();
        known.startTime = 0;
        return kGone;
    }
    return kRead;
}

LinuxSystemQueries::Outcome LinuxSystemQueries::ReadProcess(std::uint32_t id, KnownProcess& known,
                                                            CpuTimes& times, std::uint64_t boot) {
    std::optional<StatFields> fields;
    if (known.statFd >= 0) {
        // Kept open, the file stays bound to the process it was opened for:
        // once that has ended, reads fail, and the id may name another by now.
        fields = files_.Read(known.statFd, times);
        if (!fields && errno != ENOENT && errno != ESRCH) return Unreadable(known, times, errno);
        if (!fields) {
            Forget(known);
            times = {};
        }
    }
    // One file a process: where the budget has no room for it, the stat file
    // is opened, read and closed on every refresh, through the root.
    procfs::Fd plain;
    if (!fields) {
        if (const Outcome outcome = ReadAfresh(id, known, times, plain, fields); outcome != kRead) return outcome;
        if (files_.MayKeep(plain.get())) {
            known.statFd = plain.release();
            procfs::CloseKept(known.pinFd); // the kept file tells the process apart now
        }
    }
    const int statFd = known.statFd >= 0 ? known.statFd : plain.get();
    known.startTime = fields->startTime;
    known.threadCount = fields->state == 'Z' || fields->state == 'X' ? 0 : fields->numThreads;
    known.readError = 0;

    // Read by its id, the executable may be a newcomer's: confirmed below.
    const ExeLink exe = known.pinFd >= 0 ? ExeLink{known.pinFd, 0} : ExeLink{rootFd_, id};
    bool confirm = known.name.Update(*fields, exe) && known.pinFd < 0;

    // A process that started before the clock read is told apart from any
    // later holder of its id by its start tick; one that started within the
    // tick of the read only by something bound to it: its stat file kept, or
    // else its folder, held until a later snapshot's read makes it sure.
    const bool sure = fields->startTime < boot;
    if (sure) {
        procfs::CloseKept(known.pinFd);
    } else if (known.statFd < 0 && known.pinFd < 0) {
        char path[16];
        procfs::FormatPath(path, "%u", id);
        const int pin = files_.Open(rootFd_, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (files_.MayPin(pin)) {
            known.pinFd = pin;
            confirm = true;
        } else if (pin >= 0) {
            ::close(pin);
        }
    }
    if (confirm) {
        // The file read before still reads: its process held the id all
        // along, so the executable read and the folder opened by id are its own.
        CpuTimes again;
        if (!files_.Read(statFd, again)) {
            const int error = errno;
            Forget(known);
            return error == ENOENT || error == ESRCH ? kGone : Unreadable(known, times, error);
        }
    }
    return kRead;
}

std::vector<ProcessEntry> LinuxSystemQueries::ProcessSnapshot() {
    countsFresh_ = false;
    processTimes_.Clear();
    std::vector<ProcessEntry> entries;
    if (rootFd_ < 0) return entries;
    // Read before any stat line of the snapshot: a process that holds a
    // listed id after it started after it.
    const std::uint64_t boot = BootTicks();
    files_.NewSnapshot();
    const std::vector<std::uint32_t>& ids = listing_.Ids(rootFd_, NowMs(), files_.buffer());
    entries.reserve(ids.size() + 1);
    processTimes_.ids.reserve(ids.size() + 1);
    processTimes_.times.reserve(ids.size() + 1);

    entries.push_back({0, "[System Process]"});
    processTimes_.Add(0, {});
    threads_.AfterProcessSnapshot();

    ++generation_;
    std::vector<std::uint32_t> gone;
    for (const std::uint32_t id : ids) {
        // The window is closing: nothing read is shown.
        if (interrupted_.load(std::memory_order_relaxed)) return {};
        KnownProcess& known = processes_[id];
        known.listed = generation_;
        CpuTimes times;
        switch (ReadProcess(id, known, times, boot)) {
        case kGone:
            known.listed = 0;
            gone.push_back(id);
            continue;
        case kUnreadable: entries.push_back({id, {}}); break;
        case kRead: entries.push_back({id, known.name.name()}); break;
        }
        known.listedBoot = boot;
        times.readAtMs = MonotonicMs();
        processTimes_.Add(id, times);
    }
    listing_.Drop(gone);
    // Processes no longer listed have ended: their files go.
    ForgetUnlisted(processes_, entries.size() - 1, generation_, Forget);
    processTimes_.GiveBackRoom();
    heap_.AfterSnapshot(entries.size());
    countsFresh_ = true;
    return entries;
}

std::vector<ThreadEntry> LinuxSystemQueries::ThreadSnapshot() {
    threadTimes_.Clear();
    std::vector<ThreadEntry> entries;
    if (rootFd_ < 0 || interrupted_.load(std::memory_order_relaxed)) return entries;
    files_.NewSnapshot();
    // The idle pseudo-process has one thread per logical processor.
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF));
    for (long i = 0; i < processors; ++i) {
        entries.push_back({0, 0});
        threadTimes_.Add(0, {});
    }
    // A process's own stat line, read moments ago in the same request, says
    // how many threads it has: its leader's need not be read again for that.
    const auto countOf = [this](std::uint32_t owner) -> ThreadLists::Counted {
        const auto known = processes_.find(owner);
        if (!countsFresh_ || known == processes_.end() || known->second.listed != generation_) return {};
        return {known->second.threadCount, known->second.startTime};
    };
    threads_.Snapshot(rootFd_, listing_.Ids(rootFd_, NowMs(), files_.buffer()), countOf, entries, threadTimes_,
                      interrupted_);
    countsFresh_ = false;
    if (interrupted_.load(std::memory_order_relaxed)) return {};
    threadTimes_.GiveBackRoom();
    return entries;
}

CpuTimes LinuxSystemQueries::QueryProcessTimes(std::uint32_t id) {
    CpuTimes times;
    if (processTimes_.Take(id, times) || id == 0 || rootFd_ < 0) return times;
    // Out of the snapshot's order, or with none: read as a snapshot reads a
    // process, so that the one these times show can be ended. The next
    // snapshot forgets it unless it lists it.
    const std::uint64_t boot = BootTicks();
    const auto known = processes_.try_emplace(id).first;
    switch (ReadProcess(id, known->second, times, boot)) {
    case kGone:
        Forget(known->second);
        processes_.erase(known);
        return {};
    case kUnreadable: break;
    case kRead: known->second.listedBoot = boot; break;
    }
    times.readAtMs = MonotonicMs();
    return times;
}

CpuTimes LinuxSystemQueries::QueryThreadTimes(std::uint32_t threadId, std::uint32_t ownerId) {
    CpuTimes times;
    if (threadTimes_.Take(threadId, times) || threadId == 0) return times;
    // The thread's own times: /proc/TID/stat would sum its whole process.
    times = threads_.TimesOf(rootFd_, ownerId != 0 ? ownerId : threadId, threadId);
    times.readAtMs = MonotonicMs();
    return times;
}

SystemTimes LinuxSystemQueries::QuerySystemTimes() {
    SystemTimes times = ReadSystemTimes(rootFd_, files_.ticksPerSecond(), files_.buffer());
    times.readAtMs = MonotonicMs();
    return times;
}

void LinuxSystemQueries::InterruptSnapshot() { interrupted_.store(true, std::memory_order_relaxed); }

void LinuxSystemQueries::StartRequest() {
    interrupted_.store(false, std::memory_order_relaxed);
    countsFresh_ = false;
}

ErrorCode LinuxSystemQueries::TerminateById(std::int64_t id, std::uint64_t startTime) {
    Witness witness; // not shown: unknown, or shown without a start time
    const auto known = id > 0 && id <= 0xFFFFFFFF ? processes_.find(std::uint32_t(id)) : processes_.end();
    if (known != processes_.end()) {
        const KnownProcess& process = known->second;
        if (process.readError != 0) {
            witness = {Witness::kUnreadable, -1, process.readError};
        } else if (startTime != 0 && process.startTime == startTime) {
            if (process.statFd >= 0)
                witness = {Witness::kKeptStat, process.statFd};
            else if (process.pinFd >= 0)
                witness = {Witness::kPinned, process.pinFd};
            else
                witness.kind = startTime < process.listedBoot ? Witness::kStartTick : Witness::kAmbiguous;
        }
    }
    return EndProcess(rootFd_, id, startTime, witness, files_.buffer());
}

std::string LinuxSystemQueries::SystemErrorText(ErrorCode code) {
    char buffer[256];
    const char* text = ::strerror_r(static_cast<int>(code), buffer, sizeof buffer);
    std::string result = text ? text : "";
    while (!result.empty() &&
           (static_cast<unsigned char>(result.back()) <= 32 || result.back() == '.'))
        result.pop_back();
    return result;
}

std::int64_t LinuxSystemQueries::NowMs() { return MonotonicMs(); }

void LinuxSystemQueries::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::unique_ptr<SystemQueries> MakeSystemQueries() { return std::make_unique<LinuxSystemQueries>(); }

} // namespace velmora
