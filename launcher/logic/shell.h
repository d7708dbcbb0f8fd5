// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The desktop shell operations the launcher asks for: open a web address in
// the default browser, and show the system's about box. One implementation
// per system (linux/shell_linux.cpp, win32/shell_win32.cpp), chosen by the build. Plain
// C++ without Qt, so the Windows file builds with a bare cross compiler.
//
// `owner` is the window the request comes from, by its native handle (what Qt
// calls its window id: an HWND on Windows). All texts are UTF-8.

#include <string>

namespace velmora::shell {

// Hands `address` to the system shell, which opens it in the default browser
// ("open" verb, no parameters, no working directory, shown normally). The
// address is passed on as it is, never through a command interpreter.
// Returns whether the shell took the request; the launcher ignores it, since
// a browser that fails to start is not reported.
bool OpenAddress(void* owner, const std::string& address);

// Shows the system's about box, modal to `owner`, and returns when it is
// closed. `appName` is the application's name (the box's title; Windows
// treats a '#' in it as a separator, so it has none), `text` the further line
// below the system's own lines (its name and version). The box carries the
// application's icon: the one the owner window carries (WM_GETICON on
// Windows), else the program's own.
void ShowAbout(void* owner, const std::string& appName, const std::string& text);

} // namespace velmora::shell
