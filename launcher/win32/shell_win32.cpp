// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The shell layer on Windows: the shell's own calls, in their wide forms so
// that addresses and texts outside the ANSI code page pass intact.

#include <windows.h>
// shellapi.h needs the types of windows.h
#include <shellapi.h>

#include <initializer_list>

#include "shell.h"

namespace velmora::shell {
namespace {

std::wstring Wide(const std::string& text) {
    if (text.empty())
        return {};
    const int length = static_cast<int>(text.size());
    // invalid UTF-8 becomes U+FFFD rather than losing the whole text
    const int chars = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (chars <= 0)
        return {};
    std::wstring result(static_cast<std::size_t>(chars), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), chars);
    return result;
}

// The name of a named resource is valid only during the enumeration: the
// icon is loaded there.
BOOL CALLBACK LoadFirstIcon(HMODULE module, LPCWSTR, LPWSTR name, LONG_PTR icon) {
    // The enumeration hands its caller's pointer on as an integer.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    *reinterpret_cast<HICON*>(icon) = ::LoadIconW(module, name);
    return FALSE;
}

// The icon the owner window shows, else the first icon among the program's
// resources, which is the one Explorer shows for the program. Neither is
// ours to destroy.
HICON ApplicationIcon(HWND owner) {
    // Windows answers both with the icon's handle as an integer.
    if (owner) {
        for (const WPARAM kind : {WPARAM{ICON_BIG}, WPARAM{ICON_SMALL2}})
            if (const LRESULT icon = ::SendMessageW(owner, WM_GETICON, kind, 0))
                return reinterpret_cast<HICON>(icon); // NOLINT(performance-no-int-to-ptr)
        if (const ULONG_PTR icon = ::GetClassLongPtrW(owner, GCLP_HICON))
            return reinterpret_cast<HICON>(icon); // NOLINT(performance-no-int-to-ptr)
    }
    HICON icon = nullptr;
    ::EnumResourceNamesW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */,
                         LoadFirstIcon, reinterpret_cast<LONG_PTR>(&icon));
    return icon;
}

} // namespace

bool OpenAddress(void* owner, const std::string& address) {
    const std::wstring wide = Wide(address);
    HINSTANCE result = ::ShellExecuteW(static_cast<HWND>(owner), L"open", wide.c_str(), nullptr,
                                       nullptr, SW_SHOWNORMAL);
    // values up to 32 are the shell's error codes
    return reinterpret_cast<INT_PTR>(result) > 32;
}

void ShowAbout(void* owner, const std::string& appName, const std::string& text) {
    const auto window = static_cast<HWND>(owner);
    ::ShellAboutW(window, Wide(appName).c_str(), Wide(text).c_str(), ApplicationIcon(window));
}

} // namespace velmora::shell
