// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Reads snapshots of the system and makes the lists' rows from them, sorts
// rows, and ends processes, on a thread of its own, so that the window never
// waits for the system nor does work that grows with the number of rows: it
// asks, goes on answering its input, and swaps in each finished list. Every
// call to the system layer after start-up comes from this thread, one at a
// time, and so does every change to the samplers.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "refreshpreparer.h"
#include "systemqueries.h"

namespace velmora {

class SnapshotWorker : public QObject {
    Q_OBJECT
  public:
    using Taken = std::function<void(std::shared_ptr<PreparedRefresh>)>;
    using Sorted = std::function<void(bool threads, std::shared_ptr<PreparedList>)>;
    using Answered = std::function<void(ErrorCode, const std::string& text)>;

    // Takes the samplers as start-up left them. `taken`, `sorted` and
    // `answered` run on the thread that made the worker.
    SnapshotWorker(SystemQueries& system, std::unique_ptr<RefreshPreparer> preparer, Taken taken,
                   Sorted sorted, Answered answered);
    // A snapshot being read is cut short; nothing read is handed on.
    ~SnapshotWorker() override;
    SnapshotWorker(const SnapshotWorker&) = delete;
    SnapshotWorker& operator=(const SnapshotWorker&) = delete;

    // Starts reading a snapshot and making the rows asked for. At most one
    // request, a read or a sort, is asked for at a time: the caller waits
    // for `taken` or `sorted` before asking again.
    void Read(RefreshRequest request);
    // Sorts the rows shown of one list as `state` asks.
    void Sort(bool threads, ListState state);
    // Ends a process once the request being worked on, if any, is done; the
    // system's answer comes back through `answered`.
    void End(std::int64_t id, std::uint64_t startTime);
    // Rows the window no longer shows: they are let go of here.
    void Retire(SharedRows rows);

  private:
    struct SortWanted {
        bool threads = false;
        ListState state;
    };
    struct Ending {
        std::int64_t id = 0;
        std::uint64_t startTime = 0;
    };
    void Run();
    void RunEnding(const Ending& ending);
    void RunRead(const RefreshRequest& request);
    void RunSort(const SortWanted& wanted);
    // Hands `call` from this thread to the one that made the worker.
    void HandOver(std::function<void()> call);
    // Runs, on the thread that made the worker, the oldest call handed over.
    Q_INVOKABLE void HandOn();

    SystemQueries& system_;
    std::unique_ptr<RefreshPreparer> preparer_;
    Taken taken_;
    Sorted sorted_;
    Answered answered_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<RefreshRequest> read_;
    std::optional<SortWanted> sort_;
    std::deque<Ending> endings_;
    std::vector<SharedRows> retired_;
    std::deque<std::function<void()>> handedOver_;
    bool stopping_ = false;
    std::thread thread_; // last: it starts once everything above is set
};

} // namespace velmora
