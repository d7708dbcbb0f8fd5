// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include <string>

#include <gtest/gtest.h>

#include "displayname.h"

namespace velmora {
namespace {

// Every unsafe or malformed input becomes this three-byte sequence, so each replacement costs
// three bytes against the limit.
const std::string kR = "\xEF\xBF\xBD"; // U+FFFD, what every unsafe character becomes
// The limit every case uses unless it sets its own maxBytes.
constexpr std::size_t kNameBytes = 259;

struct NameCase {
    const char* what;
    std::string raw;
    std::string shown;
    // Defaulted, so only the final case passes its own limit, 0, where nothing fits and the result
    // is empty.
    std::size_t maxBytes = kNameBytes;
};

// The cases come in four groups: names kept as they are, characters replaced, malformed bytes, and
// cuts at the byte limit. Judging by the expected strings, malformed input costs one replacement
// per byte; the surrogate case gives three.
TEST(DisplayName, ReplacesWhatCouldMisleadAndKeepsTheRest) {
    // Strings one, two and zero bytes short of the limit, so a character of one to four bytes can
    // straddle it. For example, a258 plus the two-byte ż needs 260 bytes, so the ż is dropped
    // whole.
    const std::string a257(257, 'a'), a258(258, 'a'), a259(259, 'a');
    const NameCase cases[] = {
        {"plain name", "bash", "bash"},
        {"spaces and parentheses kept", "Web Content (x) )", "Web Content (x) )"},
        {"Polish letters kept", "zażółć gęślą jaźń.exe", "zażółć gęślą jaźń.exe"},
        {"characters outside the first plane kept", "proc\xF0\x9F\x98\x80", "proc\xF0\x9F\x98\x80"},
        {"empty", "", ""},

        {"newline", "a\nb", "a" + kR + "b"},
        {"escape sequence", "\x1b[31mred", kR + "[31mred"},
        {"tab and NUL", std::string("a\tb\0c", 5), "a" + kR + "b" + kR + "c"},
        {"DEL", "a\x7f", "a" + kR},
        {"C1 control U+0085", "a\xC2\x85z", "a" + kR + "z"},
        {"right-to-left override U+202E", "abc\xE2\x80\xAEtxt.exe", "abc" + kR + "txt.exe"},
        {"right-to-left mark U+200F", "\xE2\x80\x8F" "x", kR + "x"},
        {"first strong isolate U+2068", "x\xE2\x81\xA8", "x" + kR},
        {"arabic letter mark U+061C", "\xD8\x9Cx", kR + "x"},
        {"line separator U+2028", "a\xE2\x80\xA8" "b", "a" + kR + "b"},
        {"paragraph separator U+2029", "a\xE2\x80\xA9" "b", "a" + kR + "b"},
        {"neighbours of the separators kept", "\xE2\x80\xA7\xE2\x80\xAF", "\xE2\x80\xA7\xE2\x80\xAF"},

        {"byte that starts nothing", "a\xFFz", "a" + kR + "z"},
        {"lone continuation byte", "\x80x", kR + "x"},
        {"sequence cut by the end", "a\xC5", "a" + kR},
        {"sequence cut by another character", "\xE2\x80x", kR + kR + "x"},
        {"overlong slash", "\xC0\xAF", kR + kR},
        {"UTF-16 surrogate", "\xED\xA0\x80", kR + kR + kR},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", kR + kR + kR + kR},

        {"exactly the limit", a259, a259},
        {"one byte over the limit", a259 + "x", a259},
        {"two-byte letter that fits", a257 + "ż", a257 + "ż"},
        {"two-byte letter across the limit", a258 + "ż", a258},
        {"replacement across the limit", a257 + "\n", a257},
        {"four-byte character across the limit", a257 + "\xF0\x9F\x98\x80", a257},
        {"long name cut after replacing", std::string(300, '\n'), [] {
             // 300 newlines become 300 replacements of three bytes each; 86 of them fill 258
             // bytes, and an 87th would need 261, past 259.
             std::string s;
             for (int i = 0; i < 86; ++i) s += "\xEF\xBF\xBD";
             return s;
         }()},
        {"nothing fits", "abc", "", 0},
    };
    // The case label names which row failed, since every row runs inside the same test.
    for (const NameCase& c : cases) EXPECT_EQ(DisplayName(c.raw, c.maxBytes), c.shown) << c.what;
}

// A cut that would land inside a character backs off to its start. For example, "żż" is four
// bytes, so a limit of 3 keeps only the first ż.
TEST(DisplayName, CutsOnlyOnCharacterBoundaries) {
    const struct {
        std::string text;
        std::size_t maxBytes;
        std::string cut;
    } cases[] = {
        {"abc", 5, "abc"},        {"abc", 3, "abc"},        {"abc", 2, "ab"},
        {"aż", 3, "aż"},          {"aż", 2, "a"},           {"żż", 3, "ż"},
        {"a\xF0\x9F\x98\x80", 4, "a"},                      {"\xF0\x9F\x98\x80", 3, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutUtf8(c.text, c.maxBytes), c.cut) << c.text << " at " << c.maxBytes;
}

} // namespace
} // namespace velmora
