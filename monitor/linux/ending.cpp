// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "ending.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "procfiles.h"
#include "statparse.h"

namespace velmora {
namespace {

// The kernel's ceiling for pid_max: no process ever holds this id or a higher one.
constexpr std::int64_t kPidMaxLimit = 4'194'304;

// The error to report when a file of a process could not be read: refused,
// or no room to open it, is said as it is; anything else means it is gone.
ErrorCode ReadFailure() {
    if (errno == EACCES || errno == EPERM) return EPERM;
    return procfs::OutOfRoom(errno) ? static_cast<ErrorCode>(errno) : ESRCH;
}

// 0 when the stat line in `buffer` shows a process started at `startTime`.
ErrorCode CheckStartTime(const std::string& buffer, std::uint64_t startTime) {
    const auto fields = ParseStat(buffer);
    return fields && fields->startTime == startTime ? 0 : ESRCH;
}

// 0 when the process behind the open folder `processFd` is still there and
// started at `startTime`; otherwise the error to report for it.
ErrorCode CheckSameProcess(int processFd, std::uint64_t startTime, std::string& buffer) {
    if (!procfs::ReadFileAt(processFd, "stat", buffer)) return ReadFailure();
    return CheckStartTime(buffer, startTime);
}

bool ReadsOwnNamespace(int rootFd) {
    // /proc/self names the reader by its id in the namespace of that /proc.
    char target[32];
    const ssize_t length = ::readlinkat(rootFd, "self", target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    return std::to_string(::getpid()) == target;
}

ErrorCode SignalThrough(int rootFd, int processFd, std::uint64_t startTime, pid_t pid, std::string& buffer) {
    // A /proc folder serves as a process descriptor: the signal reaches that
    // process only, and the kernel refuses one outside our pid namespace
    // (a /proc of another namespace lists ids that are not ours). Linux checks
    // the right to end a process here, at the signal.
    if (::syscall(SYS_pidfd_send_signal, processFd, SIGKILL, nullptr, 0) == 0) return 0;
    if (errno != ENOSYS) return static_cast<ErrorCode>(errno);
    // A kernel without process descriptors: by id, where the ids are ours, and
    // only while the process shown still holds it.
    if (!ReadsOwnNamespace(rootFd)) return ENOSYS;
    if (const ErrorCode code = CheckSameProcess(processFd, startTime, buffer)) return code;
    return ::kill(pid, SIGKILL) == 0 ? 0 : static_cast<ErrorCode>(errno);
}

} // namespace

ErrorCode EndProcess(int rootFd, std::int64_t id, std::uint64_t startTime, const Witness& witness,
                     std::string& buffer) {
    // kill(0) signals our own process group and kill(-1) every process we may
    // signal: such ids never reach the system. The present pid_max does not
    // bound them: lowered, it leaves the processes above it running.
    if (id <= 0 || id >= kPidMaxLimit) return EINVAL;
    const auto pid = static_cast<pid_t>(id);

    switch (witness.kind) {
    case Witness::kNotShown: return ESRCH; // ended by the last snapshot, or never shown
    // Shown without a start time, it could be any process that holds the id
    // by now, one of our own among them.
    case Witness::kUnreadable: return witness.error;
    // Started within the tick of the snapshot that listed it, it cannot be
    // told from a newcomer of the same tick, and nothing of it is held (no
    // descriptor was left to hold one): the next snapshot tells them apart.
    case Witness::kAmbiguous: return EAGAIN;
    // Held since the listing, the folder names the process shown and no
    // other: one that took its id over since, however soon, is out of reach.
    case Witness::kPinned: return SignalThrough(rootFd, witness.fd, startTime, pid, buffer);
    default: break;
    }

    // Opened now through the same /proc the list was read from, and checked
    // to hold the process shown.
    char idText[16];
    procfs::FormatPath(idText, "%d", pid);
    procfs::Fd processFd(::openat(rootFd, idText, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!processFd.ok()) return ReadFailure();
    if (witness.kind == Witness::kKeptStat) {
        // The kept stat file still reads after the open: its process held the
        // id all along, so the folder opened is that process's.
        if (!procfs::ReadWholeFd(witness.fd, buffer)) return ReadFailure();
        if (const ErrorCode code = CheckStartTime(buffer, startTime)) return code;
    } else if (witness.kind == Witness::kStartTick) {
        // Any process that holds the id after the snapshot's clock read
        // started after it: one started in an earlier tick is the one shown.
        if (const ErrorCode code = CheckSameProcess(processFd.get(), startTime, buffer)) return code;
    }
    return SignalThrough(rootFd, processFd.get(), startTime, pid, buffer);
}

} // namespace velmora
