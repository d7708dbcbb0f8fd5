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
        if (limit.rlim_cur > kReservedFiles)
            keepBelow_ = int(std::min<rlim_t>(limit.rlim_cur - kReservedFiles, kWantedOpenFiles));
    }
}

LinuxSystemQueries::~LinuxSystemQueries() {
    for (auto& [id, known] : processes_) Forget(known);
    ForgetThreads();
    if (rootFd_ >= 0) ::close(rootFd_);
}

void LinuxSystemQueries::Forget(KnownProcess& known) {
    if (known.statFd >= 0) ::close(known.statFd);
    known.statFd = -1;
    known.named = false;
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

bool LinuxSystemQueries::ReadStat(int dirFd, const char* path, CpuTimes& times, std::string* comm,
                                  std::uint64_t* flags, char* state) {
    return ReadFileAt(dirFd, path, buffer_) && ParseStatBuffer(times, comm, flags, state);
}

bool LinuxSystemQueries::ReadStatFd(int fd, CpuTimes& times, std::string* comm, std::uint64_t* flags,
                                    char* state, std::uint64_t* numThreads) {
    return ReadWholeFd(fd, buffer_) && ParseStatBuffer(times, comm, flags, state, numThreads);
}

bool LinuxSystemQueries::ParseStatBuffer(CpuTimes& times, std::string* comm, std::uint64_t* flags,
                                         char* state, std::uint64_t* numThreads) {
    const auto fields = ParseStat(buffer_);
    if (!fields) {
        errno = EINVAL; // there, but malformed
        return false;
    }
    const auto kernel = TicksTo100ns(fields->stime, ticksPerSecond_);
    const auto user = TicksTo100ns(fields->utime, ticksPerSecond_);
    if (comm) comm->assign(fields->comm);
    if (flags) *flags = fields->flags;
    if (state) *state = fields->state;
    if (numThreads) *numThreads = fields->numThreads;
    if (!kernel || !user) return true; // the process is there, its times are not readable
    times.kernel = *kernel;
    times.user = *user;
    times.startTime = fields->startTime;
    return true;
}

LinuxSystemQueries::Outcome LinuxSystemQueries::ReadProcess(std::uint32_t id, KnownProcess& known,
                                                            CpuTimes& times, std::string& comm) {
    std::uint64_t flags = 0;
    char state = 0;
    if (known.statFd >= 0) {
        // Kept open, the file stays bound to the process it was opened for:
        // once that has ended, reads fail, and the id may name another by now.
        if (ReadStatFd(known.statFd, times, &comm, &flags, &state)) {
            // The executable's name changes only with an exec, and an exec
            // changes the command name: read the link again only then.
            if (known.named && known.startTime == times.startTime && known.comm == comm) return kRead;
        } else if (errno != ENOENT && errno != ESRCH) {
            known.named = false;
            return kUnreadable;
        }
        Forget(known);
        times = {};
    }

    char idText[16];
    std::snprintf(idText, sizeof idText, "%u", id);
    // One descriptor for the process: every file read through it belongs to
    // the same process even when its id is taken over meanwhile.
    Fd processFd(::openat(rootFd_, idText, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!processFd.ok()) return kGone; // ended since the listing
    Fd statFd(::openat(processFd.get(), "stat", O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!statFd.ok() || !ReadStatFd(statFd.get(), times, &comm, &flags, &state)) {
        const bool gone = errno == ENOENT || errno == ESRCH;
        known.named = false;
        return gone ? kGone : kUnreadable;
    }
    if (statFd.get() < keepBelow_) known.statFd = statFd.release();
    // A name taken at the last snapshot holds while the process is the same and
    // has not exec'd (beyond the kept files' room, a process comes here each time).
    if (known.named && known.startTime == times.startTime && known.comm == comm) return kRead;

    // Kernel threads and zombies have no executable: their command name stands for it.
    std::string raw;
    if ((flags & kPfKthread) == 0 && state != 'Z') raw = ExecutableName(processFd.get());
    if (raw.empty()) raw = comm;
    known.name = DisplayName(raw, kMaxNameBytes);
    known.named = true;
    known.startTime = times.startTime;
    known.comm = comm;
    return kRead;
}

std::optional<std::uint64_t> LinuxSystemQueries::LastIdHandedOut() {
    // The last field of loadavg.
    if (!ReadFileAt(rootFd_, "loadavg", buffer_)) return std::nullopt;
    std::string_view text(buffer_);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const std::size_t space = text.rfind(' ');
    if (space == std::string_view::npos) return std::nullopt;
    std::uint64_t id = 0;
    const auto [end, error] = std::from_chars(text.data() + space + 1, text.data() + text.size(), id);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return id;
}

const std::vector<std::uint32_t>& LinuxSystemQueries::ListedIds() {
    // Every process or thread that starts takes a new id, and the kernel tells
    // the last id it handed out: while that stays the same, the last listing
    // still holds every process, less those that have ended, which fail to read.
    const std::optional<std::uint64_t> lastId = LastIdHandedOut();
    if (!lastId || lastId != listedAfterId_) {
        listedIds_ = ListIds(rootFd_);
        listedAfterId_ = lastId;
    }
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
    std::string comm;
    std::vector<std::uint32_t> gone;
    for (const std::uint32_t id : ids) {
        KnownProcess& known = processes_[id];
        known.listed = generation_;
        CpuTimes times;
        switch (ReadProcess(id, known, times, comm)) {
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
    // An ended process's id comes back only as a new id handed out, which
    // brings a new listing.
    if (!gone.empty())
        std::erase_if(listedIds_, [&](std::uint32_t id) { return std::binary_search(gone.begin(), gone.end(), id); });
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

void LinuxSystemQueries::Forget(KnownThreads& known) {
    for (const int fd : known.statFds)
        if (fd >= 0) ::close(fd);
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
    std::uint64_t count = 0;
    char state = 0;
    known.times[leaderIndex] = {};
    if (!ReadStatFd(known.statFds[leaderIndex], known.times[leaderIndex], nullptr, nullptr, &state,
                    &count) ||
        count != known.ids.size() || state == 'Z' || state == 'X')
        return false;
    for (std::size_t i = 0; i < known.ids.size(); ++i) {
        if (i == leaderIndex) continue;
        known.times[i] = {};
        if (!ReadStatFd(known.statFds[i], known.times[i], nullptr, nullptr, nullptr)) return false;
    }
    return true;
}

void LinuxSystemQueries::ListThreads(std::uint32_t owner, KnownThreads& known) {
    Forget(known);
    char idText[16];
    std::snprintf(idText, sizeof idText, "%u/task", owner);
    Fd taskFd(::openat(rootFd_, idText, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!taskFd.ok()) return;
    known.complete = true;
    for (const std::uint32_t id : ListIds(taskFd.get())) {
        std::snprintf(idText, sizeof idText, "%u/stat", id);
        CpuTimes times;
        Fd statFd(::openat(taskFd.get(), idText, O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!statFd.ok() || !ReadStatFd(statFd.get(), times, nullptr, nullptr, nullptr)) {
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
    if (threadsOf_.size() > owners.size()) {
        for (auto it = threadsOf_.begin(); it != threadsOf_.end();) {
            if (it->second.listed == threadGeneration_) {
                ++it;
            } else {
                Forget(it->second);
                it = threadsOf_.erase(it);
            }
        }
    }
    return entries;
}

bool LinuxSystemQueries::SnapshotTimes::Take(std::uint32_t id, CpuTimes& out) {
    if (cursor >= ids.size() || ids[cursor] != id) return false;
    out = times[cursor++];
    return true;
}

CpuTimes LinuxSystemQueries::ReadTimes(const std::string& relativePath) {
    CpuTimes times;
    if (rootFd_ >= 0) ReadStat(rootFd_, relativePath.c_str(), times, nullptr, nullptr, nullptr);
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

    // The id in the list may have been taken over since it was shown: end only
    // the process that was shown. Its folder, opened before the process itself,
    // stays bound to it; while its stat can still be read, it holds the id.
    char idText[16];
    std::snprintf(idText, sizeof idText, "%d", pid);
    Fd processFd(startTime != 0 ? ::openat(rootFd_, idText, O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
    if (startTime != 0)
        if (const ErrorCode code = CheckSameProcess(processFd.get(), startTime, buffer_)) return code;

    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0 && errno != ENOSYS) return static_cast<ErrorCode>(errno);
    Fd pidFdGuard(pidFd);
    // Still there after the open: the new descriptor holds the same process.
    if (startTime != 0)
        if (const ErrorCode code = CheckSameProcess(processFd.get(), startTime, buffer_)) return code;

    const long sent = pidFd >= 0 ? ::syscall(SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0)
                                 : ::kill(pid, SIGKILL);
    // Linux checks the right to end a process when the signal is sent, not when
    // it is opened: a refusal is reported as a refused open would be. A process
    // that ended meanwhile needs nothing more.
    if (sent < 0 && errno == EPERM) return EPERM;
    return 0;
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
