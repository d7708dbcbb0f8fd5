#pragma once
// The system layer over a proc tree (/proc, or a fixture folder in tests).

#include <optional>
#include <string>
#include <unordered_map>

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
    // What is known of a listed process between snapshots.
    struct KnownProcess {
        int statFd = -1; // its stat file, kept open: a read needs no path walk
        bool named = false;
        std::uint64_t startTime = 0; // of the process the name was taken for
        std::string comm;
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

    std::vector<std::uint32_t> ListIds(int dirFd);
    std::optional<std::uint64_t> LastIdHandedOut();
    const std::vector<std::uint32_t>& ListedIds();
    bool ReadStat(int dirFd, const char* path, CpuTimes& times, std::string* comm,
                  std::uint64_t* flags, char* state);
    bool ReadStatFd(int fd, CpuTimes& times, std::string* comm, std::uint64_t* flags, char* state,
                    std::uint64_t* numThreads = nullptr);
    bool ParseStatBuffer(CpuTimes& times, std::string* comm, std::uint64_t* flags, char* state,
                         std::uint64_t* numThreads = nullptr);
    Outcome ReadProcess(std::uint32_t id, KnownProcess& known, CpuTimes& times, std::string& comm);
    void Forget(KnownProcess& known);
    bool ReadKnownThreads(std::uint32_t owner, KnownThreads& known);
    void ListThreads(std::uint32_t owner, KnownThreads& known);
    void Forget(KnownThreads& known);
    void ForgetThreads();
    CpuTimes ReadTimes(const std::string& relativePath);

    std::string root_;
    int rootFd_ = -1;
    long ticksPerSecond_;
    std::string buffer_; // reused for every read
    int keepBelow_ = 0; // descriptors from here up are not kept open
    std::vector<std::uint32_t> listedIds_;         // of the root folder, ascending
    std::optional<std::uint64_t> listedAfterId_;   // the last id handed out before that listing
    std::uint32_t generation_ = 0;
    std::unordered_map<std::uint32_t, KnownProcess> processes_;
    std::uint32_t threadGeneration_ = 0;
    int processSnapshotsWithoutThreads_ = 0;
    std::unordered_map<std::uint32_t, KnownThreads> threadsOf_;
    SnapshotTimes processTimes_;
    SnapshotTimes threadTimes_;
};

} // namespace velmora
