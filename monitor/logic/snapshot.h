// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// One reading of the system: the processes or threads with their times, each
// with the moment it was read, and the machine's totals. Taken whole, on a
// worker thread as the window runs, and handed to the samplers as one value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "systemqueries.h"

namespace velmora {

struct ProcessReading {
    std::uint32_t id = 0;
    std::string name;
    CpuTimes times;
};

struct ThreadReading {
    std::uint32_t id = 0;
    std::uint32_t ownerId = 0;
    CpuTimes times;
};

struct ProcessReadings {
    std::vector<ProcessReading> rows; // the idle pseudo-process first; never empty
    SystemTimes system;               // read right after the rows
    std::int64_t doneAtMs = 0;        // the clock once every row was read
};

struct ThreadReadings {
    std::vector<ThreadReading> rows; // the idle pseudo-process's threads first; never empty
    std::int64_t doneAtMs = 0;
};

// What one refresh asked for, read in this order.
struct Snapshot {
    std::optional<ProcessReadings> processes;
    std::optional<ThreadReadings> threads;
};

// A failed snapshot still yields one row: the idle pseudo-process, or one
// of its threads, with zero times.
ProcessReadings ReadProcesses(SystemQueries& system);
ThreadReadings ReadThreads(SystemQueries& system);
Snapshot ReadSnapshot(SystemQueries& system, bool processes, bool threads);

} // namespace velmora
