// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Helpers of the Windows suites: text conversion, the test's own paths, and
// child processes that the tests start, look at and end.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace velmora::testing {

inline std::string ToUtf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                            nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          bytes, nullptr, nullptr);
    return result;
}

inline std::wstring ToWide(const std::string& text) {
    if (text.empty())
        return {};
    const int chars =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<std::size_t>(chars), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          chars);
    return result;
}

// The full path of the running test program.
inline std::wstring OwnPath() {
    std::wstring path(32768, L'\0');
    path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

inline std::wstring FileName(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A file beside the test program.
inline std::wstring Beside(const std::wstring& name) {
    const std::wstring own = OwnPath();
    return own.substr(0, own.size() - FileName(own).size()) + name;
}

// Polls `done` until it holds or `limit` passes; the limit only keeps a
// broken build from hanging, no test depends on how fast anything is.
inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A process started from `exe` with a command line; ended when it goes out
// of scope, unless it ended already.
class ChildProcess {
  public:
    explicit ChildProcess(const std::wstring& exe, const std::wstring& arguments = {}) {
        std::wstring commandLine = L"\"" + exe + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &info_))
            info_ = {};
    }
    ~ChildProcess() {
        if (!info_.hProcess)
            return;
        if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(info_.hProcess, 99);
            ::WaitForSingleObject(info_.hProcess, 10'000);
        }
        ::CloseHandle(info_.hThread);
        ::CloseHandle(info_.hProcess);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return info_.hProcess != nullptr; }
    DWORD id() const { return info_.dwProcessId; }
    DWORD mainThreadId() const { return info_.dwThreadId; }
    HANDLE handle() const { return info_.hProcess; }
    bool running() const {
        return started() && ::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
    }
    // Waits for the end (up to `limitMs`); the exit code, or STILL_ACTIVE.
    DWORD WaitExitCode(DWORD limitMs = 20'000) const {
        DWORD code = STILL_ACTIVE;
        if (::WaitForSingleObject(info_.hProcess, limitMs) == WAIT_OBJECT_0)
            ::GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION info_{};
};

// The helper program win32_child, started from `exe` (its own build, or a copy
// of it under another name) with `threads` extra threads, the first of them
// working when `busy`, the others waiting; ready once those threads run.
class WaitingChild {
  public:
    explicit WaitingChild(const std::wstring& exe, int threads = 0, bool busy = false)
        : eventName_(UniqueEventName()),
          ready_(::CreateEventW(nullptr, TRUE, FALSE, eventName_.c_str())),
          process_(exe, eventName_ + L" " + std::to_wstring(threads) + (busy ? L" busy" : L"")) {}
    ~WaitingChild() {
        if (ready_)
            ::CloseHandle(ready_);
    }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    // False when it could not be started or did not come up.
    bool Ready() const {
        if (!ready_ || !process_.started())
            return false;
        HANDLE both[] = {ready_, process_.handle()};
        return ::WaitForMultipleObjects(2, both, FALSE, 20'000) == WAIT_OBJECT_0;
    }
    const ChildProcess& process() const { return process_; }

  private:
    // the test's pid keeps tests that run side by side apart
    static std::wstring UniqueEventName() {
        static LONG counter = 0;
        return L"velmora-child-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               std::to_wstring(::InterlockedIncrement(&counter));
    }

    std::wstring eventName_;
    HANDLE ready_;
    ChildProcess process_;
};

} // namespace velmora::testing
