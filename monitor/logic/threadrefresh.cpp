// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "threadrefresh.h"

#include "timetext.h"

namespace velmora {

std::int64_t ThreadSampler::Apply(const ThreadReadings& readings, const ProcessSampler& processes,
                                  std::vector<ListRow>& rows) {
    std::int64_t count = 0;
    const std::size_t firstRow = rows.size();
    for (const ThreadReading& thread : readings.rows) {
        ++count;
        std::int64_t cpu = 0;
        std::int32_t i = ThreadTimes.IndexOfId(thread.id);
        if (i < 0)
            i = ThreadTimes.Append(thread.id);
        else
            cpu = SampleShare(ThreadTimes[i], thread.times);
        ThreadTimes.MarkListed(i);
        TTimeEntry& entry = ThreadTimes[i];
        entry.OwnerId = thread.ownerId;
        StoreSample(entry, thread.times);

        ListRow& row = rows.emplace_back();
        row.caption = processes.NameOf(thread.ownerId);
        row.sub[0] = std::to_string(thread.id);
        row.sub[1] = std::to_string(thread.ownerId);
        row.sub[2] = CpuText(cpu);
        row.sub[3] = CpuTimeText(thread.times.kernel, thread.times.user);
    }
    // a thread id that comes back after a snapshot without it is a new thread
    ThreadTimes.ForgetUnlisted();
    LastThreadSample = readings.doneAtMs;
    // The idle threads' row shows the idle figure of the last process refresh,
    // without leading zeros.
    if (!rows.empty()) rows[firstRow].sub[2] = std::to_string(processes.IdlePercent);
    return count;
}

} // namespace velmora
