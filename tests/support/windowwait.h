// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Waiting for the monitor's window: after start-up it reads the system on a
// worker and shows each snapshot once the event loop brings it back.

#include <QSignalSpy>
#include <QTest>

#include "topunit.h"

namespace velmora::testing {

constexpr int kWaitMs = 10'000;

// Waits until the window has shown every snapshot it asked for.
[[nodiscard]] inline bool Settled(const TForm1& form) {
    return QTest::qWaitFor([&] { return !form.Reading(); }, kWaitMs);
}

// Runs a handler of the window and waits for what it asked for.
[[nodiscard]] inline bool Clicked(TForm1& form, void (TForm1::*handler)()) {
    (form.*handler)();
    return Settled(form);
}

// Runs `act` and waits for the system's answer to the end it asked for.
template <typename Act> [[nodiscard]] bool EndAnsweredAfter(TForm1& form, Act act) {
    QSignalSpy answered(&form, &TForm1::EndAnswered);
    act();
    return answered.count() > 0 || answered.wait(kWaitMs);
}

} // namespace velmora::testing
