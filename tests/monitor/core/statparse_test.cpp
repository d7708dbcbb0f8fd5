// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "statparse.h"

namespace velmora {
namespace {

// A stat line as the kernel writes it, with the fields the parser reads
// given and the rest typical values (negative ones included).
std::string StatLine(const std::string& comm, const std::string& utime = "150",
                     const std::string& stime = "250", const std::string& flags = "4194560",
                     const std::string& startTime = "8123", const std::string& state = "S") {
    // The fields follow proc(5) order. Flags is field 9, utime and stime are fields 14 and 15, a
    // thread count fixed at 3 is field 20 and the start time is field 22. Fields 26 to 28, the
    // code and stack addresses, are 1 1 0.
    return "1234 (" + comm + ") " + state + " 1 1234 1234 0 -1 " + flags + " 1021 0 3 0 " + utime +
           " " + stime + " 0 0 20 0 3 0 " + startTime +
           " 21987328 1280 18446744073709551615 1 1 0 0 0 0 0 4096 0 0 0 17 1 0 0 0 0 0 0 0 0 "
           "0 0 0 0 0\n";
}

// StatLine takes no thread count, so every case built with it expects 3 threads.
struct Expected {
    std::string comm;
    char state;
    std::uint64_t flags, utime, stime, numThreads, startTime;
};

// A label for SCOPED_TRACE, the input line, and either the fields to expect or nullopt when the
// parse must fail.
struct ParseCase {
    const char* what;
    std::string line;
    std::optional<Expected> expected;
};

TEST(StatParse, ReadsTheFieldsAfterTheLastParenthesis) {
    // Matches StatLine's defaults, so a case that changes only the name reuses it through with().
    const Expected plain{"bash", 'S', 4194560, 150, 250, 3, 8123};
    auto with = [&](std::string comm) {
        Expected e = plain;
        e.comm = std::move(comm);
        return e;
    };
    // 18446744073709551615 is the largest value that must be accepted. The failure cases use one
    // more than it.
    const std::string maxU64 = std::to_string(std::numeric_limits<std::uint64_t>::max());
    const std::string full = StatLine("bash");

    // Cases before the blank line must parse and those after it must fail. The name runs to the
    // last ')' on the line, and nothing inside it is read as a field. The start time is the last
    // field that must be there, numbers must be plain decimal within 64 bits, the state is one
    // character and fields are parted by exactly one space. The -1 in an unread field does not
    // fail the parse.
    const ParseCase cases[] = {
        {"a line read from a live system",
         "1 (systemd) S 0 1 1 0 -1 4194560 51843 1637211 104 1179 148 313 4364 1873 20 0 1 0 "
         "26 172097536 3356 18446744073709551615 1 1 0 0 0 0 671173123 4096 1260 0 0 0 17 0 0 "
         "0 0 0 0 0 0 0 0 0 0 0 0\n",
         Expected{"systemd", 'S', 4194560, 148, 313, 1, 26}},
        {"typical line", full, plain},
        {"no trailing newline", full.substr(0, full.size() - 1), plain},
        {"name with ') (' and spaces", StatLine("a) (b c"), with("a) (b c")},
        {"name that looks like the fields after it",
         StatLine("x) R 1 1 1 0 -1 2097152 0 0 0 0 99 99"), with("x) R 1 1 1 0 -1 2097152 0 0 0 0 99 99")},
        {"name with a newline", StatLine("a\nb"), with("a\nb")},
        {"name of only ')'", StatLine(")"), with(")")},
        {"name with '('", StatLine("(sd-pam"), with("(sd-pam")},
        {"empty name", StatLine(""), with("")},
        {"largest 64-bit times", StatLine("bash", maxU64, maxU64),
         Expected{"bash", 'S', 4194560, std::numeric_limits<std::uint64_t>::max(),
                  std::numeric_limits<std::uint64_t>::max(), 3, 8123}},
        {"zombie", StatLine("bash", "150", "250", "4194560", "8123", "Z"),
         Expected{"bash", 'Z', 4194560, 150, 250, 3, 8123}},

        {"empty input", "", std::nullopt},
        {"cut inside the name", "1234 (bas", std::nullopt},
        {"no ')'", "1234 (bash S 1 1234 1234 0 -1 4194560\n", std::nullopt},
        {"no '('", "1234 bash) S 1 1234 1234 0 -1 4194560\n", std::nullopt},
        {"nothing after the name", "1234 (bash)\n", std::nullopt},
        {"cut before the start time", full.substr(0, full.find(" 8123")), std::nullopt},
        {"cut inside the user time", full.substr(0, full.find(" 150") + 2), std::nullopt},
        {"user time beyond 64 bits", StatLine("bash", "18446744073709551616"), std::nullopt},
        {"start time beyond 64 bits",
         StatLine("bash", "150", "250", "4194560", "99999999999999999999999"), std::nullopt},
        {"non-numeric user time", StatLine("bash", "15x"), std::nullopt},
        {"negative system time", StatLine("bash", "150", "-250"), std::nullopt},
        {"non-numeric flags", StatLine("bash", "150", "250", "0x400100"), std::nullopt},
        {"state of two letters", StatLine("bash", "150", "250", "4194560", "8123", "SR"),
         std::nullopt},
        {"two spaces between fields", StatLine("bash", " 150"), std::nullopt},
    };
    // ASSERT returns from the whole test, so a wrong success or failure stops the rest of the
    // cases. The continue skips the field checks for lines that rightly fail.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<StatFields> parsed = ParseStat(c.line);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->comm, c.expected->comm);
        EXPECT_EQ(parsed->state, c.expected->state);
        EXPECT_EQ(parsed->flags, c.expected->flags);
        EXPECT_EQ(parsed->utime, c.expected->utime);
        EXPECT_EQ(parsed->stime, c.expected->stime);
        EXPECT_EQ(parsed->numThreads, c.expected->numThreads);
        EXPECT_EQ(parsed->startTime, c.expected->startTime);
    }
}

// The code and stack fields may be missing, wholly or partly, and each missing one reads as 0. One
// that is present but not decimal fails the whole line. Values such as 1 1 0 come through as read.
TEST(StatParse, ReadsWhereCodeAndStackAreMappedWhenTheLineHasThem) {
    const std::string head = "7 (app) S 1 7 7 0 -1 4194560 0 0 0 0 150 250 0 0 20 0 3 0 8123";
    const struct {
        const char* what;
        std::string tail; // the fields after the start time
        std::optional<std::array<std::uint64_t, 3>> expected; // start and end of code, start of stack
    } cases[] = {
        {"shown", " 21987328 1280 18446744073709551615 94733066547200 94733066560241 140722393549360 0\n",
         std::array<std::uint64_t, 3>{94733066547200, 94733066560241, 140722393549360}},
        {"hidden from a reader who may not trace", " 21987328 1280 18446744073709551615 1 1 0 0\n",
         std::array<std::uint64_t, 3>{1, 1, 0}},
        {"no memory map", " 0 0 18446744073709551615 0 0 0 0\n", std::array<std::uint64_t, 3>{0, 0, 0}},
        {"line ends at the start time", "\n", std::array<std::uint64_t, 3>{0, 0, 0}},
        {"line ends inside them", " 21987328 1280 18446744073709551615 4096\n",
         std::array<std::uint64_t, 3>{4096, 0, 0}},
        {"non-numeric code start", " 21987328 1280 18446744073709551615 0x1000 8192 0\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = ParseStat(head + c.tail);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed) continue;
        // The head alone fixes the start time, so 8123 must come back whatever tail follows.
        EXPECT_EQ(parsed->startTime, 8123u);
        EXPECT_EQ((std::array<std::uint64_t, 3>{parsed->startCode, parsed->endCode, parsed->startStack}),
                  *c.expected);
    }
}

// The result is ticks times 10,000,000 over perSecond, truncated: 150 ticks at 100 a second are
// 1.5 s, or 15,000,000 units. Nullopt comes for a result past the largest int64 or a rate of zero
// or below. At 10,000,000 a second a tick is one unit, so kMax ticks fit and one more does not.
TEST(StatParse, TicksBecome100nsUnitsOrNothingWhenTheyDoNotFit) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::uint64_t ticks;
        long perSecond;
        std::optional<std::int64_t> units;
    } cases[] = {
        {0, 100, 0},
        {1, 100, 100'000},
        {150, 100, 15'000'000},
        {1, 1000, 10'000},
        {1, 3, 3'333'333}, // truncated toward zero
        {std::uint64_t(kMax) / 100'000, 100, kMax / 100'000 * 100'000},
        {std::uint64_t(kMax) / 100'000 + 1, 100, std::nullopt},
        {std::uint64_t(kMax), 10'000'000, kMax},
        {std::uint64_t(kMax) + 1, 10'000'000, std::nullopt},
        {std::numeric_limits<std::uint64_t>::max(), 100, std::nullopt},
        {100, 0, std::nullopt},
        {100, -100, std::nullopt},
    };
    // The rows have no labels, so the message names the ticks and rate of a failing row.
    for (const auto& c : cases)
        EXPECT_EQ(TicksTo100ns(c.ticks, c.perSecond), c.units)
            << c.ticks << " ticks at " << c.perSecond << " a second";
}

} // namespace
} // namespace velmora
