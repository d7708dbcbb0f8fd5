// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The two addresses of the outside page-load stopwatch service. Plain C++, so
// every system's build shares them.

#include <string>
#include <string_view>

namespace velmora {

// The service's start page for `page`, which goes after "Url=" exactly as
// typed: not trimmed, not escaped, not checked. `base` is the service's
// scheme and host without a trailing slash; all texts are UTF-8.
std::string StopwatchStartAddress(std::string_view base, std::string_view page);

// The service's home page.
std::string StopwatchHomeAddress(std::string_view base);

} // namespace velmora
