// A process for the tests to look at and end. Starts the number of waiting
// threads it is asked for, signals the named event when they run, then waits.
// It ends by itself after a minute with exit code 3, so a failed test leaves
// nothing behind and an ending of its own is never taken for a termination.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>

namespace {

constexpr DWORD kLifetimeMs = 60'000;

DWORD WINAPI Wait(void*) {
    ::Sleep(kLifetimeMs);
    return 0;
}

} // namespace

// win32_child READY_EVENT_NAME THREADS
int main(int argc, char** argv) {
    const int threads = argc > 2 ? std::atoi(argv[2]) : 0;
    for (int i = 0; i < threads; ++i) {
        HANDLE thread = ::CreateThread(nullptr, 0, Wait, nullptr, 0, nullptr);
        if (!thread) return 2;
        ::CloseHandle(thread);
    }
    if (argc > 1) {
        HANDLE ready = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
        if (!ready) return 2;
        ::SetEvent(ready);
        ::CloseHandle(ready);
    }
    ::Sleep(kLifetimeMs);
    return 3;
}
