// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "processlisting.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <linux/magic.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "procfiles.h"

namespace velmora {
namespace {

// However quiet the counters of loadavg stay, /proc is listed again at least
// this often: a process can come back at an id without their moving.
constexpr std::int64_t kRelistAtLeastEveryMs = 2000;

// Whether the proc file system behind `rootFd` is of our own pid namespace:
// its "self" names us by the id we know ourselves by.
bool OfOurPidNamespace(int rootFd) {
    char target[32];
    const ssize_t length = ::readlinkat(rootFd, "self", target, sizeof target);
    if (length <= 0 || std::size_t(length) == sizeof target) return false;
    long id = 0;
    const auto [end, error] = std::from_chars(target, target + length, id);
    return error == std::errc() && end == target + length && id == ::getpid();
}

// Whether `listed` holds an id above `lastId` that `before` did not: a
// process the counters never announced. Both ascending.
bool HoldsUnannounced(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& listed,
                      std::uint64_t lastId) {
    const auto above = std::upper_bound(listed.begin(), listed.end(), lastId,
                                        [](std::uint64_t id, std::uint32_t entry) { return id < entry; });
    return std::any_of(above, listed.end(),
                       [&](std::uint32_t id) { return !std::binary_search(before.begin(), before.end(), id); });
}

} // namespace

ProcessListing::~ProcessListing() { procfs::CloseKept(loadavgFd_); }

void ProcessListing::CheckLoadavg(int rootFd) {
    // Container tools put a loadavg of their own over the kernel's (a file
    // bound over it, often served by a FUSE daemon), whose counters stand
    // still while processes come and go. The kernel's own lives on the
    // root's own file system; and where the root is a proc file system, it
    // must be of our pid namespace, since loadavg tells the last id handed
    // out in the reader's. Checked once: the file is kept open, and reads
    // the kernel's counters whatever is mounted over it later.
    trust_ = Trust::kUntrusted;
    procfs::Fd fd(::openat(rootFd, "loadavg", O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat file {}, root{};
    struct statfs rootFs {};
    if (!fd.ok() || ::fstat(fd.get(), &file) != 0 || ::fstat(rootFd, &root) != 0 ||
        ::fstatfs(rootFd, &rootFs) != 0 || file.st_dev != root.st_dev)
        return;
    if (rootFs.f_type == PROC_SUPER_MAGIC && !OfOurPidNamespace(rootFd)) return;
    loadavgFd_ = fd.release();
    trust_ = Trust::kTrusted;
}

void ProcessListing::Distrust() {
    trust_ = Trust::kUntrusted;
    procfs::CloseKept(loadavgFd_);
}

std::optional<ProcessListing::TaskCounters> ProcessListing::ReadTaskCounters(std::string& buffer) const {
    // The last two fields of loadavg: "running/tasks lastId".
    if (trust_ != Trust::kTrusted || !procfs::ReadWholeFd(loadavgFd_, buffer)) return std::nullopt;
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
    // comes at least every two seconds. Without counters to trust, the root
    // is listed every time, as cheap as reading the processes it lists.
    if (trust_ == Trust::kUnchecked) CheckLoadavg(rootFd);
    const std::optional<TaskCounters> counters = ReadTaskCounters(buffer);
    const bool announced = !counters || !counters_ || counters->lastId != counters_->lastId ||
                           counters->tasks > counters_->tasks;
    if (announced || nowMs - listedAtMs_ >= kRelistAtLeastEveryMs) {
        std::vector<std::uint32_t> listed = procfs::ListIds(rootFd);
        // A process above the last id, new since a listing the counters did
        // not call for, was never announced: the counters lie (a sandbox's
        // loadavg, written by something other than this kernel). The counters
        // are read again first, for one that started while the folder was
        // being listed.
        if (!announced && HoldsUnannounced(ids_, listed, counters->lastId)) {
            const std::optional<TaskCounters> after = ReadTaskCounters(buffer);
            if (!after || HoldsUnannounced(ids_, listed, after->lastId)) Distrust();
        }
        ids_ = std::move(listed);
        listedAtMs_ = nowMs;
    }
    counters_ = trust_ == Trust::kTrusted ? counters : std::nullopt;
    return ids_;
}

void ProcessListing::Drop(const std::vector<std::uint32_t>& gone) {
    // An ended process's id comes back as a new id handed out, or as a grown
    // count of tasks, which bring a new listing.
    if (gone.empty()) return;
    std::erase_if(ids_, [&](std::uint32_t id) { return std::binary_search(gone.begin(), gone.end(), id); });
}

} // namespace velmora
