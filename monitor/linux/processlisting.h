// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The ids of the root folder, listed again only when they may have changed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ProcessListing {
public:
    ProcessListing() = default;
    ~ProcessListing();
    ProcessListing(const ProcessListing&) = delete;
    ProcessListing& operator=(const ProcessListing&) = delete;

    // The ids of the root folder behind `rootFd`, ascending: listed afresh,
    // or the last listing when no process can have started since. `nowMs` is
    // the monotonic clock; `buffer` scratch space.
    const std::vector<std::uint32_t>& Ids(int rootFd, std::int64_t nowMs, std::string& buffer);
    // Takes out ids found gone since the listing (ascending): the listing is
    // not taken again for their end alone.
    void Drop(const std::vector<std::uint32_t>& gone);

private:
    // The last id handed out and the count of tasks, from loadavg.
    struct TaskCounters {
        std::uint64_t lastId = 0;
        std::uint64_t tasks = 0;
    };
    enum class Trust { kUnchecked, kTrusted, kUntrusted };
    void CheckLoadavg(int rootFd);
    std::optional<TaskCounters> ReadTaskCounters(std::string& buffer) const;
    void Distrust();

    Trust trust_ = Trust::kUnchecked;
    int loadavgFd_ = -1;                    // kept open while trusted
    std::vector<std::uint32_t> ids_;        // of the root folder, ascending
    std::optional<TaskCounters> counters_;  // as seen by the last call
    std::int64_t listedAtMs_ = 0;           // when the root folder was last listed
};

} // namespace velmora
