// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Helpers of the tests that go through the Windows shell: a scheme whose
// handler records the address it was handed, and the system's about box read
// and closed while it is shown.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "win32support.h"
// shellapi.h needs the types of windows.h
#include <shellapi.h>

namespace velmora::testing {

// A scheme whose addresses start `handlerExe` (the helper program win32_child),
// which writes the command line it got into `record`. Removed when it goes.
// Windows finds the scheme among the current user's classes; Wine looks only
// at the machine's, which only an administrator may write on Windows: it is
// tried in both.
class SchemeHandler {
  public:
    SchemeHandler(const std::wstring& scheme, const std::wstring& handlerExe,
                  const std::wstring& record)
        : key_(L"Software\\Classes\\" + scheme) {
        const std::wstring command =
            L"\"" + handlerExe + L"\" --record \"" + record + L"\" \"%1\"";
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            ok_ |= Set(root, key_, L"", L"URL:velmora test") &&
                   Set(root, key_, L"URL Protocol", L"") &&
                   Set(root, key_ + L"\\shell\\open\\command", L"", command);
    }
    ~SchemeHandler() {
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
            ::RegDeleteTreeW(root, key_.c_str());
    }
    SchemeHandler(const SchemeHandler&) = delete;
    SchemeHandler& operator=(const SchemeHandler&) = delete;
    bool ok() const { return ok_; }

  private:
    static bool Set(HKEY root, const std::wstring& key, const wchar_t* name,
                    const std::wstring& value) {
        HKEY handle;
        if (::RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                              nullptr) != ERROR_SUCCESS)
            return false;
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        const bool ok =
            ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             bytes) == ERROR_SUCCESS;
        ::RegCloseKey(handle);
        return ok;
    }

    std::wstring key_;
    bool ok_ = false;
};

inline std::wstring TempFile(const std::wstring& name) {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    return temp + name;
}

inline std::string ReadAll(const std::wstring& path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The command line split as the started program's runtime splits it.
inline std::vector<std::wstring> Arguments(const std::string& commandLine) {
    int count = 0;
    LPWSTR* split = ::CommandLineToArgvW(ToWide(commandLine).c_str(), &count);
    std::vector<std::wstring> arguments(split, split + (split ? count : 0));
    ::LocalFree(split);
    return arguments;
}

// What the about box showed: its title, its controls' texts and icons.
struct AboutBox {
    bool shown = false;
    HWND owner = nullptr;
    std::wstring title;
    std::vector<std::wstring> texts;
    std::vector<HICON> icons;
};

inline std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Runs `show` on this thread, which brings up the system's about box and
// returns once it is closed, while a second thread waits for the box, reads
// it and presses its OK button.
inline AboutBox ShowAndRead(const std::function<void()>& show) {
    const DWORD thread = ::GetCurrentThreadId();
    std::atomic<bool> returned{false};
    AboutBox seen;
    std::thread reader([&] {
        HWND box = nullptr;
        WaitFor([&] {
            ::EnumThreadWindows(
                thread,
                [](HWND window, LPARAM found) {
                    wchar_t kind[16];
                    if (!::IsWindowVisible(window) || !::GetClassNameW(window, kind, 16) ||
                        std::wstring(kind) != L"#32770")
                        return TRUE;
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&box));
            return box || returned;
        });
        if (!box)
            return;
        seen.shown = true;
        seen.owner = ::GetWindow(box, GW_OWNER);
        seen.title = WindowText(box);
        for (HWND child = ::GetWindow(box, GW_CHILD); child;
             child = ::GetWindow(child, GW_HWNDNEXT)) {
            seen.texts.push_back(WindowText(child));
            if (const LRESULT icon = ::SendMessageW(child, STM_GETICON, 0, 0))
                seen.icons.push_back(reinterpret_cast<HICON>(icon));
        }
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        if (!WaitFor([&] { return returned.load(); }, std::chrono::seconds(10)))
            ::PostMessageW(box, WM_CLOSE, 0, 0);
    });
    show();
    returned = true;
    reader.join();
    return seen;
}

} // namespace velmora::testing
