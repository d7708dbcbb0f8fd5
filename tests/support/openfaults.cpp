// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "openfaults.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace velmora::testing {
namespace {

// SetOpenFault turns counting off while it replaces this fault, then back on.
OpenFault fault;
std::atomic<bool> counting{false};
std::atomic<long> counted{0}, failed{0};

bool Applies(const char* path) {
    return counting && path != nullptr && std::string_view(path).ends_with(fault.pathEnd);
}

// Opens `path` as the kernel would, and fails it as the fault says.
int OpenUnderFault(int dirFd, const char* path, int flags, mode_t mode) {
    // The system call is made directly, because a call to openat would land back in the openat
    // below.
    const int fd = int(::syscall(SYS_openat, dirFd, path, flags, mode));
    if (!Applies(path)) return fd;
    ++counted;
    // Failed opens, no error, a worn-out fault or a low descriptor pass through still counted;
    // with fromDescriptor 10, descriptor 7 is returned.
    if (fd < 0 || fault.error == 0 || fault.times == 0 || fd < fault.fromDescriptor) return fd;
    ::close(fd);
    // At -1 times never drops, so every matching open fails.
    if (fault.times > 0) --fault.times;
    ++failed;
    errno = fault.error;
    return -1;
}

} // namespace

void SetOpenFault(const OpenFault& set) {
    counting = false;
    fault = set;
    counted = 0;
    failed = 0;
    counting = true;
}

// With error 0 matching opens are still counted but none fails.
void ClearOpenFault() { fault.error = 0; }
long OpensCounted() { return counted; }
long OpensFailed() { return failed; }

} // namespace velmora::testing

extern "C" int openat(int dirFd, const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode argument is passed only with O_CREAT or O_TMPFILE; O_TMPFILE carries several bits,
    // hence the full comparison.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return velmora::testing::OpenUnderFault(dirFd, path, flags, mode);
}
