// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Reads snapshots of the system, and ends processes, on a thread of its own,
// so that the window never waits for the system: it asks, goes on answering
// its input, and takes each finished snapshot as one value. Every call to
// the system layer after start-up comes from this thread, one at a time.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "snapshot.h"
#include "systemqueries.h"

namespace velmora {

class SnapshotWorker : public QObject {
    Q_OBJECT
  public:
    using Taken = std::function<void(std::shared_ptr<Snapshot>)>;
    using Answered = std::function<void(ErrorCode, const std::string& text)>;

    // `taken` and `answered` run on the thread that made the worker.
    SnapshotWorker(SystemQueries& system, Taken taken, Answered answered);
    // A snapshot being read is cut short; nothing read is handed on.
    ~SnapshotWorker() override;
    SnapshotWorker(const SnapshotWorker&) = delete;
    SnapshotWorker& operator=(const SnapshotWorker&) = delete;

    // Starts reading a snapshot. At most one is asked for at a time: the
    // caller waits for `taken` before asking again.
    void Read(bool processes, bool threads);
    // Ends a process once the snapshot being read, if any, is whole; the
    // system's answer comes back through `answered`.
    void End(std::int64_t id, std::uint64_t startTime);

  private:
    struct Wanted {
        bool processes = false;
        bool threads = false;
    };
    struct Ending {
        std::int64_t id = 0;
        std::uint64_t startTime = 0;
    };
    void Run();
    void RunEnding(const Ending& ending);
    void RunSnapshot(const Wanted& wanted);
    // Hands `call` from this thread to the one that made the worker.
    void HandOver(std::function<void()> call);
    // Runs, on the thread that made the worker, the oldest call handed over.
    Q_INVOKABLE void HandOn();

    SystemQueries& system_;
    Taken taken_;
    Answered answered_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Wanted> wanted_;
    std::deque<Ending> endings_;
    std::deque<std::function<void()>> handedOver_;
    bool stopping_ = false;
    std::thread thread_; // last: it starts once everything above is set
};

} // namespace velmora
