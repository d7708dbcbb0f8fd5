// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "refreshpreparer.h"

namespace velmora {

PreparedRefresh RefreshPreparer::Prepare(const Snapshot& snapshot, const RefreshRequest& request) {
    PreparedRefresh prepared = PrepareLists(snapshot, request);
    prepared.processSamples = Processes.ProcTimes.Count();
    prepared.threadSamples = Threads.ThreadTimes.Count();
    return prepared;
}

PreparedRefresh RefreshPreparer::PrepareLists(const Snapshot& snapshot, const RefreshRequest& request) {
    PreparedRefresh prepared;
    if (snapshot.processes && request.processes) {
        prepared.processes = PrepareList(request.processList, kKeyColumn, [&](ListRows& rows) {
            prepared.totals = Processes.Apply(*snapshot.processes, rows);
        });
        prepared.idlePercent = Processes.IdlePercent;
        // A fault in the process rows leaves the thread list of the same
        // refresh as it was.
        if (!prepared.processes->error.empty())
            return prepared;
    }
    if (snapshot.threads && request.threads) {
        prepared.threads = PrepareList(request.threadList, kKeyColumn, [&](ListRows& rows) {
            prepared.threadCount = Threads.Apply(*snapshot.threads, Processes, rows);
        });
    }
    return prepared;
}

} // namespace velmora
