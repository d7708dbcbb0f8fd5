// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "snapshotworker.h"

#include <memory>

namespace velmora {

SnapshotWorker::SnapshotWorker(SystemQueries& system, Taken taken, Answered answered)
    : system_(system), taken_(std::move(taken)), answered_(std::move(answered)),
      thread_([this] { Run(); }) {}

SnapshotWorker::~SnapshotWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // A walk over tens of thousands of processes takes a good part of a
    // second: closing the window must not wait for it.
    system_.InterruptSnapshot();
    thread_.join();
}

void SnapshotWorker::Read(bool processes, bool threads) {
    {
        std::lock_guard lock(mutex_);
        wanted_ = Wanted{processes, threads};
    }
    wake_.notify_one();
}

void SnapshotWorker::End(std::int64_t id, std::uint64_t startTime) {
    {
        std::lock_guard lock(mutex_);
        endings_.push_back({id, startTime});
    }
    wake_.notify_one();
}

void SnapshotWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !endings_.empty() || wanted_; });
        if (stopping_)
            return;
        // An end asked for goes before a snapshot that has not started: the
        // user waits for its answer.
        if (!endings_.empty()) {
            const Ending ending = endings_.front();
            endings_.pop_front();
            lock.unlock();
            RunEnding(ending);
        } else {
            const Wanted wanted = *wanted_;
            wanted_.reset();
            lock.unlock();
            RunSnapshot(wanted);
        }
        lock.lock();
    }
}

void SnapshotWorker::RunEnding(const Ending& ending) {
    const ErrorCode code = system_.TerminateById(ending.id, ending.startTime);
    std::string text = code == 0 ? std::string() : system_.SystemErrorText(code);
    HandOver([this, code, text = std::move(text)] { answered_(code, text); });
}

void SnapshotWorker::RunSnapshot(const Wanted& wanted) {
    auto snapshot =
        std::make_shared<Snapshot>(ReadSnapshot(system_, wanted.processes, wanted.threads));
    HandOver([this, snapshot] { taken_(snapshot); });
}

// Through a queue of our own, under our own lock, so that what the worker read
// reaches the other thread whole, in a way that ThreadSanitizer sees too (it
// cannot see Qt's own locks and counts: its libraries are not instrumented).
// Qt's queued call, one for each call handed over, only wakes that thread: it
// is queued to this object, so once the worker is gone, no call runs.
void SnapshotWorker::HandOver(std::function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        handedOver_.push_back(std::move(call));
    }
    QMetaObject::invokeMethod(this, "HandOn", Qt::QueuedConnection);
}

void SnapshotWorker::HandOn() {
    std::function<void()> call;
    {
        std::lock_guard lock(mutex_);
        if (handedOver_.empty())
            return;
        call = std::move(handedOver_.front());
        handedOver_.pop_front();
    }
    // It may destroy the worker: nothing of it is used after.
    call();
}

} // namespace velmora
