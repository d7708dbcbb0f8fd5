// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "stopwatchaddress.h"

namespace velmora {

std::string StopwatchStartAddress(std::string_view base, std::string_view page) {
    std::string address(base);
    address += "/Stopwatch/Start.html?Url=";
    address += page;
    return address;
}

std::string StopwatchHomeAddress(std::string_view base) {
    return std::string(base);
}

} // namespace velmora
