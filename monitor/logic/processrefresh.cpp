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

ProcessTotals ProcessSampler::Refresh(SystemQueries& system, std::vector<ListRow>& rows) {
    std::vector<ProcessEntry> snapshot = system.ProcessSnapshot();
    // A failed snapshot still yields the idle row.
    if (snapshot.empty()) snapshot.push_back({});

    ProcessTotals totals;
    std::int64_t busySum = 0;
    std::int64_t elapsed = 0;
    const std::size_t firstRow = rows.size();
    for (const ProcessEntry& process : snapshot) {
        ++totals.count;
        const CpuTimes times = system.QueryProcessTimes(process.id);
        std::int64_t cpu = 0;
        std::int32_t i = ProcTimes.IndexOfId(process.id);
        if (i < 0) {
            i = ProcTimes.Append(process.id);
            ProcNames.emplace_back();
        } else if (const std::int64_t now = system.NowMs(); now != LastProcSample) {
            std::int64_t dK = 0, dU = 0;
            elapsed = IntervalTicks(now - LastProcSample);
            if (SampleDelta(ProcTimes[i], times, dK, dU)) {
                busySum = CheckedAdd(busySum, CheckedAdd(dK, dU));
                totals.kernelSum = CheckedAdd(totals.kernelSum, dK);
                totals.userSum = CheckedAdd(totals.userSum, dU);
                cpu = CheckedDiv(CheckedAdd(dK, dU), elapsed);
            }
        }
        if (elapsed == 0) elapsed = 1;

        ProcTimes.MarkListed(i);
        TTimeEntry& entry = ProcTimes[i];
        entry.KernelTime = times.kernel;
        entry.UserTime = times.user;
        entry.StartTime = times.startTime;
        std::string& name = ProcNames[static_cast<std::size_t>(i)];
        name.assign(CutUtf8(process.name, kMaxStoredName));

        ListRow& row = rows.emplace_back();
        row.caption = name;
        row.sub[0] = std::to_string(process.id);
        row.sub[1] = CpuText(cpu);
        row.sub[2] = CpuTimeText(times.kernel, times.user);
    }
    totals.elapsed = elapsed;
    ForgetUnlisted();

    const std::int64_t now = system.NowMs();
    if (now != LastProcSample) {
        IdlePercent = CheckedSub(100, CheckedDiv(busySum, IntervalTicks(now - LastProcSample)));
        if (IdlePercent < 0) IdlePercent = 0;
    } else {
        IdlePercent = 0;
    }
    LastProcSample = now;
    rows[firstRow].sub[1] = CpuText(IdlePercent);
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
