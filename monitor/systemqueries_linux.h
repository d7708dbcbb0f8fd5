#pragma once
// The system layer over a proc tree (/proc, or a fixture folder in tests).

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
    struct KnownName {
        std::uint64_t startTime = 0;
        std::string comm;
        std::string name;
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
    bool ReadStat(int dirFd, const char* path, CpuTimes& times, std::string* comm,
                  std::uint64_t* flags, char* state);
    std::string ProcessName(int processFd, std::uint32_t id, const CpuTimes& times,
                            const std::string& comm, std::uint64_t flags, char state,
                            std::unordered_map<std::uint32_t, KnownName>& names);
    CpuTimes ReadTimes(const std::string& relativePath);

    std::string root_;
    int rootFd_ = -1;
    long ticksPerSecond_;
    std::string buffer_; // reused for every read
    std::unordered_map<std::uint32_t, KnownName> names_;
    SnapshotTimes processTimes_;
    SnapshotTimes threadTimes_;
};

} // namespace velmora
