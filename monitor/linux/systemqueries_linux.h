#pragma once
// The system layer over a proc tree (/proc, or a fixture folder in tests).

#include <optional>
#include <string>
#include <unordered_map>

#include <sys/types.h>

#include "statparse.h"
#include "systemqueries.h"

namespace velmora {

class LinuxSystemQueries final : public SystemQueries {
public:
    explicit LinuxSystemQueries(std::string procRoot = "/proc");
    ~LinuxSystemQueries() override;
    LinuxSystemQueries(const LinuxSystemQueries&) = delete;
    LinuxSystemQueries& operator=(const LinuxSystemQueries&) = delete;

    std::vector<ProcessEntry> ProcessSnapshot() override;
    std::vector<ThreadEntry> ThreadSnapshot() override;
    CpuTimes QueryProcessTimes(std::uint32_t id) override;
    CpuTimes QueryThreadTimes(std::uint32_t threadId, std::uint32_t ownerId) override;
    ErrorCode TerminateById(std::int64_t id, std::uint64_t startTime) override;
    std::string SystemErrorText(ErrorCode code) override;
    std::int64_t NowMs() override;
    void SleepMs(int ms) override;

private:
    // What changes when a process is another one or runs another program: the
    // name taken for a process holds while these stay the same.
    struct ProgramMarks {
        std::uint64_t startTime = 0;
        std::uint64_t startCode = 0, endCode = 0, startStack = 0; // mapped anew by every exec
        std::string comm;
        // Whether a stat line read now still shows this program.
        bool Match(std::uint64_t start, const StatFields& fields) const {
            return startTime == start && startCode == fields.startCode && endCode == fields.endCode &&
                   startStack == fields.startStack && comm == fields.comm;
        }
    };
    // What is known of a listed process between snapshots.
    struct KnownProcess {
        // Its /proc folder and stat file, kept open as a pair. Both stay bound
        // to the process they were opened for, whatever its id names later: the
        // folder is what ending the process shown signals.
        int dirFd = -1;
        int statFd = -1;
        std::uint64_t startTime = 0; // of the process the files are bound to
        bool named = false;
        ProgramMarks marks; // of the program the name was taken for
        std::string name;
        std::uint32_t listed = 0; // the snapshot that last listed it
    };
    enum Outcome { kGone, kUnreadable, kRead };
    // One process's threads as last listed, ascending, while the thread list
    // is being refreshed.
    struct KnownThreads {
        std::vector<std::uint32_t> ids;
        std::vector<int> statFds; // kept open, -1 where not
        std::vector<CpuTimes> times; // as last read
        bool complete = false; // every thread's file is kept and was readable
        std::uint32_t listed = 0;
    };
    // Times read together with a snapshot, handed out by the queries that
    // follow it in the same order, so each stat file is read once a refresh.
    struct SnapshotTimes {
        std::vector<std::uint32_t> ids;
        std::vector<CpuTimes> times;
        std::size_t cursor = 0;
        void Clear() { ids.clear(), times.clear(), cursor = 0; }
        bool Take(std::uint32_t id, CpuTimes& out);
    };
    // The last id handed out and the count of tasks, from loadavg.
    struct TaskCounters {
        std::uint64_t lastId = 0;
        std::uint64_t tasks = 0;
    };

    std::vector<std::uint32_t> ListIds(int dirFd);
    std::optional<TaskCounters> ReadTaskCounters();
    const std::vector<std::uint32_t>& ListedIds();
    int OpenWithRoom(int dirFd, const char* path, int flags);
    void ReleaseKeptFiles(int error);
    // The fields of the stat line behind `fd` (views into buffer_, valid until
    // the next read) with its times in `times`; empty when it cannot be read.
    std::optional<StatFields> ReadStatFd(int fd, CpuTimes& times);
    std::optional<StatFields> ParseStatBuffer(CpuTimes& times);
    Outcome ReadProcess(std::uint32_t id, KnownProcess& known, CpuTimes& times);
    void CloseFiles(KnownProcess& known);
    void Forget(KnownProcess& known);
    bool ReadKnownThreads(std::uint32_t owner, KnownThreads& known);
    void ListThreads(std::uint32_t owner, KnownThreads& known);
    void Forget(KnownThreads& known);
    void ForgetThreads();
    // Drops the entries of `known` that the snapshot numbered `generation`
    // did not list, with their files.
    template <typename Known> void ForgetUnlisted(Known& known, std::uint32_t generation) {
        for (auto it = known.begin(); it != known.end();) {
            if (it->second.listed == generation) {
                ++it;
            } else {
                Forget(it->second);
                it = known.erase(it);
            }
        }
    }
    CpuTimes ReadTimes(const std::string& relativePath);
    bool ReadsOwnNamespace();
    ErrorCode SignalThrough(int processFd, std::uint64_t startTime, pid_t pid);

    std::string root_;
    int rootFd_ = -1;
    long ticksPerSecond_;
    std::string buffer_; // reused for every read
    int keepBelow_ = 0; // descriptors from here up are not kept open
    std::vector<std::uint32_t> listedIds_; // of the root folder, ascending
    std::optional<TaskCounters> counters_; // as seen by the last snapshot
    std::int64_t listedAtMs_ = 0;          // when the root folder was last listed
    std::uint32_t generation_ = 0;
    std::unordered_map<std::uint32_t, KnownProcess> processes_;
    std::uint32_t threadGeneration_ = 0;
    int processSnapshotsWithoutThreads_ = 0;
    std::unordered_map<std::uint32_t, KnownThreads> threadsOf_;
    SnapshotTimes processTimes_;
    SnapshotTimes threadTimes_;
};

} // namespace velmora
