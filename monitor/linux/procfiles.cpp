// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "procfiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>

namespace velmora::procfs {
namespace {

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

} // namespace

std::vector<std::uint32_t> ListIds(int dirFd) {
    std::vector<std::uint32_t> ids;
    if (::lseek(dirFd, 0, SEEK_SET) < 0) return ids;
    ForEachId(dirFd, [&](std::uint32_t id) {
        if (id != 0) ids.push_back(id);
    });
    std::sort(ids.begin(), ids.end());
    return ids;
}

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

bool ReadFileAt(int dirFd, const char* path, std::string& buffer) {
    Fd fd(::openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    return fd.ok() && ReadWholeFd(fd.get(), buffer);
}

} // namespace velmora::procfs
