// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "displayname.h"

namespace velmora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at the start of `text` and its code
// point, or 0 when it is not well formed (overlong forms and surrogates included).
std::size_t DecodeOne(std::string_view text, char32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!IsContinuation(byte)) return 0;
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF) return 0;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 0;
    return length;
}

bool MustBeReplaced(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true; // C0, DEL, C1
    if (c == 0x061C || c == 0x200E || c == 0x200F) return true; // directional marks
    if (c >= 0x202A && c <= 0x202E) return true;               // embeddings, overrides
    if (c >= 0x2066 && c <= 0x2069) return true;               // isolates
    // Line and paragraph separators break a list cell into lines just as a
    // newline would, hiding the rest of the name.
    if (c == 0x2028 || c == 0x2029) return true;
    return false;
}

} // namespace

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

std::string DisplayName(std::string_view raw, std::size_t maxBytes) {
    std::string shown;
    shown.reserve(raw.size());
    while (!raw.empty()) {
        char32_t c = 0;
        const std::size_t length = DecodeOne(raw, c);
        if (length == 0) {
            shown += kReplacement;
            raw.remove_prefix(1);
        } else {
            if (MustBeReplaced(c))
                shown += kReplacement;
            else
                shown.append(raw.substr(0, length));
            raw.remove_prefix(length);
        }
        if (shown.size() >= maxBytes) break;
    }
    return std::string(CutUtf8(shown, maxBytes));
}

} // namespace velmora
