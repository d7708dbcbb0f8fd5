#include "systemqueries_linux.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <utility>
#include <unistd.h>

#include "displayname.h"
#include "statparse.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxNameBytes = 259;
constexpr std::int64_t kPidMaxLimit = 4'194'304; // the kernel's ceiling for pid_max
constexpr rlim_t kWantedOpenFiles = 16384;
constexpr rlim_t kReservedFiles = 256;
// However quiet the counters of loadavg stay, /proc is listed again at least
// this often: a process can come back at an id without their moving.
constexpr std::int64_t kRelistAtLeastEveryMs = 2000;

// Descriptors from this number up are not kept open under a soft limit of
// `soft`: a reserve stays free for everything else.
int KeepBelow(rlim_t soft) {
    return soft > kReservedFiles ? int(std::min<rlim_t>(soft - kReservedFiles, kWantedOpenFiles)) : 0;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

struct LinuxDirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// Calls `visit(id)` for every entry of the open directory whose name is a
// decimal id that fits in 32 bits.
template <typename Visit> void ForEachId(int dirFd, Visit visit) {
    alignas(LinuxDirent64) char chunk[32 * 1024];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dirFd, chunk, sizeof chunk);
        if (got <= 0) return;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const LinuxDirent64*>(chunk + offset);
            offset += entry->d_reclen;
            std::uint64_t id = 0;
            const char* c = entry->d_name;
            if (*c == '\0') continue;
            for (; *c >= '0' && *c <= '9' && id <= 0xFFFFFFFFu; ++c) id = id * 10 + unsigned(*c - '0');
            if (*c == '\0' && id <= 0xFFFFFFFFu) visit(static_cast<std::uint32_t>(id));
        }
    }
}

// Reads the whole small file behind `fd`, from its start, into `buffer`; false
// when it cannot be read. Reading from the start again makes /proc write the
// file afresh, so a descriptor kept open gives the present state.
bool ReadWholeFd(int fd, std::string& buffer) {
    if (buffer.size() < 512) buffer.resize(512);
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size()) buffer.resize(buffer.size() * 2);
        const ssize_t got = ::pread(fd, buffer.data() + used, buffer.size() - used, off_t(used));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
        // A short read is the end: /proc writes a stat line whole, and a plain
        // file falls short only at its end. This spares a second read per file.
        if (used < buffer.size()) break;
    }
    buffer.resize(used);
    return true;
}

// Reads a whole small file into `buffer`; false when it cannot be opened or read.
bool ReadFileAt(int dirFd, const char* path, std::string& buffer) {
    Fd fd(::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    return fd.ok() && ReadWholeFd(fd.get(), buffer);
}

// 0 when the process behind the open folder `processFd` is still there and
// started at `startTime`; otherwise the error to report for it.
ErrorCode CheckSameProcess(int processFd, std::uint64_t startTime, std::string& buffer) {
    if (!ReadFileAt(processFd, "stat", buffer)) return errno == EACCES || errno == EPERM ? EPERM : ESRCH;
    const auto fields = ParseStat(buffer);
    return fields && fields->startTime == startTime ? 0 : ESRCH;
}

// Open failures that say nothing about the process: the limit of open files,
// or the kernel's memory, ran out.
bool OutOfRoom(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

void CloseKept(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string ExecutableName(int processFd) {
    char target[4096];
    const ssize_t length = ::readlinkat(processFd, "exe", target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
    std::string_view path(target, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return std::string(path);
}

} // namespace

LinuxSystemQueries::LinuxSystemQueries(std::string procRoot)
    : root_(std::move(procRoot)), ticksPerSecond_(::sysconf(_SC_CLK_TCK)) {
    rootFd_ = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Stat files are kept open between refreshes, one per process: room for
    // them comes from raising the soft limit toward the hard one (the program
    // waits with poll, never select, so high descriptor numbers are safe), and
    // a reserve stays free for everything else.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        const rlim_t wanted = std::min<rlim_t>(limit.rlim_max, kWantedOpenFiles);
        if (limit.rlim_cur < wanted) {
            rlimit raised = limit;
            raised.rlim_cur = wanted;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
        }
        keepBelow_ = KeepBelow(limit.rlim_cur);
    }
}

LinuxSystemQueries::~LinuxSystemQueries() {
    for (auto& [id, known] : processes_) Forget(known);
    ForgetThreads();
    if (rootFd_ >= 0) ::close(rootFd_);
}

void LinuxSystemQueries::CloseFiles(KnownProcess& known) {
    CloseKept(known.dirFd);
    CloseKept(known.statFd);
}

void LinuxSystemQueries::Forget(KnownProcess& known) {
    CloseFiles(known);
    known.named = false;
}

int LinuxSystemQueries::OpenWithRoom(int dirFd, const char* path, int flags) {
    const int fd = ::openat(dirFd, path, flags);
    if (fd >= 0 || !OutOfRoom(errno)) return fd;
    ReleaseKeptFiles(errno);
    return ::openat(dirFd, path, flags);
}

void LinuxSystemQueries::ReleaseKeptFiles(int error) {
    // Out of room (the limit may have been lowered while we run): the kept
    // files give way, and from now on files are kept only below what the
    // limit leaves, or not at all when the system itself is short.
    rlimit limit{};
    keepBelow_ = error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? KeepBelow(limit.rlim_cur) : 0;
    // Only descriptors are let go: the entries stay, as callers may hold them.
    for (auto& [id, known] : processes_) CloseFiles(known);
    for (auto& [owner, known] : threadsOf_) {
        for (int& fd : known.statFds) CloseKept(fd);
        known.complete = false;
    }
}

std::vector<std::uint32_t> LinuxSystemQueries::ListIds(int dirFd) {
    std::vector<std::uint32_t> ids;
    if (::lseek(dirFd, 0, SEEK_SET) < 0) return ids;
    ForEachId(dirFd, [&](std::uint32_t id) {
        if (id != 0) ids.push_back(id);
    });
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<StatFields> LinuxSystemQueries::ReadStatFd(int fd, CpuTimes& times) {
    if (!ReadWholeFd(fd, buffer_)) return std::nullopt;
    return ParseStatBuffer(times);
}

std::optional<StatFields> LinuxSystemQueries::ParseStatBuffer(CpuTimes& times) {
    auto fields = ParseStat(buffer_);
    if (!fields) {
        errno = EINVAL; // there, but malformed
        return fields;
    }
    const auto kernel = TicksTo100ns(fields->stime, ticksPerSecond_);
    const auto user = TicksTo100ns(fields->utime, ticksPerSecond_);
    if (!kernel || !user) return fields; // the process is there, its times are not readable
    times.kernel = *kernel;
    times.user = *user;
    times.startTime = fields->startTime;
    return fields;
}

LinuxSystemQueries::Outcome LinuxSystemQueries::ReadProcess(std::uint32_t id, KnownProcess& known,
                                                            CpuTimes& times) {
    std::optional<StatFields> fields;
    if (known.statFd >= 0) {
        // Kept open, the file stays bound to the process it was opened for:
        // once that has ended, reads fail, and the id may name another by now.
        fields = ReadStatFd(known.statFd, times);
        if (!fields && errno != ENOENT && errno != ESRCH) {
            known.named = false;
            return kUnreadable;
        }
        if (!fields) {
            Forget(known);
            times = {};
        }
    }

    Fd processFd, statFd;
    if (!fields) {
        // One folder for the process: every file read through it belongs to
        // the same process even when its id is taken over meanwhile.
        char idText[16];
        std::snprintf(idText, sizeof idText, "%u", id);
        processFd.reset(OpenWithRoom(rootFd_, idText, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (processFd.ok()) statFd.reset(OpenWithRoom(processFd.get(), "stat", O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (statFd.ok()) fields = ReadStatFd(statFd.get(), times);
        if (!fields) {
            // Only a process that is no more is left out; one we may not read,
            // or could not for want of room, is listed with zero times.
            known.named = false;
            return errno == ENOENT || errno == ESRCH ? kGone : kUnreadable;
        }
        known.startTime = times.startTime;
        if (processFd.get() < keepBelow_ && statFd.get() < keepBelow_) {
            known.dirFd = processFd.release();
            known.statFd = statFd.release();
        }
    }

    // The name holds while the process runs the same program; any exec maps
    // code and stack anew (where they are hidden from us, so is the
    // executable, and the command name read here each time is the name).
    if (known.named && known.marks.Match(times.startTime, *fields)) return kRead;
    known.marks = {times.startTime, fields->startCode, fields->endCode, fields->startStack,
                   std::string(fields->comm)};
    // Kernel threads and zombies have no executable: their command name stands for it.
    std::string raw;
    const int dirFd = known.dirFd >= 0 ? known.dirFd : processFd.get();
    if ((fields->flags & kPfKthread) == 0 && fields->state != 'Z') raw = ExecutableName(dirFd);
    known.name = DisplayName(raw.empty() ? known.marks.comm : raw, kMaxNameBytes);
    known.named = true;
    return kRead;
}

std::optional<LinuxSystemQueries::TaskCounters> LinuxSystemQueries::ReadTaskCounters() {
    // The last two fields of loadavg: "running/tasks lastId".
    if (!ReadFileAt(rootFd_, "loadavg", buffer_)) return std::nullopt;
    std::string_view text(buffer_);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const std::size_t space = text.rfind(' ');
    const std::size_t slash = text.rfind('/', space);
    if (space == std::string_view::npos || slash == std::string_view::npos) return std::nullopt;
    TaskCounters counters;
    const char* end = text.data() + text.size();
    const auto lastId = std::from_chars(text.data() + space + 1, end, counters.lastId);
    const auto tasks = std::from_chars(text.data() + slash + 1, text.data() + space, counters.tasks);
    if (lastId.ec != std::errc() || lastId.ptr != end || tasks.ec != std::errc() ||
        tasks.ptr != text.data() + space)
        return std::nullopt;
    return counters;
}

const std::vector<std::uint32_t>& LinuxSystemQueries::ListedIds() {
    // Every process or thread that starts takes a new id, and the kernel tells
    // the last id it handed out: while that stays the same, the last listing
    // still holds every process, less those that have ended, which fail to
    // read. A process can also come back at an id handed out before (restored
    // from a checkpoint); the count of tasks then grows with no new id. What
    // neither shows (one ended as one came back) waits for the listing that
    // comes at least every two seconds.
    const std::optional<TaskCounters> counters = ReadTaskCounters();
    const std::int64_t now = NowMs();
    if (!counters || !counters_ || counters->lastId != counters_->lastId || counters->tasks > counters_->tasks ||
        now - listedAtMs_ >= kRelistAtLeastEveryMs) {
        listedIds_ = ListIds(rootFd_);
        listedAtMs_ = now;
    }
    counters_ = counters;
    return listedIds_;
}

std::vector<ProcessEntry> LinuxSystemQueries::ProcessSnapshot() {
    processTimes_.Clear();
    std::vector<ProcessEntry> entries;
    if (rootFd_ < 0) return entries;
    const std::vector<std::uint32_t>& ids = ListedIds();
    entries.reserve(ids.size() + 1);
    processTimes_.ids.reserve(ids.size() + 1);
    processTimes_.times.reserve(ids.size() + 1);

    entries.push_back({0, "[System Process]"});
    processTimes_.ids.push_back(0);
    processTimes_.times.push_back({});

    // Kept task files cost the kernel a page each: only while the thread list
    // is being refreshed are they worth it.
    if (++processSnapshotsWithoutThreads_ > 1 && !threadsOf_.empty()) ForgetThreads();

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
        case kRead: entries.push_back({id, known.name}); break;
        }
        processTimes_.ids.push_back(id);
        processTimes_.times.push_back(times);
    }
    // An ended process's id comes back as a new id handed out, or as a grown
    // count of tasks, which bring a new listing.
    if (!gone.empty())
        std::erase_if(listedIds_, [&](std::uint32_t id) { return std::binary_search(gone.begin(), gone.end(), id); });
    // Processes no longer listed have ended: their files go.
    if (processes_.size() > entries.size() - 1) ForgetUnlisted(processes_, generation_);
    return entries;
}

void LinuxSystemQueries::Forget(KnownThreads& known) {
    for (int& fd : known.statFds) CloseKept(fd);
    known.ids.clear();
    known.statFds.clear();
    known.times.clear();
    known.complete = false;
}

void LinuxSystemQueries::ForgetThreads() {
    for (auto& [owner, known] : threadsOf_) Forget(known);
    threadsOf_.clear();
}

bool LinuxSystemQueries::ReadKnownThreads(std::uint32_t owner, KnownThreads& known) {
    if (!known.complete) return false;
    const auto leader = std::find(known.ids.begin(), known.ids.end(), owner);
    if (leader == known.ids.end()) return false;
    const std::size_t leaderIndex = std::size_t(leader - known.ids.begin());
    // The leader first: when its count of live threads equals the threads
    // listed before and each of them is still there when read after it, no
    // thread can have started or ended in between, and a listing would give
    // the same threads. (An ended leader is not counted, but still listed.)
    known.times.resize(known.ids.size());
    known.times[leaderIndex] = {};
    const auto leaderFields = ReadStatFd(known.statFds[leaderIndex], known.times[leaderIndex]);
    if (!leaderFields || leaderFields->numThreads != known.ids.size() || leaderFields->state == 'Z' ||
        leaderFields->state == 'X')
        return false;
    for (std::size_t i = 0; i < known.ids.size(); ++i) {
        if (i == leaderIndex) continue;
        known.times[i] = {};
        if (!ReadStatFd(known.statFds[i], known.times[i])) return false;
    }
    return true;
}

void LinuxSystemQueries::ListThreads(std::uint32_t owner, KnownThreads& known) {
    Forget(known);
    char idText[16];
    std::snprintf(idText, sizeof idText, "%u/task", owner);
    Fd taskFd(OpenWithRoom(rootFd_, idText, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!taskFd.ok()) return;
    known.complete = true;
    for (const std::uint32_t id : ListIds(taskFd.get())) {
        std::snprintf(idText, sizeof idText, "%u/stat", id);
        CpuTimes times;
        Fd statFd(OpenWithRoom(taskFd.get(), idText, O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!statFd.ok() || !ReadStatFd(statFd.get(), times)) {
            if (errno == ENOENT || errno == ESRCH) continue; // ended since the listing
            known.complete = false; // listed with zero times: read afresh next time
        }
        if (statFd.get() >= keepBelow_) known.complete = false;
        known.ids.push_back(id);
        known.statFds.push_back(statFd.get() < keepBelow_ ? statFd.release() : -1);
        known.times.push_back(times);
    }
}

std::vector<ThreadEntry> LinuxSystemQueries::ThreadSnapshot() {
    threadTimes_.Clear();
    processSnapshotsWithoutThreads_ = 0;
    std::vector<ThreadEntry> entries;
    if (rootFd_ < 0) return entries;
    // The idle pseudo-process has one thread per logical processor.
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF));
    for (long i = 0; i < processors; ++i) {
        entries.push_back({0, 0});
        threadTimes_.ids.push_back(0);
        threadTimes_.times.push_back({});
    }
    const std::vector<std::uint32_t>& owners = ListedIds();
    ++threadGeneration_;
    for (const std::uint32_t owner : owners) {
        KnownThreads& known = threadsOf_[owner];
        known.listed = threadGeneration_;
        // Each process's task folder is listed again only when its threads may
        // have changed; otherwise its kept stat files are only read.
        if (!ReadKnownThreads(owner, known)) ListThreads(owner, known);
        for (std::size_t i = 0; i < known.ids.size(); ++i) {
            entries.push_back({known.ids[i], owner});
            threadTimes_.ids.push_back(known.ids[i]);
            threadTimes_.times.push_back(known.times[i]);
        }
    }
    if (threadsOf_.size() > owners.size()) ForgetUnlisted(threadsOf_, threadGeneration_);
    return entries;
}

bool LinuxSystemQueries::SnapshotTimes::Take(std::uint32_t id, CpuTimes& out) {
    if (cursor >= ids.size() || ids[cursor] != id) return false;
    out = times[cursor++];
    return true;
}

CpuTimes LinuxSystemQueries::ReadTimes(const std::string& relativePath) {
    CpuTimes times;
    if (rootFd_ >= 0 && ReadFileAt(rootFd_, relativePath.c_str(), buffer_)) ParseStatBuffer(times);
    return times;
}

CpuTimes LinuxSystemQueries::QueryProcessTimes(std::uint32_t id) {
    CpuTimes times;
    if (processTimes_.Take(id, times) || id == 0) return times;
    return ReadTimes(std::to_string(id) + "/stat");
}

CpuTimes LinuxSystemQueries::QueryThreadTimes(std::uint32_t threadId, std::uint32_t ownerId) {
    CpuTimes times;
    if (threadTimes_.Take(threadId, times) || threadId == 0) return times;
    // The thread's own times: /proc/TID/stat would sum its whole process.
    const std::uint32_t owner = ownerId != 0 ? ownerId : threadId;
    return ReadTimes(std::to_string(owner) + "/task/" + std::to_string(threadId) + "/stat");
}

ErrorCode LinuxSystemQueries::TerminateById(std::int64_t id, std::uint64_t startTime) {
    // kill(0) signals our own process group and kill(-1) every process we may
    // signal: such ids never reach the system. The kernel hands out ids below
    // pid_max only.
    std::int64_t pidMax = kPidMaxLimit;
    if (rootFd_ >= 0 && ReadFileAt(rootFd_, "sys/kernel/pid_max", buffer_)) {
        const long long value = std::atoll(buffer_.c_str());
        if (value > 0 && value < kPidMaxLimit) pidMax = value;
    }
    if (id <= 0 || id >= pidMax) return EINVAL;
    const auto pid = static_cast<pid_t>(id);

    // The folder held since the listing names the process that was shown and
    // no other: one that took its id over since, however soon, is out of reach.
    if (const auto known = processes_.find(std::uint32_t(pid));
        known != processes_.end() && known->second.dirFd >= 0 && known->second.startTime == startTime)
        return SignalThrough(known->second.dirFd, startTime, pid);

    // Not held: opened now through the same /proc the list was read from, and
    // checked to hold the process that was shown.
    char idText[16];
    std::snprintf(idText, sizeof idText, "%d", pid);
    Fd processFd(::openat(rootFd_, idText, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!processFd.ok()) return errno == EACCES || errno == EPERM ? EPERM : ESRCH;
    if (startTime != 0)
        if (const ErrorCode code = CheckSameProcess(processFd.get(), startTime, buffer_)) return code;
    return SignalThrough(processFd.get(), startTime, pid);
}

ErrorCode LinuxSystemQueries::SignalThrough(int processFd, std::uint64_t startTime, pid_t pid) {
    // A /proc folder serves as a process descriptor: the signal reaches that
    // process only, and the kernel refuses one outside our pid namespace
    // (a /proc of another namespace lists ids that are not ours). Linux checks
    // the right to end a process here, at the signal.
    if (::syscall(SYS_pidfd_send_signal, processFd, SIGKILL, nullptr, 0) == 0) return 0;
    if (errno != ENOSYS) return static_cast<ErrorCode>(errno);
    // A kernel without process descriptors: by id, where the ids are ours, and
    // only while the process shown still holds it.
    if (!ReadsOwnNamespace()) return ENOSYS;
    if (startTime != 0)
        if (const ErrorCode code = CheckSameProcess(processFd, startTime, buffer_)) return code;
    return ::kill(pid, SIGKILL) == 0 ? 0 : static_cast<ErrorCode>(errno);
}

bool LinuxSystemQueries::ReadsOwnNamespace() {
    // /proc/self names the reader by its id in the namespace of that /proc.
    char target[32];
    const ssize_t length = ::readlinkat(rootFd_, "self", target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    return std::to_string(::getpid()) == target;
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
