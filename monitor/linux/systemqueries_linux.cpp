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
#include "procfiles.h"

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
    procfs::CloseKept(known.dirFd);
    procfs::CloseKept(known.statFd);
}

void LinuxSystemQueries::Forget(KnownProcess& known) {
    CloseFiles(known);
    known.name.Forget();
}

void LinuxSystemQueries::ReleaseKeptFiles() {
    // Only descriptors are let go: the entries stay, as callers may hold them.
    for (auto& [id, known] : processes_) CloseFiles(known);
    threads_.ReleaseFiles();
}

LinuxSystemQueries::Outcome LinuxSystemQueries::ReadProcess(std::uint32_t id, KnownProcess& known,
                                                            CpuTimes& times) {
    std::optional<StatFields> fields;
    if (known.statFd >= 0) {
        // Kept open, the file stays bound to the process it was opened for:
        // once that has ended, reads fail, and the id may name another by now.
        fields = files_.Read(known.statFd, times);
        if (!fields && errno != ENOENT && errno != ESRCH) {
            known.name.Forget();
            return kUnreadable;
        }
        if (!fields) {
            Forget(known);
            times = {};
        }
    }

    procfs::Fd processFd, statFd;
    if (!fields) {
        // One folder for the process: every file read through it belongs to
        // the same process even when its id is taken over meanwhile.
        char idText[16];
        std::snprintf(idText, sizeof idText, "%u", id);
        processFd.reset(files_.Open(rootFd_, idText, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (processFd.ok()) statFd.reset(files_.Open(processFd.get(), "stat", O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (statFd.ok()) fields = files_.Read(statFd.get(), times);
        if (!fields) {
            // Only a process that is no more is left out; one we may not read,
            // or could not for want of room, is listed with zero times.
            known.name.Forget();
            return errno == ENOENT || errno == ESRCH ? kGone : kUnreadable;
        }
        known.startTime = times.startTime;
        if (files_.MayKeep(processFd.get()) && files_.MayKeep(statFd.get())) {
            known.dirFd = processFd.release();
            known.statFd = statFd.release();
        }
    }

    if (!known.name.Holds(*fields)) known.name.Take(*fields, known.dirFd >= 0 ? known.dirFd : processFd.get());
    return kRead;
}

std::vector<ProcessEntry> LinuxSystemQueries::ProcessSnapshot() {
    processTimes_.Clear();
    std::vector<ProcessEntry> entries;
    if (rootFd_ < 0) return entries;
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
        KnownProcess& known = processes_[id];
        known.listed = generation_;
        CpuTimes times;
        switch (ReadProcess(id, known, times)) {
        case kGone:
            known.listed = 0;
            gone.push_back(id);
            continue;
        case kUnreadable: entries.push_back({id, {}}); break;
        case kRead: entries.push_back({id, known.name.name()}); break;
        }
        processTimes_.Add(id, times);
    }
    listing_.Drop(gone);
    // Processes no longer listed have ended: their files go.
    if (processes_.size() > entries.size() - 1) {
        for (auto it = processes_.begin(); it != processes_.end();) {
            if (it->second.listed == generation_) {
                ++it;
            } else {
                Forget(it->second);
                it = processes_.erase(it);
            }
        }
    }
    return entries;
}

std::vector<ThreadEntry> LinuxSystemQueries::ThreadSnapshot() {
    threadTimes_.Clear();
    std::vector<ThreadEntry> entries;
    if (rootFd_ < 0) return entries;
    // The idle pseudo-process has one thread per logical processor.
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF));
    for (long i = 0; i < processors; ++i) {
        entries.push_back({0, 0});
        threadTimes_.Add(0, {});
    }
    threads_.Snapshot(rootFd_, listing_.Ids(rootFd_, NowMs(), files_.buffer()), entries, threadTimes_);
    return entries;
}

CpuTimes LinuxSystemQueries::QueryProcessTimes(std::uint32_t id) {
    CpuTimes times;
    if (processTimes_.Take(id, times) || id == 0) return times;
    return files_.ReadAt(rootFd_, (std::to_string(id) + "/stat").c_str());
}

CpuTimes LinuxSystemQueries::QueryThreadTimes(std::uint32_t threadId, std::uint32_t ownerId) {
    CpuTimes times;
    if (threadTimes_.Take(threadId, times) || threadId == 0) return times;
    // The thread's own times: /proc/TID/stat would sum its whole process.
    const std::uint32_t owner = ownerId != 0 ? ownerId : threadId;
    return files_.ReadAt(rootFd_, (std::to_string(owner) + "/task/" + std::to_string(threadId) + "/stat").c_str());
}

ErrorCode LinuxSystemQueries::TerminateById(std::int64_t id, std::uint64_t startTime) {
    int heldFolder = -1;
    if (id > 0 && id <= 0xFFFFFFFF)
        if (const auto known = processes_.find(std::uint32_t(id));
            known != processes_.end() && known->second.startTime == startTime)
            heldFolder = known->second.dirFd;
    return EndProcess(rootFd_, id, startTime, heldFolder, files_.buffer());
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

std::int64_t LinuxSystemQueries::NowMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void LinuxSystemQueries::SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::unique_ptr<SystemQueries> MakeSystemQueries() { return std::make_unique<LinuxSystemQueries>(); }

} // namespace velmora
