// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Feeds arbitrary bytes to the stat line parser and to the name cleaning that
// follows it, and checks what must hold for every input: no crash, no read
// outside the line, and a shown name that is well-formed, safe and stable.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "displayname.h"
#include "statparse.h"

namespace {

void Require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

// Well-formed UTF-8 by the table of the Unicode standard (ch. 3, table 3-7),
// written apart from the decoder under test so that the two check each other.
// Calls `each` with every code point; false at the first ill-formed byte.
template <typename Each> bool WellFormedUtf8(std::string_view text, Each each) {
    auto in = [](unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; };
    for (std::size_t i = 0; i < text.size();) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const auto at = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        std::size_t length = 0;
        if (b0 <= 0x7F)
            length = 1;
        else if (in(b0, 0xC2, 0xDF) && in(at(1), 0x80, 0xBF))
            length = 2;
        else if ((b0 == 0xE0 && in(at(1), 0xA0, 0xBF)) || (in(b0, 0xE1, 0xEC) && in(at(1), 0x80, 0xBF)) ||
                 (b0 == 0xED && in(at(1), 0x80, 0x9F)) || (in(b0, 0xEE, 0xEF) && in(at(1), 0x80, 0xBF)))
            length = in(at(2), 0x80, 0xBF) ? 3 : 0;
        else if ((b0 == 0xF0 && in(at(1), 0x90, 0xBF)) || (in(b0, 0xF1, 0xF3) && in(at(1), 0x80, 0xBF)) ||
                 (b0 == 0xF4 && in(at(1), 0x80, 0x8F)))
            length = in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
        if (length == 0) return false;
        char32_t c = length == 1 ? b0 : b0 & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (at(k) & 0x3F);
        each(c);
        i += length;
    }
    return true;
}

bool Unsafe(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x2028 || c == 0x2029;
}

void CheckShown(std::string_view raw, std::size_t maxBytes) {
    const std::string shown = velmora::DisplayName(raw, maxBytes);
    Require(shown.size() <= maxBytes, "shown name within its limit");
    bool safe = true;
    Require(WellFormedUtf8(shown, [&](char32_t c) { safe = safe && !Unsafe(c); }), "shown name is UTF-8");
    Require(safe, "shown name holds no control or direction character");
    Require(velmora::DisplayName(shown, maxBytes) == shown, "a shown name is shown as it is");
    // A name that needed nothing replaced is shown byte for byte, cut at most,
    // and then by less than one character.
    bool clean = true;
    if (WellFormedUtf8(raw, [&](char32_t c) { clean = clean && !Unsafe(c); }) && clean) {
        Require(raw.substr(0, shown.size()) == shown, "a clean name is kept as it is");
        Require(shown.size() + 4 > std::min(maxBytes, raw.size()), "a clean name is cut by less than a character");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    if (const auto fields = velmora::ParseStat(line)) {
        const char* begin = line.data();
        Require(fields->comm.data() == begin + line.find('(') + 1, "name starts after the first '('");
        Require(fields->comm.data() + fields->comm.size() == begin + line.rfind(')'),
                "name ends at the last ')'");
        // The times must convert or be refused, never wrap.
        for (const std::uint64_t ticks : {fields->utime, fields->stime}) {
            const auto units = velmora::TicksTo100ns(ticks, 100);
            Require(!units || (*units >= 0 && std::uint64_t(*units) / 100'000 == ticks),
                    "ticks convert exactly");
        }
        CheckShown(fields->comm, 259);
    }
    // The cleaning on its own, with every limit up to a little past a name's.
    const std::size_t limit = size == 0 ? 0 : data[0] + (data[0] & 1 ? 100 : 0);
    CheckShown(line, limit);
    const std::string_view cut = velmora::CutUtf8(line, limit);
    Require(cut.data() == line.data() && cut.size() <= limit, "cut is a prefix");
    if (WellFormedUtf8(line, [](char32_t) {}))
        Require(WellFormedUtf8(cut, [](char32_t) {}) && cut.size() + 4 > std::min(limit, line.size()),
                "well-formed text is cut on a character boundary, by less than one character");
    return 0;
}
