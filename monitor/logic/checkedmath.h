// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Integer arithmetic on figures that come from outside is guarded: an
// overflow or an out-of-range store ends the running handler with an error
// that the window shows, instead of silently producing a wrong figure.

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace velmora {

class ArithmeticError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline std::int64_t CheckedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throw ArithmeticError("Przepełnienie liczby całkowitej");
    return r;
}

inline std::int64_t CheckedSub(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) throw ArithmeticError("Przepełnienie liczby całkowitej");
    return r;
}

inline std::int64_t CheckedMul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw ArithmeticError("Przepełnienie liczby całkowitej");
    return r;
}

// Truncates toward zero, as integer division does.
inline std::int64_t CheckedDiv(std::int64_t a, std::int64_t b) {
    if (b == 0) throw ArithmeticError("Dzielenie przez zero");
    if (b == -1 && a == std::numeric_limits<std::int64_t>::min())
        throw ArithmeticError("Przepełnienie liczby całkowitej");
    return a / b;
}

inline std::int32_t CheckedNarrow32(std::int64_t v) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw ArithmeticError("Błąd zakresu");
    return static_cast<std::int32_t>(v);
}

} // namespace velmora
