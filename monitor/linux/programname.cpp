#include "programname.h"

#include <cstdio>
#include <string_view>
#include <unistd.h>

#include "displayname.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxNameBytes = 259;

// The file name of the executable behind the exe link, " (deleted)" cut;
// empty when it cannot be read.
std::string ExecutableName(const ExeLink& exe) {
    char link[24] = "exe";
    if (exe.id != 0) std::snprintf(link, sizeof link, "%u/exe", exe.id);
    char target[4096];
    const ssize_t length = ::readlinkat(exe.dirFd, link, target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return {};
    std::string_view path(target, static_cast<std::size_t>(length));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.remove_suffix(kDeleted.size());
    const std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return std::string(path);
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
        Take(fields, std::move(executable));
        return true;
    }
    Take(fields, HasExecutable(fields) ? ExecutableName(exe) : std::string());
    return true;
}

void ProgramName::Take(const StatFields& fields, std::string executable) {
    marks_ = {fields.startTime, fields.startCode, fields.endCode, fields.startStack, fields.flags & kExecFlags,
              std::string(fields.comm)};
    executable_ = std::move(executable);
    name_ = DisplayName(executable_.empty() ? marks_.comm : executable_, kMaxNameBytes);
    named_ = true;
}

} // namespace velmora
