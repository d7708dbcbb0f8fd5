// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The name shown for a process: its executable's file name, taken when the
// process is first read and again only after it runs another program.

#include <cstdint>
#include <string>

#include "statparse.h"

namespace velmora {

// Where a process's program is told: its exe link, or where that is closed
// to us (another user's process), its command line. "ID/exe" and
// "ID/cmdline" under the root folder `dirFd`, or with `id` 0 "exe" and
// "cmdline" under the process's own folder `dirFd`.
struct ExeLink {
    int dirFd;
    std::uint32_t id;
};

class ProgramName {
public:
    // Brings the name up to date with the program the stat line `fields`
    // shows, reading the executable behind `exe` where that is needed; true
    // when it was read (a new process, or another program since), which the
    // caller is to confirm belongs to the process the stat line is bound to.
    bool Update(const StatFields& fields, const ExeLink& exe);
    void Forget() { named_ = false; }
    const std::string& name() const { return name_; }

private:
    // What changes when a process is another one or runs another program: the
    // name taken for a process holds while these stay the same.
    struct Marks {
        std::uint64_t startTime = 0;
        std::uint64_t startCode = 0, endCode = 0, startStack = 0; // mapped anew by every exec
        std::uint64_t execFlags = 0; // set or cleared by every exec
        std::string comm;
        // Whether a stat line read now still shows this program.
        bool Match(const StatFields& fields) const {
            return startTime == fields.startTime && startCode == fields.startCode && endCode == fields.endCode &&
                   startStack == fields.startStack && execFlags == (fields.flags & kExecFlags) &&
                   comm == fields.comm;
        }
    };
    // Whether an exec can leave the marks as they were: a program mapped
    // without address randomisation, in a process that has run an exec
    // since its fork.
    static bool MarksMayStay(const StatFields& fields);
    void Take(const StatFields& fields, std::string executable, const ExeLink& exe);

    // Of a task's flags: mapped with address randomisation (set by each exec
    // that randomises, so it speaks of the program running now), and forked
    // but not yet run an exec (cleared by the first).
    static constexpr std::uint64_t kPfRandomize = 0x00400000;
    static constexpr std::uint64_t kPfForkNoExec = 0x00000040;
    static constexpr std::uint64_t kExecFlags = kPfRandomize | kPfForkNoExec;

    bool named_ = false;
    Marks marks_;            // of the program the name was taken for
    std::string executable_; // its executable's file name as read, empty when unreadable
    std::string name_;
};

} // namespace velmora
