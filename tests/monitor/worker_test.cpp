// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The snapshot worker with this system's real layer: snapshots read and rows
// made and sorted on its thread while ends arrive from the window's and the
// rows shown are handed back to be freed, and the worker destroyed in the
// middle of a read, as the window does when it closes. Under ThreadSanitizer
// (the tsan preset) a data race between the two threads fails these tests.

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <utility>
#include <vector>

#include "child.h"
#include "snapshotworker.h"
#include "systemqueries.h"

using velmora::ErrorCode;
using velmora::ListState;
using velmora::PreparedList;
using velmora::PreparedRefresh;
using velmora::RefreshPreparer;
using velmora::RefreshRequest;
using velmora::SharedRows;
using velmora::SnapshotWorker;
using velmora::testing::Child;

namespace {

// A Qt event loop for the worker's answers, which are queued to the thread
// that made it.
class WorkerTest : public ::testing::Test {
  protected:
    int argc_ = 1;
    char name_[12] = "worker_test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
    std::unique_ptr<velmora::SystemQueries> system_ = velmora::MakeSystemQueries();
};

// The start time the process list shows for `id`, 0 when it does not list it.
std::uint64_t StartTimeIn(const SharedRows& rows, pid_t id) {
    const auto row = std::find_if(rows->begin(), rows->end(),
                                  [id](const auto& r) { return r.sub[0] == std::to_string(id); });
    return row == rows->end() ? 0 : row->startTime;
}

RefreshRequest BothLists(const SharedRows& processes, const SharedRows& threads) {
    return {true, true, ListState{processes, 1, {2, false}}, ListState{threads, 0, {3, false}}};
}

TEST_F(WorkerTest, SnapshotsGoOnWhileEndsArriveAndEveryEndIsAnswered) {
    std::vector<std::unique_ptr<Child>> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(std::make_unique<Child>(Child::kSleeping));
    std::deque<pid_t> asked; // ends asked for and not answered yet, in order
    std::map<pid_t, ErrorCode> answers;
    int snapshots = 0;
    // The rows "shown", read by the worker as it makes the next ones.
    SharedRows processes, threads;
    std::unique_ptr<SnapshotWorker> worker;
    worker = std::make_unique<SnapshotWorker>(
        *system_, std::make_unique<RefreshPreparer>(),
        [&](const std::shared_ptr<PreparedRefresh>& prepared) {
            ++snapshots;
            ASSERT_TRUE(prepared->processes && prepared->threads);
            worker->Retire(std::exchange(processes, std::move(prepared->processes->rows)));
            worker->Retire(std::exchange(threads, std::move(prepared->threads->rows)));
            worker->Retire(std::move(prepared->processes->basisRows));
            // Each child is ended, one a snapshot, as the user would from
            // the list; the rows shown are sorted again, then the next
            // snapshot is asked for.
            for (const auto& child : children) {
                const bool askedFor = answers.count(child->pid()) ||
                                      std::count(asked.begin(), asked.end(), child->pid());
                const std::uint64_t startTime = StartTimeIn(processes, child->pid());
                if (askedFor || startTime == 0)
                    continue;
                asked.push_back(child->pid());
                worker->End(child->pid(), startTime);
                break;
            }
            worker->Sort(false, ListState{processes, 1, {0, true}});
        },
        [&](bool sortedThreads, const std::shared_ptr<PreparedList>& sorted) {
            ASSERT_FALSE(sortedThreads);
            worker->Retire(std::exchange(processes, std::move(sorted->rows)));
            worker->Read(BothLists(processes, threads));
        },
        [&](ErrorCode code, const std::string&) {
            ASSERT_FALSE(asked.empty()) << "an answer no end asked for";
            answers[asked.front()] = code;
            asked.pop_front();
            if (answers.size() == children.size())
                QTimer::singleShot(0, &app_, &QCoreApplication::quit);
        });
    worker->Read(BothLists(nullptr, nullptr));
    QTimer::singleShot(std::chrono::seconds(60), &app_, [this] { app_.exit(1); });
    ASSERT_EQ(app_.exec(), 0) << "every end answered within a minute";
    worker.reset();

    EXPECT_GE(snapshots, int(children.size()));
    for (const auto& child : children) {
        EXPECT_EQ(answers[child->pid()], 0u) << "child " << child->pid();
        const int status = child->Reap();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child " << child->pid();
    }
}

// Destroyed while it reads, or with an end asked for: the destructor
// interrupts the read, waits for the thread, and nothing it read or answered
// reaches the window afterwards.
TEST_F(WorkerTest, DestroyedMidReadHandsNothingOn) {
    for (int round = 0; round < 20; ++round) {
        int handedOn = 0;
        Child child(Child::kSleeping);
        auto worker = std::make_unique<SnapshotWorker>(
            *system_, std::make_unique<RefreshPreparer>(),
            [&](const std::shared_ptr<PreparedRefresh>&) { ++handedOn; },
            [&](bool, const std::shared_ptr<PreparedList>&) { ++handedOn; },
            [&](ErrorCode, const std::string&) { ++handedOn; });
        worker->Read(BothLists(nullptr, nullptr));
        if (round % 2)
            worker->End(child.pid(), 0);
        // from at once to well into the read
        std::this_thread::sleep_for(std::chrono::milliseconds(round));
        worker.reset();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(handedOn, 0) << "round " << round;
    }
}

} // namespace
