// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "snapshotworker.h"

#include <memory>

namespace velmora {

SnapshotWorker::SnapshotWorker(SystemQueries& system, std::unique_ptr<RefreshPreparer> preparer,
                               Taken taken, Sorted sorted, Answered answered)
    : system_(system), preparer_(std::move(preparer)), taken_(std::move(taken)),
      sorted_(std::move(sorted)), answered_(std::move(answered)), thread_([this] { Run(); }) {}

SnapshotWorker::~SnapshotWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // A walk over tens of thousands of processes takes a good part of a
    // second: closing the window must not wait for it. The worker clears the
    // interrupt only under the lock and only while not stopping, so this one
    // holds for whatever is left of the request.
    system_.InterruptSnapshot();
    thread_.join();
}

void SnapshotWorker::Read(RefreshRequest request) {
    {
        std::lock_guard lock(mutex_);
        read_ = std::move(request);
    }
    wake_.notify_one();
}

void SnapshotWorker::Sort(bool threads, ListState state) {
    {
        std::lock_guard lock(mutex_);
        sort_ = SortWanted{threads, std::move(state)};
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

void SnapshotWorker::Retire(SharedRows rows) {
    {
        std::lock_guard lock(mutex_);
        retired_.push_back(std::move(rows));
    }
    wake_.notify_one();
}

void SnapshotWorker::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return stopping_ || !endings_.empty() || !retired_.empty() || sort_ || read_;
        });
        if (stopping_)
            return;
        if (!retired_.empty()) {
            // A list of many rows takes a while to free: not on the window's thread.
            std::vector<SharedRows> retired = std::move(retired_);
            retired_.clear();
            lock.unlock();
            retired.clear();
        } else if (!endings_.empty()) {
            // An end asked for goes before a request that has not started:
            // the user waits for its answer.
            const Ending ending = endings_.front();
            endings_.pop_front();
            lock.unlock();
            RunEnding(ending);
        } else if (sort_) {
            const SortWanted wanted = std::move(*sort_);
            sort_.reset();
            lock.unlock();
            RunSort(wanted);
        } else {
            const RefreshRequest request = std::move(*read_);
            read_.reset();
            // Once per request, under the lock: a close that comes from here
            // on cuts every snapshot of the request short.
            system_.StartRequest();
            lock.unlock();
            RunRead(request);
        }
        lock.lock();
    }
}

void SnapshotWorker::RunEnding(const Ending& ending) {
    const ErrorCode code = system_.TerminateById(ending.id, ending.startTime);
    std::string text = code == 0 ? std::string() : system_.SystemErrorText(code);
    HandOver([this, code, text = std::move(text)] { answered_(code, text); });
}

void SnapshotWorker::RunRead(const RefreshRequest& request) {
    const Snapshot snapshot = ReadSnapshot(system_, request.processes, request.threads);
    auto prepared = std::make_shared<PreparedRefresh>(preparer_->Prepare(snapshot, request));
    HandOver([this, prepared = std::move(prepared)] { taken_(prepared); });
}

void SnapshotWorker::RunSort(const SortWanted& wanted) {
    auto prepared =
        std::make_shared<PreparedList>(SortList(wanted.state, RefreshPreparer::kKeyColumn));
    HandOver([this, prepared = std::move(prepared), threads = wanted.threads] { sorted_(threads, prepared); });
}

// Through a queue of our own, under our own lock, so that what the worker made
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
