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
    // Queued to this object: once it is gone, so is the answer.
    QMetaObject::invokeMethod(
        this, [this, code, text = std::move(text)] { answered_(code, text); },
        Qt::QueuedConnection);
}

void SnapshotWorker::RunSnapshot(const Wanted& wanted) {
    auto snapshot =
        std::make_shared<Snapshot>(ReadSnapshot(system_, wanted.processes, wanted.threads));
    QMetaObject::invokeMethod(
        this, [this, snapshot] { taken_(snapshot); }, Qt::QueuedConnection);
}

} // namespace velmora
