// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// A process for the tests to look at and end. Starts the number of waiting
// threads it is asked for (the first of them working instead, when asked for
// `busy`), signals the named event when they run, then waits.
// It ends by itself after a minute with exit code 3, so a failed test leaves
// nothing behind and an ending of its own is never taken for a termination.
//
// Started as `win32_child --record FILE ...` it instead writes its whole
// command line to FILE, as UTF-8, and ends: the shell tests register it as
// the handler of an address scheme to see what the shell handed on.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kLifetimeMs = 60'000;

DWORD WINAPI Wait(void*) {
    ::Sleep(kLifetimeMs);
    return 0;
}

// Uses the processor until the lifetime is over, so that its time grows.
DWORD WINAPI Work(void*) {
    const ULONGLONG end = ::GetTickCount64() + kLifetimeMs;
    volatile unsigned sink = 0;
    while (::GetTickCount64() < end)
        for (int i = 0; i < 100'000; ++i)
            sink = sink + static_cast<unsigned>(i);
    return 0;
}

std::string Utf8(const std::wstring& text) {
    std::string result(text.size() * 3, '\0');
    result.resize(::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        result.data(), static_cast<int>(result.size()), nullptr,
                                        nullptr));
    return result;
}

// The file appears whole or not at all: written under another name, then renamed.
int Record(const char* file) {
    const std::string partial = std::string(file) + ".part";
    const std::string line = Utf8(::GetCommandLineW());
    HANDLE out = ::CreateFileA(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    const BOOL ok =
        ::WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    ::CloseHandle(out);
    return ok && ::MoveFileExA(partial.c_str(), file, MOVEFILE_REPLACE_EXISTING) ? 0 : 2;
}

} // namespace

// win32_child READY_EVENT_NAME THREADS [busy]
// win32_child --record FILE ...
int main(int argc, char** argv) {
    if (argc > 2 && std::strcmp(argv[1], "--record") == 0)
        return Record(argv[2]);
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    const bool busy = argc > 3 && std::strcmp(argv[3], "busy") == 0;
    for (int i = 0; i < threads; ++i) {
        HANDLE thread =
            ::CreateThread(nullptr, 0, busy && i == 0 ? Work : Wait, nullptr, 0, nullptr);
        if (!thread)
            return 2;
        ::CloseHandle(thread);
    }
    if (argc > 1) {
        HANDLE ready = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
        if (!ready)
            return 2;
        ::SetEvent(ready);
        ::CloseHandle(ready);
    }
    ::Sleep(kLifetimeMs);
    return 3;
}
