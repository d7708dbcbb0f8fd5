#include "systemqueries_linux.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "displayname.h"
#include "statparse.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxNameBytes = 259;
constexpr std::int64_t kPidMaxLimit = 4'194'304; // the kernel's ceiling for pid_max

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

// Reads a whole small file into `buffer`; false when it cannot be opened or read.
bool ReadFileAt(int dirFd, const char* path, std::string& buffer) {
    Fd fd(::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.ok()) return false;
    if (buffer.size() < 512) buffer.resize(512);
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size()) buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd.get(), buffer.data() + used, buffer.size() - used);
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
}

LinuxSystemQueries::~LinuxSystemQueries() {
    if (rootFd_ >= 0) ::close(rootFd_);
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
    if (!ReadFileAt(dirFd, path, buffer_)) return false;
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
    if (!kernel || !user) return true; // the process is there, its times are not readable
    times.kernel = *kernel;
    times.user = *user;
    times.startTime = fields->startTime;
    return true;
}

std::string LinuxSystemQueries::ProcessName(int processFd, std::uint32_t id, const CpuTimes& times,
                                            const std::string& comm, std::uint64_t flags,
                                            char state,
                                            std::unordered_map<std::uint32_t, KnownName>& names) {
    // The executable's name changes only with a new process or an exec, and an
    // exec changes the command name: read the link only then.
    if (auto known = names_.find(id); known != names_.end() && known->second.startTime == times.startTime &&
                                      known->second.comm == comm) {
        std::string name = known->second.name;
        names.emplace(id, std::move(known->second));
        return name;
    }
    // Kernel threads and zombies have no executable: their command name stands for it.
    std::string raw;
    if ((flags & kPfKthread) == 0 && state != 'Z') raw = ExecutableName(processFd);
    if (raw.empty()) raw = comm;
    std::string name = DisplayName(raw, kMaxNameBytes);
    names.emplace(id, KnownName{times.startTime, comm, name});
    return name;
}

std::vector<ProcessEntry> LinuxSystemQueries::ProcessSnapshot() {
    processTimes_.Clear();
    std::vector<ProcessEntry> entries;
    if (rootFd_ < 0) return entries;
    const std::vector<std::uint32_t> ids = ListIds(rootFd_);
    entries.reserve(ids.size() + 1);
    processTimes_.ids.reserve(ids.size() + 1);
    processTimes_.times.reserve(ids.size() + 1);

    entries.push_back({0, "[System Process]"});
    processTimes_.ids.push_back(0);
    processTimes_.times.push_back({});

    std::unordered_map<std::uint32_t, KnownName> names;
    names.reserve(ids.size());
    std::string comm;
    char idText[16];
    for (const std::uint32_t id : ids) {
        std::snprintf(idText, sizeof idText, "%u", id);
        // One descriptor for the process: every file read through it belongs to
        // the same process even when its id is taken over meanwhile.
        Fd processFd(::openat(rootFd_, idText, O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!processFd.ok()) continue; // ended since the listing
        CpuTimes times;
        std::uint64_t flags = 0;
        char state = 0;
        if (!ReadStat(processFd.get(), "stat", times, &comm, &flags, &state)) {
            if (errno == ENOENT || errno == ESRCH) continue;
            entries.push_back({id, {}});
        } else {
            entries.push_back({id, ProcessName(processFd.get(), id, times, comm, flags, state, names)});
        }
        processTimes_.ids.push_back(id);
        processTimes_.times.push_back(times);
    }
    names_.swap(names);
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
        threadTimes_.ids.push_back(0);
        threadTimes_.times.push_back({});
    }
    char idText[16];
    std::vector<std::uint32_t> threadIds;
    for (const std::uint32_t owner : ListIds(rootFd_)) {
        std::snprintf(idText, sizeof idText, "%u/task", owner);
        Fd taskFd(::openat(rootFd_, idText, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!taskFd.ok()) continue;
        threadIds = ListIds(taskFd.get());
        for (const std::uint32_t id : threadIds) {
            std::snprintf(idText, sizeof idText, "%u/stat", id);
            CpuTimes times;
            if (!ReadStat(taskFd.get(), idText, times, nullptr, nullptr, nullptr) &&
                (errno == ENOENT || errno == ESRCH))
                continue; // ended since the listing
            entries.push_back({id, owner});
            threadTimes_.ids.push_back(id);
            threadTimes_.times.push_back(times);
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
