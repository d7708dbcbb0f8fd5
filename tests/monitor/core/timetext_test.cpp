// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "checkedmath.h"
#include "timetext.h"

namespace velmora {
namespace {

// 1 ms is 1,000,000 ns, or 10,000 of these units.
constexpr std::int64_t kUnitsPerMs = 10'000; // 100-ns units

// Processor time of h:m:s.ms in 100-ns units.
constexpr std::int64_t Units(std::int64_t h, std::int64_t m, std::int64_t s, std::int64_t ms) {
    // Units(1, 2, 3, 4) is ((62 * 60 + 3) * 1000 + 4) * 10,000 = 37,230,040,000, the figure the
    // first CpuTimeText case uses.
    return (((h * 60 + m) * 60 + s) * 1000 + ms) * kUnitsPerMs;
}

// The function holds each call until the loop, so one table checks ZeroPad, CpuText, CpuTimeText
// and IntervalTicks by the text they give.
struct TextCase {
    const char* what;
    std::function<std::string()> actual;
    std::string expected;
};

// ZeroPad adds zeros on the left up to the width and never cuts. CpuTimeText sums kernel and user
// time into hours, minutes, seconds and milliseconds: it drops sub-millisecond parts, carries
// between fields and never wraps hours. IntervalTicks turns milliseconds into 100-ns units of
// their magnitude.
TEST(TimeText, ColumnTextsAndIntervals) {
    const TextCase cases[] = {
        {"pad a shorter text", [] { return ZeroPad("7", 2); }, "07"},
        {"pad an empty text", [] { return ZeroPad("", 3); }, "000"},
        {"equal width unchanged", [] { return ZeroPad("42", 2); }, "42"},
        {"longer text unchanged", [] { return ZeroPad("100", 2); }, "100"},
        {"a minus sign counts as a character", [] { return ZeroPad("-5", 2); }, "-5"},
        {"zeros go before the minus sign", [] { return ZeroPad("-5", 3); }, "0-5"},
        {"share text of a small share", [] { return CpuText(7); }, "07"},
        {"share text of a full processor", [] { return CpuText(100); }, "100"},

        {"one hour, two minutes, three seconds, 4 ms",
         [] { return CpuTimeText(37'230'040'000, 0); }, "01:02:03:004"},
        {"kernel and user are added",
         [] { return CpuTimeText(30'000'000'000, 7'230'040'000); }, "01:02:03:004"},
        {"no time at all", [] { return CpuTimeText(0, 0); }, "00:00:00:000"},
        {"below a millisecond is cut off", [] { return CpuTimeText(kUnitsPerMs - 1, 0); },
         "00:00:00:000"},
        {"each field carries into the next",
         [] { return CpuTimeText(Units(0, 59, 59, 999), kUnitsPerMs); }, "01:00:00:000"},
        {"a whole day is not wrapped", [] { return CpuTimeText(Units(24, 0, 0, 0), 0); },
         "24:00:00:000"},
        {"sixty hours are not wrapped", [] { return CpuTimeText(Units(60, 0, 0, 0), 0); },
         "60:00:00:000"},
        {"over a hundred hours show in full",
         [] { return CpuTimeText(Units(123, 4, 5, 6), 0); }, "123:04:05:006"},

        {"interval of one second", [] { return std::to_string(IntervalTicks(1000)); },
         "10000000"},
        {"no interval", [] { return std::to_string(IntervalTicks(0)); }, "0"},
        {"a negative difference is measured by its magnitude",
         [] { return std::to_string(IntervalTicks(-1000)); }, "10000000"},
        {"a whole day is not reduced to nothing",
         [] { return std::to_string(IntervalTicks(86'400'000)); }, "864000000000"},
        {"the largest interval that fits",
         [] {
             // kMax / 10,000 is 922,337,203,685,477. Times 10,000 it gives
             // 9,223,372,036,854,770,000, just under kMax.
             return std::to_string(
                 IntervalTicks(std::numeric_limits<std::int64_t>::max() / kUnitsPerMs));
         },
         "9223372036854770000"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(c.actual(), c.expected) << c.what;
}

// One millisecond beyond kMax / 10,000, in either sign, leaves the int64 range once scaled. The
// magnitude of kMin has no int64 value. kMax plus 1 overflows in the sum of kernel and user time
// before any text is made.
TEST(TimeText, OverflowIsAnErrorNotAWrongFigure) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_THROW(IntervalTicks(kMax / kUnitsPerMs + 1), ArithmeticError);
    EXPECT_THROW(IntervalTicks(-(kMax / kUnitsPerMs) - 1), ArithmeticError);
    EXPECT_THROW(IntervalTicks(kMin), ArithmeticError);
    EXPECT_THROW(CpuTimeText(kMax, 1), ArithmeticError);
}

} // namespace
} // namespace velmora
