// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The process samples kept between refreshes and the walk that turns a fresh
// snapshot into the rows of the process list.

#include <cstdint>
#include <string>
#include <vector>

#include "listrow.h"
#include "snapshot.h"
#include "systemqueries.h"
#include "timelist.h"

namespace velmora {

// Kernel and user time of the machine over one refresh, in percent of one
// processor times the interval, with the interval they are measured over.
struct ProcessTotals {
    std::int64_t count = 0;
    std::int64_t kernelSum = 0;
    std::int64_t userSum = 0;
    std::int64_t elapsed = 1;
};

class ProcessSampler {
public:
    TTimeList ProcTimes;                // the ids the last refresh listed
    std::vector<std::string> ProcNames; // parallel to ProcTimes
    std::int64_t LastProcSample = 0;    // clock reading of the previous refresh
    std::int64_t IdlePercent = 0;

    // Appends one row per process of `readings` to `rows`; the idle
    // pseudo-process is always the first. Throws ArithmeticError on overflow.
    ProcessTotals Apply(const ProcessReadings& readings, std::vector<ListRow>& rows);
    // Reads a snapshot and applies it, on the caller's thread.
    ProcessTotals Refresh(SystemQueries& system, std::vector<ListRow>& rows) {
        return Apply(ReadProcesses(system), rows);
    }

    // Name of the process id as the last refresh listed it; empty when that
    // refresh did not list it.
    const std::string& NameOf(std::uint32_t id) const;

private:
    // The machine's figures of the refresh: from its own totals where it
    // gives them, else from the processes listed twice (`rowSums`).
    ProcessTotals MachineTotals(const ProcessReadings& readings, const ProcessTotals& rowSums, bool measured);
    // Drops the samples and names of the ids the walk just ended did not list:
    // an id that comes back later is a new process.
    void ForgetUnlisted();

    SystemTimes lastSystem_; // the machine's totals at the previous refresh
};

// Share of one processor a sample moved by since the stored one, or nothing
// when there is no fair figure: the id now names another process (a new start
// time), the stored read had failed, or a time went backwards.
bool SampleDelta(const TTimeEntry& stored, const CpuTimes& now, std::int64_t& dK, std::int64_t& dU);

// The share of one processor a sample used since the stored one, over the
// interval between the two reads; 0 when there is no fair figure or the
// clock has not moved between them. Adds the scaled deltas to `sums`.
std::int64_t SampleShare(const TTimeEntry& stored, const CpuTimes& now, ProcessTotals* sums = nullptr);

// Stores a fresh reading into its sample.
void StoreSample(TTimeEntry& entry, const CpuTimes& times);

} // namespace velmora
