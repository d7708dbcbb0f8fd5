// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The Linux system layer over small proc trees built for each test.

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "forgetunlisted.h"
#include "heapreturn.h"
#include "systemqueries_linux.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kR = "\xEF\xBF\xBD"; // U+FFFD
constexpr std::uint32_t kKernelThreadFlags = 0x00208040;
constexpr std::uint32_t kProcessFlags = 0x00400100;

// A proc tree in a fresh temporary folder, removed with the object.
class ProcTree {
public:
    ProcTree() {
        std::string pattern = (fs::temp_directory_path() / "velmora-proc-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) root_ = pattern;
    }
    ~ProcTree() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    ProcTree(const ProcTree&) = delete;
    ProcTree& operator=(const ProcTree&) = delete;

    const std::string& root() const { return root_; }

    void File(const std::string& path, const std::string& content) const {
        const fs::path full = fs::path(root_) / path;
        fs::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
    }
    void Folder(const std::string& path) const { fs::create_directories(fs::path(root_) / path); }
    void Link(const std::string& path, const std::string& target) const {
        fs::create_directories((fs::path(root_) / path).parent_path());
        fs::create_symlink(target, fs::path(root_) / path);
    }

private:
    std::string root_;
};

std::string StatLine(std::uint32_t id, const std::string& comm, std::uint64_t utime = 0,
                     std::uint64_t stime = 0, char state = 'S', std::uint32_t flags = kProcessFlags,
                     std::uint64_t startTime = 4000) {
    return std::to_string(id) + " (" + comm + ") " + state + " 1 1 1 0 -1 " + std::to_string(flags) +
           " 120 0 0 0 " + std::to_string(utime) + " " + std::to_string(stime) + " 0 0 20 0 1 0 " +
           std::to_string(startTime) + " 1000 100 18446744073709551615 0 0 0 0 0 0 0 0 0 0 0 0 17 0\n";
}

// `line` with its count of threads (field 20) set to `threads`.
std::string WithThreads(std::string line, int threads) {
    const std::size_t at = line.find(" 20 0 1 0 ");
    return at == std::string::npos ? line : line.replace(at, 10, " 20 0 " + std::to_string(threads) + " 0 ");
}

std::int64_t Units(std::uint64_t ticks) {
    return static_cast<std::int64_t>(ticks) * 10'000'000 / ::sysconf(_SC_CLK_TCK);
}

const ProcessEntry* Find(const std::vector<ProcessEntry>& entries, std::uint32_t id) {
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [&](const ProcessEntry& e) { return e.id == id; });
    return it == entries.end() ? nullptr : &*it;
}

TEST(LinuxLayerFixture, NamesComeFromTheExecutableElseTheCommandName) {
    // Where the exe link is closed (another user's process), the command
    // line's first word gives back what the kernel cut off the command name.
    const std::string kCut = "velmora-root-sl"; // 15 bytes: the kernel's cut
    const struct {
        const char* what;
        std::uint32_t id;
        std::string comm;
        char state;
        std::uint32_t flags;
        const char* exe;     // target of the exe link, none when null
        std::string cmdline; // none when empty
        std::string shown;
    } cases[] = {
        {"executable's file name", 10, "systemd", 'S', kProcessFlags, "/usr/lib/systemd/systemd", "", "systemd"},
        {"executable whose name runs past the command name", 11, "very-long-serv", 'S', kProcessFlags,
         "/opt/x/very-long-server-name", "", "very-long-server-name"},
        {"replaced executable", 12, "server", 'R', kProcessFlags, "/opt/app/server (deleted)", "", "server"},
        {"name with ') (' and a newline, no executable", 13, "a) (b\nc", 'S', kProcessFlags, nullptr, "",
         "a) (b" + kR + "c"},
        {"empty name", 14, "", 'S', kProcessFlags, nullptr, "", ""},
        {"kernel thread with an exe link anyway", 15, "kworker/0:1-events", 'I', kKernelThreadFlags,
         "/usr/bin/bogus", "", "kworker/0:1-events"},
        {"zombie", 16, "defunct-child", 'Z', kProcessFlags, "/usr/bin/bogus", "", "defunct-child"},
        {"escape bytes in the executable's name", 17, "x", 'S', kProcessFlags, "/tmp/\x1b[2Jevil\xFF", "",
         kR + "[2Jevil" + kR},
        {"the executable before the command line", 18, kCut, 'S', kProcessFlags, "/opt/velmora-root-sleeper",
         "velmora-root-sleeper-renamed\0"s, "velmora-root-sleeper"},
        {"exe closed: the file name of the first word", 20, kCut, 'S', kProcessFlags, nullptr,
         "/usr/local/bin/velmora-root-sleeper\0--quiet\0"s, "velmora-root-sleeper"},
        {"exe closed: a first word without a folder", 21, "x86_64-w64-ming", 'S', kProcessFlags, nullptr,
         "x86_64-w64-mingw32-g++-posix\0-c\0a.c\0"s, "x86_64-w64-mingw32-g++-posix"},
        {"exe closed: a title written over the command line", 22, kCut, 'S', kProcessFlags, nullptr,
         "velmora-root-sleeper: worker 3\0\0\0\0"s, kCut},
        {"exe closed: a title ending in a path", 23, kCut, 'S', kProcessFlags, nullptr,
         "velmora-root-sleeper: serving /srv/velmora-root-sleeper-data"s, kCut},
        {"exe closed: a command name never cut", 24, "postgres", 'S', kProcessFlags, nullptr,
         "postgres:checkpointer\0"s, "postgres"},
        {"exe closed: another program's first word", 25, kCut, 'S', kProcessFlags, nullptr,
         "/usr/bin/python3\0/opt/velmora-root-sleeper\0"s, kCut},
        {"exe closed: escape bytes in the first word", 26, kCut, 'S', kProcessFlags, nullptr,
         "/opt/velmora-root-sl\x1b[2Jevil\xFF\0"s, kCut + kR + "[2Jevil" + kR},
        {"exe closed: a first word past any path", 27, kCut, 'S', kProcessFlags, nullptr,
         kCut + std::string(5000, 'x'), kCut},
        {"exe closed, no command line", 28, kCut, 'S', kProcessFlags, nullptr, "", kCut},
        {"zombie with a command line anyway", 29, kCut, 'Z', kProcessFlags, nullptr,
         "velmora-root-sleeper\0"s, kCut},
        {"kernel thread with a command line anyway", 30, kCut, 'I', kKernelThreadFlags, nullptr,
         "velmora-root-sleeper\0"s, kCut},
    };
    ProcTree tree;
    ASSERT_FALSE(tree.root().empty());
    for (const auto& c : cases) {
        const std::string dir = std::to_string(c.id);
        tree.File(dir + "/stat", StatLine(c.id, c.comm, 0, 0, c.state, c.flags));
        if (c.exe) tree.Link(dir + "/exe", c.exe);
        if (!c.cmdline.empty()) tree.File(dir + "/cmdline", c.cmdline);
    }
    LinuxSystemQueries system(tree.root());
    // Twice: the second snapshot may take names it already knows.
    for (int round = 0; round < 2; ++round) {
        const std::vector<ProcessEntry> entries = system.ProcessSnapshot();
        for (const auto& c : cases) {
            const ProcessEntry* entry = Find(entries, c.id);
            ASSERT_NE(entry, nullptr) << c.what;
            EXPECT_EQ(entry->name, c.shown) << c.what;
        }
    }
}

TEST(LinuxLayerFixture, SnapshotListsProcessIdsInAscendingOrderAfterTheIdleEntry) {
    ProcTree tree;
    for (const std::uint32_t id : {1000u, 7u, 300u, 4194304u})
        tree.File(std::to_string(id) + "/stat", StatLine(id, "p" + std::to_string(id)));
    tree.Folder("62");               // a process that ended: no stat any more
    tree.File("sys/kernel/pid_max", "4194304\n");
    tree.Folder("12abc");
    tree.File("12abc/stat", StatLine(12, "not a process"));
    tree.Folder("4294967296");       // beyond 32 bits
    tree.File("4294967296/stat", StatLine(5, "too big"));
    tree.File("0/stat", StatLine(0, "zero"));
    tree.File("uptime", "1.00 2.00\n");
    tree.Link("self", "1000");

    LinuxSystemQueries system(tree.root());
    const std::vector<ProcessEntry> entries = system.ProcessSnapshot();
    std::vector<std::uint32_t> ids;
    for (const ProcessEntry& e : entries) ids.push_back(e.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 7, 300, 1000, 4194304}));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].name, "[System Process]");
    EXPECT_EQ(entries[1].name, "p7");

    EXPECT_EQ(LinuxSystemQueries(tree.root() + "/missing").ProcessSnapshot().size(), 0u);
}

TEST(LinuxLayerFixture, TimesAreZeroWhenTheStatLineCannotBeRead) {
    constexpr std::uint64_t kTooBigFor100ns = std::numeric_limits<std::uint64_t>::max() / 10;
    const std::string good = StatLine(20, "good", 150, 250, 'S', kProcessFlags, 98765);
    const struct {
        const char* what;
        std::uint32_t id;
        std::string stat;
        CpuTimes times;
    } cases[] = {
        {"well formed", 20, good, {Units(250), Units(150), 98765}},
        {"truncated", 21, good.substr(0, good.find(" 150")), {}},
        {"user time beyond 64 bits", 22,
         "22 (big) S 1 1 1 0 -1 0 0 0 0 0 18446744073709551616 5 0 0 20 0 1 0 1 0 0\n", {}},
        {"ticks beyond the range of 100-ns units", 23,
         StatLine(23, "big", kTooBigFor100ns, 5), {}},
        {"garbage", 24, "\x01\x02 nonsense", {}},
        {"empty file", 25, "", {}},
    };
    ProcTree tree;
    for (const auto& c : cases) tree.File(std::to_string(c.id) + "/stat", c.stat);

    auto check = [&](SystemQueries& system, const char* how) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + how);
            const CpuTimes times = system.QueryProcessTimes(c.id);
            EXPECT_EQ(times.kernel, c.times.kernel);
            EXPECT_EQ(times.user, c.times.user);
            EXPECT_EQ(times.startTime, c.times.startTime);
        }
    };
    {
        // Straight after a snapshot, asked in its order.
        LinuxSystemQueries system(tree.root());
        const std::vector<ProcessEntry> entries = system.ProcessSnapshot();
        ASSERT_EQ(entries.size(), std::size(cases) + 1); // all listed, none dropped
        EXPECT_EQ(system.QueryProcessTimes(0).kernel, 0);
        check(system, "in snapshot order");
    }
    {
        // Asked out of order after a snapshot, and without any snapshot.
        LinuxSystemQueries system(tree.root());
        system.ProcessSnapshot();
        EXPECT_EQ(system.QueryProcessTimes(25).user, 0);
        EXPECT_EQ(system.QueryProcessTimes(20).user, Units(150));
        EXPECT_EQ(system.QueryProcessTimes(20).user, Units(150));
        LinuxSystemQueries noSnapshot(tree.root());
        check(noSnapshot, "without a snapshot");
    }
    LinuxSystemQueries system(tree.root());
    const CpuTimes missing = system.QueryProcessTimes(99);
    EXPECT_EQ(missing.kernel, 0);
    EXPECT_EQ(missing.user, 0);
}

TEST(LinuxLayerFixture, ThreadsCarryTheirOwnRunTimes) {
    // A thread's row shows its run time, counted whole as user time: from its
    // schedstat (nanoseconds) where the kernel fills it, else from its stat
    // line, kernel and user time summed; the leader's as every other
    // thread's. Between the two rounds the worker's files change, and are
    // read again through the files kept.
    const struct {
        const char* what;
        const char* schedstat[2];   // of the worker at each round; none when null
        const char* leaderSchedstat; // none when null
        std::int64_t user[2];       // the worker's at each round
        std::int64_t leaderUser;
    } cases[] = {
        {"schedstat", {"250000000 7 3\n", "350000000 9 4\n"}, "123456789 1 1\n", {2'500'000, 3'500'000}, 1'234'567},
        {"no schedstat (a kernel without it)", {nullptr, nullptr}, nullptr, {Units(22), Units(33)}, Units(11)},
        {"schedstat of zeros (no schedule statistics kept)", {"0 0 0\n", "0 0 0\n"}, "0 0 0\n",
         {Units(22), Units(33)}, Units(11)},
        {"malformed schedstat", {"x\n", "x\n"}, "x\n", {Units(22), Units(33)}, Units(11)},
    };
    const auto processors = static_cast<std::size_t>(std::max(1L, ::sysconf(_SC_NPROCESSORS_CONF)));
    std::vector<std::pair<std::uint32_t, std::uint32_t>> expected(processors, {0, 0});
    expected.insert(expected.end(), {{5, 5}, {300, 300}, {301, 300}});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProcTree tree;
        // The process's own stat sums its threads; each task's stat holds its own.
        tree.File("300/stat", StatLine(300, "app", 30, 3));
        tree.File("300/task/300/stat", WithThreads(StatLine(300, "app", 10, 1, 'S', kProcessFlags, 4000), 2));
        tree.File("5/stat", StatLine(5, "single"));
        tree.File("5/task/5/stat", StatLine(5, "single", 7, 0));
        if (c.leaderSchedstat) {
            tree.File("300/task/300/schedstat", c.leaderSchedstat);
            // 70 ms, as its stat line's 7 ticks: schedstat of zeros or unread stays so.
            tree.File("5/task/5/schedstat", c.leaderUser == Units(11) ? c.leaderSchedstat : "70000000 1 1\n");
        }
        tree.File("9/stat", StatLine(9, "taskless"));
        LinuxSystemQueries system(tree.root());
        for (int round = 0; round < 2; ++round) {
            tree.File("300/task/301/stat", StatLine(301, "app worker", 20 + 10 * round, 2 + round, 'S',
                                                    kProcessFlags, 4100));
            if (c.schedstat[round]) tree.File("300/task/301/schedstat", c.schedstat[round]);
            std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
            for (const ThreadEntry& t : system.ThreadSnapshot()) listed.emplace_back(t.id, t.ownerId);
            EXPECT_EQ(listed, expected);
            for (std::size_t i = 0; i < processors; ++i) EXPECT_EQ(system.QueryThreadTimes(0, 0).user, 0);
            EXPECT_EQ(system.QueryThreadTimes(5, 5).user, Units(7));
            EXPECT_EQ(system.QueryThreadTimes(300, 300).user, c.leaderUser);
            const CpuTimes worker = system.QueryThreadTimes(301, 300);
            EXPECT_EQ(worker.user, c.user[round]) << "round " << round;
            EXPECT_EQ(worker.kernel, 0);
            EXPECT_EQ(worker.startTime, 4100u);
        }
    }
    ProcTree tree;
    tree.File("300/stat", StatLine(300, "app", 30, 3));
    tree.File("300/task/301/stat", StatLine(301, "app worker", 20, 2, 'S', kProcessFlags, 4100));
    LinuxSystemQueries noSnapshot(tree.root());
    const CpuTimes worker = noSnapshot.QueryThreadTimes(301, 300);
    EXPECT_EQ(worker.user, Units(22));
    EXPECT_EQ(worker.startTime, 4100u);
    EXPECT_EQ(noSnapshot.QueryProcessTimes(300).user, Units(30));
    EXPECT_EQ(noSnapshot.QueryThreadTimes(302, 300).user, 0);
}

std::vector<std::uint32_t> Ids(const std::vector<ProcessEntry>& entries) {
    std::vector<std::uint32_t> ids;
    for (const ProcessEntry& e : entries) ids.push_back(e.id);
    return ids;
}

TEST(LinuxLayerFixture, AProcessBackAtAnOldIdIsListedThoughNoNewIdWasHandedOut) {
    // The listing is skipped while loadavg's last id and task count stand
    // still; a process put back at an old id moves neither the id nor, when
    // another ended meanwhile, the count.
    ProcTree tree;
    tree.File("loadavg", "0.10 0.20 0.30 1/90 700\n");
    tree.File("100/stat", StatLine(100, "a"));
    LinuxSystemQueries system(tree.root());
    EXPECT_EQ(Ids(system.ProcessSnapshot()), (std::vector<std::uint32_t>{0, 100}));

    // Restored with one more task: listed at once.
    tree.File("200/stat", StatLine(200, "restored"));
    tree.File("loadavg", "0.10 0.20 0.30 1/91 700\n");
    EXPECT_EQ(Ids(system.ProcessSnapshot()), (std::vector<std::uint32_t>{0, 100, 200}));

    // Restored with the count unchanged (as when another ends meanwhile):
    // listed within two seconds.
    tree.File("300/stat", StatLine(300, "restored too"));
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> ids;
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(3)) {
        ids = Ids(system.ProcessSnapshot());
        if (ids.back() == 300) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{0, 100, 200, 300}));
}

TEST(LinuxLayerFixture, CountersThatMissANewProcessAreTrustedNoMore) {
    // A loadavg on the tree's own file system, as the kernel's is, whose
    // counters stand still as a sandbox's may: once the listing that comes
    // at least every two seconds finds a process above the last id they
    // claim was handed out, the root is listed at every snapshot.
    ProcTree tree;
    tree.File("loadavg", "0.10 0.20 0.30 1/90 700\n");
    tree.File("100/stat", StatLine(100, "a"));
    LinuxSystemQueries system(tree.root());
    EXPECT_EQ(Ids(system.ProcessSnapshot()), (std::vector<std::uint32_t>{0, 100}));

    tree.File("800/stat", StatLine(800, "unannounced"));
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::uint32_t> ids;
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(3)) {
        ids = Ids(system.ProcessSnapshot());
        if (ids.back() == 800) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(ids, (std::vector<std::uint32_t>{0, 100, 800}));

    tree.File("900/stat", StatLine(900, "next"));
    EXPECT_EQ(Ids(system.ProcessSnapshot()), (std::vector<std::uint32_t>{0, 100, 800, 900}));
}

TEST(LinuxLayerFixture, TerminateRefusesIdsThatNameNoSingleProcess) {
    // The tree holds none of these processes and a start time none has: even
    // an id let through would meet the start-time check, never a signal. The
    // bound is the kernel's ceiling, not the present pid_max.
    ProcTree tree;
    tree.File("sys/kernel/pid_max", "1000\n");
    for (const std::int64_t id : {std::int64_t(0), std::int64_t(-1), std::int64_t(-1000),
                                  std::numeric_limits<std::int64_t>::min(), std::int64_t(4'194'304),
                                  std::numeric_limits<std::int64_t>::max(), std::int64_t(1) << 32,
                                  (std::int64_t(1) << 32) + 1000}) { // 1000 once cut to 32 bits
        LinuxSystemQueries system(tree.root());
        EXPECT_EQ(system.TerminateById(id, 12345), ErrorCode(EINVAL)) << id;
        EXPECT_EQ(system.TerminateById(id, 0), ErrorCode(EINVAL)) << id << " shown without a start time";
    }
}

TEST(LinuxLayerForgetting, UnlistedEntriesAreForgottenAndTheirBucketsGiveWay) {
    struct Record {
        std::uint32_t listed = 0;
        bool forgotten = false;
    };
    std::unordered_map<std::uint32_t, Record> known;
    std::size_t forgets = 0; // of the entries dropped: each closes its files first
    // A burst of 20 000 processes, of which the next snapshot lists three.
    for (std::uint32_t id = 1; id <= 20'000; ++id) known[id].listed = 1;
    for (const std::uint32_t id : {7u, 12'000u, 20'000u}) known[id].listed = 2;
    const std::size_t burstBuckets = known.bucket_count();
    ForgetUnlisted(known, 3, 2, [&](Record& r) { r.forgotten = true, ++forgets; });
    ASSERT_EQ(known.size(), 3u);
    EXPECT_EQ(forgets, 19'997u);
    for (const std::uint32_t id : {7u, 12'000u, 20'000u}) {
        ASSERT_TRUE(known.count(id)) << id;
        EXPECT_FALSE(known[id].forgotten) << id;
    }
    EXPECT_LT(known.bucket_count(), burstBuckets / 100);
    // Every entry listed: nothing is walked or given back.
    ForgetUnlisted(known, 3, 2, [&](Record&) { ADD_FAILURE() << "a listed entry was forgotten"; });
    EXPECT_EQ(known.size(), 3u);
}

TEST(LinuxLayerForgetting, TheHeapIsTrimmedOnceABurstIsOverNotWhileItWindsDown) {
    const struct {
        const char* what;
        std::vector<std::size_t> listed; // by each process snapshot
        std::vector<std::size_t> trimmedAt;
    } cases[] = {
        {"steady", {1000, 1000, 1010, 990, 1000, 1005}, {}},
        {"growing", {100, 200, 400, 800}, {}},
        {"a burst that ends at once", {1000, 5000, 5000, 1000, 1000, 1000}, {4}},
        {"a burst that winds down", {1000, 5000, 2400, 1800, 1200, 1000, 1000, 1000}, {6}},
        {"two bursts", {1000, 5000, 1000, 1000, 1000, 8000, 1000, 1010}, {3, 7}},
        {"falling under half without a burst", {1000, 400, 450}, {2}},
    };
    for (const auto& c : cases) {
        std::vector<std::size_t> trimmedAt;
        std::size_t snapshot = 0;
        HeapReturn heap([&] { trimmedAt.push_back(snapshot); });
        for (; snapshot < c.listed.size(); ++snapshot) heap.AfterSnapshot(c.listed[snapshot]);
        EXPECT_EQ(trimmedAt, c.trimmedAt) << c.what;
    }
}

} // namespace
} // namespace velmora
