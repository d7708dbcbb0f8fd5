// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "snapshot.h"

namespace velmora {

ProcessReadings ReadProcesses(SystemQueries& system) {
    ProcessReadings readings;
    std::vector<ProcessEntry> entries = system.ProcessSnapshot();
    // A default entry has id 0, so an empty snapshot still gives one row. ProcessSampler::Apply
    // writes the idle figure into the first row it appended, so a row must be there.
    if (entries.empty())
        entries.push_back({});
    readings.rows.reserve(entries.size());
    // The names are moved out of the local entries, which are not used after this loop.
    for (ProcessEntry& entry : entries)
        readings.rows.push_back(
            {entry.id, std::move(entry.name), system.QueryProcessTimes(entry.id)});
    // This clock reading is taken after every row was read. The sampler uses it only when the
    // machine's totals are unknown.
    readings.doneAtMs = system.NowMs();
    readings.system = system.QuerySystemTimes();
    return readings;
}

ThreadReadings ReadThreads(SystemQueries& system) {
    ThreadReadings readings;
    std::vector<ThreadEntry> entries = system.ThreadSnapshot();
    // The same default entry keeps the thread rows non-empty when the thread snapshot fails.
    if (entries.empty())
        entries.push_back({});
    readings.rows.reserve(entries.size());
    for (const ThreadEntry& entry : entries)
        readings.rows.push_back(
            {entry.id, entry.ownerId, system.QueryThreadTimes(entry.id, entry.ownerId)});
    readings.doneAtMs = system.NowMs();
    return readings;
}

Snapshot ReadSnapshot(SystemQueries& system, bool processes, bool threads) {
    Snapshot snapshot;
    if (processes)
        snapshot.processes = ReadProcesses(system);
    if (threads)
        snapshot.threads = ReadThreads(system);
    return snapshot;
}

} // namespace velmora
