// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The operating-system operations the monitor reads and acts on. One
// implementation per system, in the system's own folder (linux/, win32/),
// chosen by the build; the window takes the layer by reference, so tests can
// hand it a scripted fake.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

struct ProcessEntry {
    std::uint32_t id = 0;
    std::string name; // UTF-8, at most 259 bytes, no control characters
};

struct ThreadEntry {
    std::uint32_t id = 0;
    std::uint32_t ownerId = 0;
};

// Processor times in signed 100-ns units; both zero when the query failed.
struct CpuTimes {
    std::int64_t kernel = 0;
    std::int64_t user = 0;
    // Identifies this incarnation of the id (the start time on Linux, the
    // creation time on Windows); 0 when unknown.
    std::uint64_t startTime = 0;
    // The clock (NowMs) as the times were read: a share is measured over the
    // interval between two reads of the same times, however long the
    // snapshot around them took.
    std::int64_t readAtMs = 0;
};

// The machine's own processor totals since it started, all processors
// together, in 100-ns units: the work of every process, those that started
// and ended between two refreshes included.
struct SystemTimes {
    std::int64_t kernel = 0; // in the kernel, interrupts included
    std::int64_t user = 0;   // in user mode, at any priority
    std::int64_t readAtMs = 0;
    bool known = false; // false when the system would not tell
};

// Result of a termination request: 0 when the request was made, otherwise the
// system's error code of the failed open.
using ErrorCode = std::uint32_t;

class SystemQueries {
public:
    virtual ~SystemQueries() = default;

    // The idle pseudo-process (id 0) comes first. An empty result means the
    // snapshot itself failed.
    virtual std::vector<ProcessEntry> ProcessSnapshot() = 0;
    // The idle pseudo-process's threads (owner 0) come first.
    virtual std::vector<ThreadEntry> ThreadSnapshot() = 0;

    virtual CpuTimes QueryProcessTimes(std::uint32_t id) = 0;
    virtual CpuTimes QueryThreadTimes(std::uint32_t threadId, std::uint32_t ownerId) = 0;
    virtual SystemTimes QuerySystemTimes() = 0;

    // Ends the process at once. `startTime`, when not 0, is the incarnation
    // the caller saw: a process that took the id over since is not ended.
    virtual ErrorCode TerminateById(std::int64_t id, std::uint64_t startTime) = 0;
    // The system's text for an error code, trailing blanks, control
    // characters and full stops cut; empty when there is none.
    virtual std::string SystemErrorText(ErrorCode code) = 0;

    // A monotonic clock in milliseconds: intervals measured on it never jump
    // with midnight, daylight saving or a set clock.
    virtual std::int64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;

    // The one call that may come from another thread: a snapshot being taken
    // now, and any other of the same request, ends early, with what it read
    // so far or nothing. The window calls it as it closes, so that closing
    // never waits for a whole walk.
    virtual void InterruptSnapshot() {}
    // A new request starts: an interrupt before it is forgotten, one from now
    // on holds until the next call, through every snapshot it reads. Within
    // a request, the thread snapshot may take what the process snapshot just
    // read.
    virtual void StartRequest() {}
};

// The implementation for the system this program was built for.
std::unique_ptr<SystemQueries> MakeSystemQueries();

} // namespace velmora
