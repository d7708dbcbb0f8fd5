// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "statparse.h"

#include <charconv>
#include <limits>

namespace velmora {
namespace {

// Splits the fields after the command name on single spaces, as the kernel
// writes them.
class FieldReader {
public:
    explicit FieldReader(std::string_view rest) : rest_(rest) {}

    std::optional<std::string_view> Next() {
        // Each field must begin with exactly one space. Two spaces in a row give an empty field,
        // which Next also rejects.
        if (rest_.empty() || rest_.front() != ' ') return std::nullopt;
        rest_.remove_prefix(1);
        // With no further space, find gives npos, and substr takes the rest of the line as the
        // last field.
        const std::size_t end = rest_.find(' ');
        const std::string_view field = rest_.substr(0, end);
        rest_.remove_prefix(field.size());
        if (field.empty()) return std::nullopt;
        return field;
    }

private:
    std::string_view rest_;
};

std::optional<std::uint64_t> Unsigned(std::string_view field) {
    std::uint64_t value = 0;
    const char* end = field.data() + field.size();
    // from_chars takes no sign or leading space, and the end check rejects trailing bytes such as
    // "12a". A value past 64 bits sets ec.
    const auto [ptr, ec] = std::from_chars(field.data(), end, value);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

} // namespace

std::optional<StatFields> ParseStat(std::string_view line) {
    // The command name may itself contain ')' and spaces: it ends at the last ')'.
    const std::size_t open = line.find('(');
    const std::size_t close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\0')) line.remove_suffix(1);
    if (close >= line.size()) return std::nullopt;

    StatFields out;
    // For "7 (a) b) S ..." the name is "a) b". The view borrows the caller's line, which must
    // outlive the result.
    out.comm = line.substr(open + 1, close - open - 1);
    FieldReader fields(line.substr(close + 1));

    // Field numbers as proc(5) counts them: 3 is the state. The fields after
    // the start time are read when the line has them.
    constexpr int kLastNeeded = 22;
    constexpr int kLastRead = 28;
    for (int number = 3; number <= kLastRead; ++number) {
        const auto field = fields.Next();
        // Fields 3 to 22 are required. The line may stop anywhere after field 22, which leaves the
        // later code and stack fields at 0.
        if (!field && number > kLastNeeded) break;
        if (!field) return std::nullopt;
        if (number == 3) {
            if (field->size() != 1) return std::nullopt;
            out.state = field->front();
            continue;
        }
        std::uint64_t* target = nullptr;
        switch (number) {
        case 9: target = &out.flags; break;
        case 14: target = &out.utime; break;
        case 15: target = &out.stime; break;
        case 20: target = &out.numThreads; break;
        case 22: target = &out.startTime; break;
        case 26: target = &out.startCode; break;
        case 27: target = &out.endCode; break;
        case 28: target = &out.startStack; break;
        // Fields that are not stored are not parsed, so any text in them is accepted.
        default: continue;
        }
        const auto value = Unsigned(*field);
        if (!value) return std::nullopt;
        *target = *value;
    }
    return out;
}

std::optional<std::int64_t> TicksTo100ns(std::uint64_t ticks, long ticksPerSecond) {
    // A zero rate would divide by zero, and a negative rate cast to unsigned long would give a
    // meaningless divisor.
    if (ticksPerSecond <= 0) return std::nullopt;
    // The 128-bit product cannot overflow before the division: 250 ticks at 100 per second give
    // 250 × 10,000,000 / 100 = 25,000,000 units, which is 2.5 s.
    const unsigned __int128 units =
        static_cast<unsigned __int128>(ticks) * 10'000'000u / static_cast<unsigned long>(ticksPerSecond);
    if (units > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(units);
}

} // namespace velmora
