// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The tests that look at a window at a desktop's scale (125 %, 150 %, 200 %)
// take it from VELMORA_TEST_SCALE, which ctest sets for each case, and hand
// it to Qt as QT_SCALE_FACTOR before the application starts: Wine hands no
// QT_ variable of the caller's to a Windows program. Called from the test
// class's initMain(), which Qt Test runs first.

#include <QtGlobal>

namespace velmora::testing {

inline void TakeTestScale() {
    if (qEnvironmentVariableIsSet("VELMORA_TEST_SCALE"))
        qputenv("QT_SCALE_FACTOR", qgetenv("VELMORA_TEST_SCALE"));
}

} // namespace velmora::testing
