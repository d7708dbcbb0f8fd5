// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Ending a process shown in the list: that process and no other, through the
// proc tree the list was read from.

#include <cstdint>
#include <string>

#include "systemqueries.h"

namespace velmora {

// What tells the process shown apart from any other that holds its id by the
// time of the click.
struct Witness {
    enum Kind {
        kNotShown,   // the last snapshot did not list it with that start time, or showed none
        kUnreadable, // the last read of it failed (`error` says why): nothing tells it apart
        kStartTick,  // started in a clock tick before a snapshot that listed it: id and start tick name it
        kKeptStat,   // its stat file, kept open since the snapshot (`fd`), is bound to it
        kPinned,     // its folder, held since the snapshot (`fd`), is bound to it
        kAmbiguous,  // started within the tick of the snapshot, and nothing of it is held
    };
    Kind kind = kNotShown;
    int fd = -1;
    ErrorCode error = 0;
};

// Ends process `id` of the proc tree behind `rootFd`, which the list showed
// with `startTime`, told apart by `witness`; a process nothing tells apart is
// never signalled. `buffer` is scratch space.
ErrorCode EndProcess(int rootFd, std::int64_t id, std::uint64_t startTime, const Witness& witness,
                     std::string& buffer);

} // namespace velmora
