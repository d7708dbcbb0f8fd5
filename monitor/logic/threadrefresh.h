// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The thread samples kept between thread refreshes and the walk that turns a
// fresh thread snapshot into the rows of the thread list.

#include <cstdint>
#include <vector>

#include "listrow.h"
#include "processrefresh.h"
#include "snapshot.h"
#include "systemqueries.h"
#include "timelist.h"

namespace velmora {

class ThreadSampler {
public:
    TTimeList ThreadTimes; // the threads the last thread refresh listed
    std::int64_t LastThreadSample = 0;

    // Appends one row per thread of `readings` to `rows` and returns the
    // count. Owner names come from the process samples, which it only reads:
    // a thread whose owner the last process refresh did not list has none.
    std::int64_t Apply(const ThreadReadings& readings, const ProcessSampler& processes, std::vector<ListRow>& rows);
    // Reads a snapshot and applies it, on the caller's thread.
    std::int64_t Refresh(SystemQueries& system, const ProcessSampler& processes, std::vector<ListRow>& rows) {
        return Apply(ReadThreads(system), processes, rows);
    }
};

} // namespace velmora
