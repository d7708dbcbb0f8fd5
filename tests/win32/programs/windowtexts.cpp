// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// What another program's window shows, for the installer's test:
//   windowtexts TITLE          prints the text of each control of the window
//                              whose title starts with TITLE, one a line as
//                              CLASS: TEXT (UTF-8; a text's own line breaks
//                              kept)
//   windowtexts TITLE BUTTON   clicks its button captioned BUTTON
// Exits with 1 when there is no such window or button. (A wizard's title
// ends in the name of the page it shows.)
#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "win32support.h"

namespace {

// WM_GETTEXT rather than GetWindowText: it reads another process's controls.
std::wstring TextOf(HWND control) {
    const auto length = ::SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::SendMessageW(control, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()))));
    return text;
}

std::wstring ClassOf(HWND control) {
    wchar_t name[256] = {};
    ::GetClassNameW(control, name, 256);
    return name;
}

struct Search {
    std::wstring titleStart;
    HWND found = nullptr;
};

HWND WindowTitled(const std::wstring& start) {
    Search search{start};
    ::EnumWindows(
        [](HWND window, LPARAM state) {
            auto& search = *reinterpret_cast<Search*>(state);
            if (!::IsWindowVisible(window) || TextOf(window).rfind(search.titleStart, 0) != 0)
                return TRUE;
            search.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> Controls(HWND window) {
    std::vector<HWND> controls;
    ::EnumChildWindows(
        window,
        [](HWND control, LPARAM found) {
            reinterpret_cast<std::vector<HWND>*>(found)->push_back(control);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&controls));
    return controls;
}

} // namespace

int main() {
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (count < 2)
        return 2;
    const HWND window = WindowTitled(arguments[1]);
    if (!window)
        return 1;
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    for (const HWND control : Controls(window)) {
        if (count > 2) {
            if (ClassOf(control) == L"Button" && TextOf(control) == arguments[2]) {
                // as the button itself tells its window when it is clicked;
                // posted, not sent: a page a plugin shows (the Start-menu
                // folder's) runs a loop of its own until it is left, and the
                // handler of the click that opened it returns only then
                ::PostMessageW(::GetParent(control), WM_COMMAND,
                               MAKEWPARAM(::GetDlgCtrlID(control), BN_CLICKED),
                               reinterpret_cast<LPARAM>(control));
                return 0;
            }
            continue;
        }
        const std::string line =
            velmora::testing::ToUtf8(ClassOf(control) + L": " + TextOf(control)) + "\n";
        DWORD written = 0;
        ::WriteFile(out, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    }
    return count > 2 ? 1 : 0;
}
