#include "statfiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "procfiles.h"

namespace velmora {
namespace {

constexpr rlim_t kWantedOpenFiles = 16384;
constexpr rlim_t kReservedFiles = 256;

// Descriptors from this number up are not kept open under a soft limit of
// `soft`: a reserve stays free for everything else.
int KeepBelow(rlim_t soft) {
    return soft > kReservedFiles ? int(std::min<rlim_t>(soft - kReservedFiles, kWantedOpenFiles)) : 0;
}

} // namespace

StatFiles::StatFiles() : ticksPerSecond_(::sysconf(_SC_CLK_TCK)) {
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

int StatFiles::Open(int dirFd, const char* path, int flags) {
    const int fd = ::openat(dirFd, path, flags);
    if (fd >= 0 || !procfs::OutOfRoom(errno)) return fd;
    ReleaseKeptFiles(errno);
    return ::openat(dirFd, path, flags);
}

void StatFiles::ReleaseKeptFiles(int error) {
    // Out of room (the limit may have been lowered while we run): the kept
    // files give way, and from now on files are kept only below what the
    // limit leaves, or not at all when the system itself is short.
    rlimit limit{};
    keepBelow_ = error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? KeepBelow(limit.rlim_cur) : 0;
    if (release_) release_();
}

std::optional<StatFields> StatFiles::Read(int fd, CpuTimes& times) {
    if (!procfs::ReadWholeFd(fd, buffer_)) return std::nullopt;
    return Parse(times);
}

CpuTimes StatFiles::ReadAt(int dirFd, const char* path) {
    CpuTimes times;
    if (dirFd >= 0 && procfs::ReadFileAt(dirFd, path, buffer_)) Parse(times);
    return times;
}

std::optional<StatFields> StatFiles::Parse(CpuTimes& times) {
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

} // namespace velmora
