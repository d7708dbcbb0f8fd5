// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Small files of a proc tree read through descriptors: what every part of the
// Linux layer shares.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace velmora::procfs {

// Writes `format` with `args` into `path`, a path under a proc tree. Ids have
// at most ten digits, so every path here fits its buffer; one that did not
// would be cut short, and is left empty instead, which names no file.
template <std::size_t N, typename... Args>
const char* FormatPath(char (&path)[N], const char* format, Args... args) {
    const int length = std::snprintf(path, N, format, args...);
    if (length < 0 || static_cast<std::size_t>(length) >= N)
        path[0] = '\0';
    return path;
}

// A descriptor closed with the object.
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

// Closes a descriptor kept in `fd`, if any, and marks it gone.
inline void CloseKept(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The entries of the open directory whose names are decimal ids other than 0
// that fit in 32 bits, ascending; empty when it cannot be read.
std::vector<std::uint32_t> ListIds(int dirFd);

// Reads the whole small file behind `fd`, from its start, into `buffer`; false
// when it cannot be read. Reading from the start again makes /proc write the
// file afresh, so a descriptor kept open gives the present state.
bool ReadWholeFd(int fd, std::string& buffer);

// Reads a whole small file into `buffer`; false when it cannot be opened or read.
bool ReadFileAt(int dirFd, const char* path, std::string& buffer);

// Open failures that say nothing about the process: the limit of open files,
// or the kernel's memory, ran out.
inline bool OutOfRoom(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

} // namespace velmora::procfs
