// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "statfiles.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "procfiles.h"

namespace velmora {

StatFiles::StatFiles() : ticksPerSecond_(::sysconf(_SC_CLK_TCK)) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) soft_ = limit.rlim_cur, hard_ = limit.rlim_max;
    hard_ = std::max(hard_, soft_);
    SetBounds();
}

void StatFiles::SetBounds() {
    auto below = [&](rlim_t reserve) {
        return soft_ > reserve ? int(std::min<rlim_t>(soft_ - reserve, 1 << 30)) : 0;
    };
    keepBelow_ = systemShort_ ? 0 : below(kReserved);
    pinBelow_ = below(kPinReserved);
}

bool StatFiles::RoomFor(int fd, rlim_t reserve) {
    // Kept files are worth a raised soft limit (the program waits with poll,
    // never select, so high descriptor numbers are safe): raised in steps of
    // a quarter, as far as the files kept need, so a growing list costs a
    // few calls in all, and never per file. Where it cannot be raised, the
    // files beyond are read and closed on every refresh.
    if (systemShort_ || soft_ >= hard_) return false;
    const rlim_t wanted = std::min(hard_, std::max(soft_ + soft_ / 4, rlim_t(fd) + reserve + 1));
    rlimit raised{wanted, hard_};
    if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        hard_ = soft_; // not to be asked again
        return false;
    }
    soft_ = wanted;
    SetBounds();
    return fd < (reserve == kReserved ? keepBelow_ : pinBelow_);
}

void StatFiles::NewSnapshot() {
    // The system running short of files or memory is often a passing burst
    // elsewhere: files are kept again after a wait, which doubles (up to a
    // limit) each time keeping meets the shortage again, so a lasting one
    // costs a failed open now and then on top of the plain reads. A snapshot
    // that kept files and met none ends the doubling.
    if (!systemShort_) {
        shortageWait_ = 1;
        return;
    }
    if (--snapshotsUntilKeeping_ > 0) return;
    systemShort_ = false;
    SetBounds();
}

int StatFiles::Open(int dirFd, const char* path, int flags) {
    const int fd = ::openat(dirFd, path, flags);
    if (fd >= 0 || !procfs::OutOfRoom(errno) || !ReleaseKeptFiles(errno)) return fd;
    return ::openat(dirFd, path, flags);
}

bool StatFiles::ReleaseKeptFiles(int error) {
    // Out of room: the limit was lowered while we run, or the rest of the
    // program took the reserve. The kept files give way, and from now on
    // files are kept only below what the limit leaves, or, when the system
    // itself is short, not at all for a while. Where nothing was kept since
    // the last release, nothing gives way, and opening again would meet the
    // same shortage: errno stays.
    const int saved = errno;
    rlimit limit{};
    if (error == EMFILE && ::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        soft_ = limit.rlim_cur, hard_ = std::max(limit.rlim_max, limit.rlim_cur);
    } else if (!systemShort_) {
        systemShort_ = true;
        snapshotsUntilKeeping_ = shortageWait_;
        shortageWait_ = std::min(2 * shortageWait_, kLongestShortageWait);
    }
    SetBounds();
    const bool release = std::exchange(keptSinceRelease_, false);
    if (release && release_) release_();
    errno = saved;
    return release;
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

std::optional<std::int64_t> StatFiles::ReadRunTime(int fd) {
    if (!procfs::ReadWholeFd(fd, buffer_)) return std::nullopt;
    // "run-time wait-time timeslices", the first two in nanoseconds.
    std::uint64_t nanoseconds = 0;
    const char* end = buffer_.data() + buffer_.size();
    const auto [stop, error] = std::from_chars(buffer_.data(), end, nanoseconds);
    if (error != std::errc() || stop == end || *stop != ' ') {
        errno = EINVAL; // there, but malformed
        return std::nullopt;
    }
    return std::int64_t(nanoseconds / 100);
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
