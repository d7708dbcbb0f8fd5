// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Process names come from outside and may hold any bytes. Before they reach
// the screen, control characters, bidirectional marks and invalid UTF-8 are
// replaced by U+FFFD; every other character is kept as it is.

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The shown form of `raw`, at most `maxBytes` bytes, cut on a character boundary.
std::string DisplayName(std::string_view raw, std::size_t maxBytes);

// `text` cut to at most `maxBytes` bytes on a UTF-8 character boundary.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

} // namespace velmora
