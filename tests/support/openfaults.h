// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Opens through openat, counted and failed on demand. The test program holds
// an openat of its own, which the system layer's calls reach ahead of the C
// library's; without a fault set it only passes them on.

namespace velmora::testing {

struct OpenFault {
    const char* pathEnd = ""; // the opens it applies to: of paths ending so
    int error = 0;            // errno of an open it fails; 0 to fail none
    int times = -1;           // opens failed before it wears off; -1 for every one
    int fromDescriptor = 0;   // fails only opens that would give a descriptor at or above it
};

// Sets `fault` in place of any other, and counts the opens it applies to
// afresh.
void SetOpenFault(const OpenFault& fault);
// Lets every open pass again; the counts stay.
void ClearOpenFault();
// Opens the fault applies to since it was set, and those of them it failed.
long OpensCounted();
long OpensFailed();

// A fault set for the object's life.
class ScopedOpenFault {
public:
    explicit ScopedOpenFault(const OpenFault& fault) { SetOpenFault(fault); }
    ~ScopedOpenFault() { ClearOpenFault(); }
    ScopedOpenFault(const ScopedOpenFault&) = delete;
    ScopedOpenFault& operator=(const ScopedOpenFault&) = delete;
};

} // namespace velmora::testing
