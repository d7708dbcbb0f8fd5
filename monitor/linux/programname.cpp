#include "programname.h"

#include <string_view>
#include <unistd.h>

#include "displayname.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxNameBytes = 259;

// The file name of the executable behind the folder's exe link, " (deleted)"
// cut; empty when it cannot be read.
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

void ProgramName::Take(const StatFields& fields, int processFd) {
    // The name holds while the process runs the same program; any exec maps
    // code and stack anew (where they are hidden from us, so is the
    // executable, and the command name read here each time is the name).
    marks_ = {fields.startTime, fields.startCode, fields.endCode, fields.startStack, std::string(fields.comm)};
    // Kernel threads and zombies have no executable: their command name stands for it.
    std::string raw;
    if ((fields.flags & kPfKthread) == 0 && fields.state != 'Z') raw = ExecutableName(processFd);
    name_ = DisplayName(raw.empty() ? marks_.comm : raw, kMaxNameBytes);
    named_ = true;
}

} // namespace velmora
