#pragma once
// The name shown for a process: its executable's file name, taken when the
// process is first read and again only after it runs another program.

#include <cstdint>
#include <string>

#include "statparse.h"

namespace velmora {

class ProgramName {
public:
    // Whether the name taken holds for a process whose stat line reads
    // `fields` now.
    bool Holds(const StatFields& fields) const { return named_ && marks_.Match(fields); }
    // Takes the name for the program the stat line `fields` shows, its
    // executable read through the process's folder `processFd`.
    void Take(const StatFields& fields, int processFd);
    void Forget() { named_ = false; }
    const std::string& name() const { return name_; }

private:
    // What changes when a process is another one or runs another program: the
    // name taken for a process holds while these stay the same.
    struct Marks {
        std::uint64_t startTime = 0;
        std::uint64_t startCode = 0, endCode = 0, startStack = 0; // mapped anew by every exec
        std::string comm;
        // Whether a stat line read now still shows this program.
        bool Match(const StatFields& fields) const {
            return startTime == fields.startTime && startCode == fields.startCode && endCode == fields.endCode &&
                   startStack == fields.startStack && comm == fields.comm;
        }
    };
    bool named_ = false;
    Marks marks_; // of the program the name was taken for
    std::string name_;
};

} // namespace velmora
