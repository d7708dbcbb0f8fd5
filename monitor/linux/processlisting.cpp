#include "processlisting.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "procfiles.h"

namespace velmora {
namespace {

// However quiet the counters of loadavg stay, /proc is listed again at least
// this often: a process can come back at an id without their moving.
constexpr std::int64_t kRelistAtLeastEveryMs = 2000;

} // namespace

std::optional<ProcessListing::TaskCounters> ProcessListing::ReadTaskCounters(int rootFd, std::string& buffer) {
    // The last two fields of loadavg: "running/tasks lastId".
    if (!procfs::ReadFileAt(rootFd, "loadavg", buffer)) return std::nullopt;
    std::string_view text(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const std::size_t space = text.rfind(' ');
    const std::size_t slash = text.rfind('/', space);
    if (space == std::string_view::npos || slash == std::string_view::npos) return std::nullopt;
    TaskCounters counters;
    const char* end = text.data() + text.size();
    const auto lastId = std::from_chars(text.data() + space + 1, end, counters.lastId);
    const auto tasks = std::from_chars(text.data() + slash + 1, text.data() + space, counters.tasks);
    if (lastId.ec != std::errc() || lastId.ptr != end || tasks.ec != std::errc() ||
        tasks.ptr != text.data() + space)
        return std::nullopt;
    return counters;
}

const std::vector<std::uint32_t>& ProcessListing::Ids(int rootFd, std::int64_t nowMs, std::string& buffer) {
    // Every process or thread that starts takes a new id, and the kernel tells
    // the last id it handed out: while that stays the same, the last listing
    // still holds every process, less those that have ended, which fail to
    // read. A process can also come back at an id handed out before (restored
    // from a checkpoint); the count of tasks then grows with no new id. What
    // neither shows (one ended as one came back) waits for the listing that
    // comes at least every two seconds.
    const std::optional<TaskCounters> counters = ReadTaskCounters(rootFd, buffer);
    if (!counters || !counters_ || counters->lastId != counters_->lastId || counters->tasks > counters_->tasks ||
        nowMs - listedAtMs_ >= kRelistAtLeastEveryMs) {
        ids_ = procfs::ListIds(rootFd);
        listedAtMs_ = nowMs;
    }
    counters_ = counters;
    return ids_;
}

void ProcessListing::Drop(const std::vector<std::uint32_t>& gone) {
    // An ended process's id comes back as a new id handed out, or as a grown
    // count of tasks, which bring a new listing.
    if (gone.empty()) return;
    std::erase_if(ids_, [&](std::uint32_t id) { return std::binary_search(gone.begin(), gone.end(), id); });
}

} // namespace velmora
