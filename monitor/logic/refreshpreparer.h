// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Turns a snapshot into the lists' rows ready to show: the samplers, the
// rows' texts, the sort and the selection found again. It runs on the thread
// that reads the snapshots, so that the window's work does not grow with the
// number of processes.

#include <cstdint>
#include <optional>

#include "preparedlist.h"
#include "processrefresh.h"
#include "snapshot.h"
#include "threadrefresh.h"

namespace velmora {

// What the window asks of one refresh: which lists, and what it shows of each.
struct RefreshRequest {
    bool processes = false;
    bool threads = false;
    ListState processList;
    ListState threadList;
};

struct PreparedRefresh {
    std::optional<PreparedList> processes;
    ProcessTotals totals;                // the machine's figures, once the process rows are whole
    std::int64_t idlePercent = 0;        // the idle row's figure
    std::optional<PreparedList> threads; // not made when the process rows failed
    std::int64_t threadCount = 0;
    // The ids the sample tables hold once the refresh is made: those the
    // last snapshots listed, however many came and went before.
    std::int32_t processSamples = 0;
    std::int32_t threadSamples = 0;
};

class RefreshPreparer {
  public:
    // Both lists are found again by their second column: the id.
    static constexpr int kKeyColumn = 1;

    PreparedRefresh Prepare(const Snapshot& snapshot, const RefreshRequest& request);

    ProcessSampler Processes;
    ThreadSampler Threads;

private:
    PreparedRefresh PrepareLists(const Snapshot& snapshot, const RefreshRequest& request);
};

} // namespace velmora
