#include "threadrefresh.h"

#include "checkedmath.h"
#include "timetext.h"

namespace velmora {

std::int64_t ThreadSampler::Refresh(SystemQueries& system, const ProcessSampler& processes,
                                    std::vector<ListRow>& rows) {
    std::vector<ThreadEntry> snapshot = system.ThreadSnapshot();
    // A failed snapshot still yields the idle row.
    if (snapshot.empty()) snapshot.push_back({});

    std::int64_t count = 0;
    const std::size_t firstRow = rows.size();
    for (const ThreadEntry& thread : snapshot) {
        ++count;
        std::int64_t cpu = 0;
        const CpuTimes times = system.QueryThreadTimes(thread.id, thread.ownerId);
        std::int32_t i = ThreadTimes.IndexOfId(thread.id);
        if (i < 0) {
            i = ThreadTimes.Append(thread.id);
        } else if (system.NowMs() != LastThreadSample) {
            std::int64_t dK = 0, dU = 0;
            const std::int64_t elapsed = IntervalTicks(system.NowMs() - LastThreadSample);
            if (SampleDelta(ThreadTimes[i], times, dK, dU)) cpu = CheckedDiv(CheckedAdd(dK, dU), elapsed);
        }
        ThreadTimes.MarkListed(i);
        TTimeEntry& entry = ThreadTimes[i];
        entry.OwnerId = thread.ownerId;
        entry.KernelTime = times.kernel;
        entry.UserTime = times.user;
        entry.StartTime = times.startTime;

        ListRow& row = rows.emplace_back();
        row.caption = processes.NameOf(thread.ownerId);
        row.sub[0] = std::to_string(thread.id);
        row.sub[1] = std::to_string(thread.ownerId);
        row.sub[2] = CpuText(cpu);
        row.sub[3] = CpuTimeText(times.kernel, times.user);
    }
    // a thread id that comes back after a snapshot without it is a new thread
    ThreadTimes.ForgetUnlisted();
    LastThreadSample = system.NowMs();
    // The idle threads' row shows the idle figure of the last process refresh,
    // without leading zeros.
    rows[firstRow].sub[2] = std::to_string(processes.IdlePercent);
    return count;
}

} // namespace velmora
