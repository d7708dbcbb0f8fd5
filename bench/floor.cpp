// The cost floor of a refresh: the least work that reads the facts the monitor
// shows from /proc, and nothing else. Per refresh it lists /proc, reads and
// parses every process's stat line (times and name) and, with --threads,
// lists every process's task folder and reads every task's stat line.
//
//   floor [--threads] [--interval-ms N] [--seconds N] [--refreshes N]
//
// Refreshes at the interval (200 ms unless told) until the time or count is
// reached or a SIGTERM comes; then prints the refresh count and the rows read.

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "statparse.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

struct Row {
    std::uint32_t id = 0;
    std::uint32_t owner = 0;
    std::uint64_t utime = 0;
    std::uint64_t stime = 0;
    std::string name;
};

struct Dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// The decimal entries of an open directory, from its start.
void ListIds(int dirFd, std::vector<std::uint32_t>& ids) {
    ids.clear();
    ::lseek(dirFd, 0, SEEK_SET);
    alignas(Dirent64) char chunk[32 * 1024];
    for (;;) {
        const long got = ::syscall(SYS_getdents64, dirFd, chunk, sizeof chunk);
        if (got <= 0)
            return;
        for (long offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const Dirent64*>(chunk + offset);
            offset += entry->d_reclen;
            const char* c = entry->d_name;
            if (*c < '1' || *c > '9')
                continue;
            std::uint32_t id = 0;
            for (; *c >= '0' && *c <= '9'; ++c)
                id = id * 10 + std::uint32_t(*c - '0');
            if (*c == '\0')
                ids.push_back(id);
        }
    }
}

// One read is enough: a stat line is written whole and is far below the buffer.
bool ReadStat(int dirFd, const char* path, std::uint32_t id, std::uint32_t owner,
              std::vector<Row>& rows, std::size_t& used) {
    const int fd = ::openat(dirFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[4096];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (got <= 0)
        return false;
    const auto fields = velmora::ParseStat(std::string_view(buffer, std::size_t(got)));
    if (!fields)
        return false;
    if (used == rows.size())
        rows.emplace_back();
    Row& row = rows[used++];
    row.id = id;
    row.owner = owner;
    row.utime = fields->utime;
    row.stime = fields->stime;
    row.name.assign(fields->comm);
    return true;
}

std::size_t Refresh(int rootFd, bool threads, std::vector<Row>& rows,
                    std::vector<std::uint32_t>& processIds, std::vector<std::uint32_t>& taskIds) {
    std::size_t used = 0;
    char path[48];
    ListIds(rootFd, processIds);
    for (const std::uint32_t id : processIds) {
        std::snprintf(path, sizeof path, "%u/stat", id);
        ReadStat(rootFd, path, id, 0, rows, used);
    }
    if (!threads)
        return used;
    for (const std::uint32_t owner : processIds) {
        std::snprintf(path, sizeof path, "%u/task", owner);
        const int taskFd = ::openat(rootFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (taskFd < 0)
            continue;
        ListIds(taskFd, taskIds);
        for (const std::uint32_t id : taskIds) {
            std::snprintf(path, sizeof path, "%u/stat", id);
            ReadStat(taskFd, path, id, owner, rows, used);
        }
        ::close(taskFd);
    }
    return used;
}

std::int64_t NowNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

int main(int argc, char* argv[]) {
    bool threads = false;
    long intervalMs = 200;
    double seconds = 0;
    long maxRefreshes = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--threads") {
            threads = true;
        } else if (arg == "--interval-ms" && i + 1 < argc) {
            intervalMs = std::atol(argv[++i]);
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--refreshes" && i + 1 < argc) {
            maxRefreshes = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr,
                         "usage: %s [--threads] [--interval-ms N] [--seconds N] [--refreshes N]\n",
                         argv[0]);
            return 2;
        }
    }
    struct sigaction action {};
    action.sa_handler = RequestStop;
    for (const int signal : {SIGTERM, SIGINT})
        ::sigaction(signal, &action, nullptr);

    const int rootFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return 1;
    std::vector<Row> rows;
    std::vector<std::uint32_t> processIds, taskIds;
    const std::int64_t start = NowNs();
    const std::int64_t end = seconds > 0 ? start + std::int64_t(seconds * 1e9) : INT64_MAX;
    std::int64_t next = start;
    long refreshes = 0;
    std::size_t read = 0;
    while (!stopRequested && NowNs() < end && (maxRefreshes == 0 || refreshes < maxRefreshes)) {
        read = Refresh(rootFd, threads, rows, processIds, taskIds);
        ++refreshes;
        // On a fixed schedule, like a timer: the refresh's own time is not added.
        next += intervalMs * 1'000'000;
        const std::int64_t wait = next - NowNs();
        if (wait > 0) {
            const timespec pause{time_t(wait / 1'000'000'000), long(wait % 1'000'000'000)};
            ::nanosleep(&pause, nullptr);
        }
    }
    std::printf("refreshes %ld rows %zu\n", refreshes, read);
    return 0;
}
