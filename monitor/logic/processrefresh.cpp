// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "processrefresh.h"

#include "checkedmath.h"
#include "displayname.h"
#include "timetext.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxStoredName = 255;

} // namespace

bool SampleDelta(const TTimeEntry& stored, const CpuTimes& now, std::int64_t& dK, std::int64_t& dU) {
    const bool storedFailed = stored.KernelTime == 0 && stored.UserTime == 0 && stored.StartTime == 0;
    if (stored.StartTime != now.startTime || (storedFailed && now.startTime != 0)) return false;
    const std::int64_t kernel = CheckedSub(now.kernel, stored.KernelTime);
    const std::int64_t user = CheckedSub(now.user, stored.UserTime);
    // Decide before scaling: a time that went far backwards has no figure, it
    // is not an overflow.
    if (kernel < 0 || user < 0) return false;
    dK = CheckedMul(kernel, 100);
    dU = CheckedMul(user, 100);
    return true;
}

std::int64_t SampleShare(const TTimeEntry& stored, const CpuTimes& now, ProcessTotals* sums) {
    // Each sample is divided by the time between its own two reads: how long
    // the walk around them took, and where in it they were, does not count.
    if (now.readAtMs == stored.ReadAtMs) return 0;
    std::int64_t dK = 0, dU = 0;
    if (!SampleDelta(stored, now, dK, dU)) return 0;
    if (sums) {
        sums->kernelSum = CheckedAdd(sums->kernelSum, dK);
        sums->userSum = CheckedAdd(sums->userSum, dU);
    }
    return CheckedDiv(CheckedAdd(dK, dU), IntervalTicks(now.readAtMs - stored.ReadAtMs));
}

void StoreSample(TTimeEntry& entry, const CpuTimes& times) {
    entry.KernelTime = times.kernel;
    entry.UserTime = times.user;
    entry.StartTime = times.startTime;
    entry.ReadAtMs = times.readAtMs;
}

ProcessTotals ProcessSampler::Apply(const ProcessReadings& readings, std::vector<ListRow>& rows) {
    ProcessTotals rowSums;
    bool measured = false; // some process was listed twice, with a fair interval
    const std::size_t firstRow = rows.size();
    for (const ProcessReading& process : readings.rows) {
        ++rowSums.count;
        const CpuTimes& times = process.times;
        std::int64_t cpu = 0;
        std::int32_t i = ProcTimes.IndexOfId(process.id);
        if (i < 0) {
            i = ProcTimes.Append(process.id);
            ProcNames.emplace_back();
        } else {
            measured = measured || times.readAtMs != ProcTimes[i].ReadAtMs;
            cpu = SampleShare(ProcTimes[i], times, &rowSums);
        }
        ProcTimes.MarkListed(i);
        StoreSample(ProcTimes[i], times);
        std::string& name = ProcNames[static_cast<std::size_t>(i)];
        name.assign(CutUtf8(process.name, kMaxStoredName));

        ListRow& row = rows.emplace_back();
        row.caption = name;
        row.sub[0] = std::to_string(process.id);
        row.sub[1] = CpuText(cpu);
        row.sub[2] = CpuTimeText(times.kernel, times.user);
        row.startTime = times.startTime;
    }
    ForgetUnlisted();
    const ProcessTotals totals = MachineTotals(readings, rowSums, measured);
    if (!rows.empty()) rows[firstRow].sub[1] = CpuText(IdlePercent);
    return totals;
}

ProcessTotals ProcessSampler::MachineTotals(const ProcessReadings& readings, const ProcessTotals& rowSums,
                                            bool measured) {
    // The machine's own totals count what every process did, those that
    // started or ended within the interval too: a build of short-lived
    // compilers is busy, though each process is listed once at most.
    const SystemTimes& system = readings.system;
    const bool fromSystem = system.known && lastSystem_.known;
    const std::int64_t now = system.known ? system.readAtMs : readings.doneAtMs;
    ProcessTotals totals;
    totals.count = rowSums.count;
    if (now == LastProcSample) {
        IdlePercent = 0; // no time has passed: no figures
    } else {
        const std::int64_t elapsed = IntervalTicks(now - LastProcSample);
        if (fromSystem) {
            // Counters that went backwards (a suspended guest, a faked file)
            // give no figure rather than a negative one.
            totals.kernelSum = CheckedMul(std::max<std::int64_t>(0, CheckedSub(system.kernel, lastSystem_.kernel)), 100);
            totals.userSum = CheckedMul(std::max<std::int64_t>(0, CheckedSub(system.user, lastSystem_.user)), 100);
            totals.elapsed = elapsed;
        } else if (measured) {
            totals.kernelSum = rowSums.kernelSum;
            totals.userSum = rowSums.userSum;
            totals.elapsed = elapsed;
        }
        IdlePercent = CheckedSub(100, CheckedDiv(CheckedAdd(totals.kernelSum, totals.userSum), elapsed));
        if (IdlePercent < 0) IdlePercent = 0;
    }
    LastProcSample = now;
    lastSystem_ = system;
    return totals;
}

void ProcessSampler::ForgetUnlisted() {
    ProcTimes.ForgetUnlisted([this](std::int32_t from, std::int32_t to) {
        ProcNames[static_cast<std::size_t>(to)] =
            std::move(ProcNames[static_cast<std::size_t>(from)]);
    });
    ProcNames.resize(static_cast<std::size_t>(ProcTimes.Count()));
    ShrinkIfSparse(ProcNames);
}

const std::string& ProcessSampler::NameOf(std::uint32_t id) const {
    static const std::string kNone;
    const std::int32_t i = ProcTimes.IndexOfId(id);
    return i < 0 ? kNone : ProcNames[static_cast<std::size_t>(i)];
}

} // namespace velmora
