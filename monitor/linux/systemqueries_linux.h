#pragma once
// The system layer over a proc tree (/proc, or a fixture folder in tests).
// Its parts, each in a file of its own: the listing of the root folder
// (processlisting), the stat files read and kept within a budget of
// descriptors (statfiles), the thread lists (threadlists), the name taken
// after each exec (programname) and ending a process (ending); this class
// reads the processes and owns the rest.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "processlisting.h"
#include "programname.h"
#include "statfiles.h"
#include "systemqueries.h"
#include "threadlists.h"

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
    // What is known of a listed process between snapshots.
    struct KnownProcess {
        // Its /proc folder and stat file, kept open as a pair. Both stay bound
        // to the process they were opened for, whatever its id names later: the
        // folder is what ending the process shown signals.
        int dirFd = -1;
        int statFd = -1;
        std::uint64_t startTime = 0; // of the process the files are bound to
        ProgramName name;
        std::uint32_t listed = 0; // the snapshot that last listed it
    };
    enum Outcome { kGone, kUnreadable, kRead };
    Outcome ReadProcess(std::uint32_t id, KnownProcess& known, CpuTimes& times);
    static void CloseFiles(KnownProcess& known);
    static void Forget(KnownProcess& known);
    void ReleaseKeptFiles();

    std::string root_;
    int rootFd_ = -1;
    StatFiles files_;
    ProcessListing listing_;
    std::uint32_t generation_ = 0;
    std::unordered_map<std::uint32_t, KnownProcess> processes_;
    ThreadLists threads_{files_};
    SnapshotTimes processTimes_;
    SnapshotTimes threadTimes_;
};

} // namespace velmora
