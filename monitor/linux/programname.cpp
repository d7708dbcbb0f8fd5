// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "programname.h"

#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "displayname.h"
#include "procfiles.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxNameBytes = 259;
// The kernel keeps a command name in 16 bytes with its terminating NUL: one
// of 15 may have lost the rest of the program's file name.
constexpr std::size_t kCommandNameBytes = 15;
// A path longer than the kernel's own limit names no program.
constexpr std::size_t kMaxPathBytes = 4096;

// The path of `file` in the process's folder, as `exe` tells where that is.
void PathOf(const ExeLink& exe, const char* file, char (&path)[32]) {
    if (exe.id != 0)
        procfs::FormatPath(path, "%u/%s", exe.id, file);
    else
        procfs::FormatPath(path, "%s", file);
}

std::string_view FileName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return path;
}

// The file name of the executable behind the exe link, " (deleted)" cut;
// empty when it cannot be read.
std::string ExecutableName(const ExeLink& exe) {
    char link[32];
    PathOf(exe, "exe", link);
    char target[kMaxPathBytes];
    const ssize_t length = ::readlinkat(exe.dirFd, link, target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
    std::string_view path(target, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    return std::string(FileName(path));
}

// The first word of the command line: its bytes up to the first NUL; empty
// when it cannot be read or runs past any path.
std::string FirstWord(const ExeLink& exe) {
    char path[32];
    PathOf(exe, "cmdline", path);
    procfs::Fd file(::openat(exe.dirFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    char text[kMaxPathBytes + 1];
    const ssize_t length = file.ok() ? ::pread(file.get(), text, sizeof text, 0) : -1;
    if (length <= 0) return {};
    const std::string_view read(text, static_cast<std::size_t>(length));
    const std::size_t end = read.find('\0');
    if (end == std::string_view::npos && read.size() == sizeof text) return {};
    return std::string(read.substr(0, end));
}

// The name of a program whose exe link is closed to us, from its command
// name `comm`. The kernel cut that to 15 bytes; the command line's first word
// names the program in full, where its file name begins with the command
// name. A first word with a blank in it is no path but a title the process
// wrote over its command line ("name: worker"), and a command name shorter
// than 15 bytes was never cut: for either, the command name stands.
std::string NameFromCommandLine(const ExeLink& exe, std::string_view comm) {
    if (comm.size() < kCommandNameBytes) return std::string(comm);
    const std::string word = FirstWord(exe);
    const std::string_view name = FileName(word);
    if (word.find(' ') != std::string::npos || !name.starts_with(comm)) return std::string(comm);
    return std::string(name);
}

// Kernel threads and zombies have no executable: their command name stands for it.
bool HasExecutable(const StatFields& fields) { return (fields.flags & kPfKthread) == 0 && fields.state != 'Z'; }

} // namespace

bool ProgramName::MarksMayStay(const StatFields& fields) {
    // Bounds of 0 belong to a process without memory of its own, and of 1 to
    // one whose bounds the kernel hides from us; it hides its executable
    // too, and the command name, one of the marks, is its name.
    return (fields.flags & kExecFlags) == 0 && HasExecutable(fields) && fields.startCode > 1;
}

bool ProgramName::Update(const StatFields& fields, const ExeLink& exe) {
    // The name holds while the process runs the same program. An exec maps
    // code and stack anew, at new addresses under address randomisation; a
    // program mapped without it (under `setarch -R`, as debuggers start
    // programs, or with kernel.randomize_va_space=0) may sit where the last
    // one sat, and only for such a program, once its process has run an exec,
    // is the executable read again at each refresh.
    if (named_ && marks_.Match(fields)) {
        if (!MarksMayStay(fields)) return false;
        std::string executable = ExecutableName(exe);
        if (executable == executable_) return false;
        Take(fields, std::move(executable), exe);
        return true;
    }
    Take(fields, HasExecutable(fields) ? ExecutableName(exe) : std::string(), exe);
    return true;
}

void ProgramName::Take(const StatFields& fields, std::string executable, const ExeLink& exe) {
    marks_ = {fields.startTime, fields.startCode, fields.endCode, fields.startStack, fields.flags & kExecFlags,
              std::string(fields.comm)};
    executable_ = std::move(executable);
    std::string shown = executable_;
    if (shown.empty()) shown = HasExecutable(fields) ? NameFromCommandLine(exe, marks_.comm) : marks_.comm;
    name_ = DisplayName(shown, kMaxNameBytes);
    named_ = true;
}

} // namespace velmora
