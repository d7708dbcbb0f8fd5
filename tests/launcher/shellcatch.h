// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// What the launcher's window asks of the shell layer, caught before a browser
// opens or a box stays on the screen: the addresses and the about boxes, in
// the order asked. One implementation per system, chosen by the build:
// - linux/shellcatch_linux.cpp: the real shell layer runs; Qt's own hooks take
//   the addresses from it, and its about boxes are read and closed;
// - win32/shellcatch_win32.cpp: a scripted shell layer stands in for the
//   system's, which would start the desktop's browser (the real one is tried
//   by the Windows end-to-end tests, with a handler of their own).
// One at a time.

#include <QList>
#include <QString>
#include <QUrl>

class QWidget;

struct AboutRequest {
    QString appName; // the box's title
    QString text;    // the further line below the system's
    QWidget* owner = nullptr;
    // Where the program draws the box itself (Linux), what it drew of the
    // system: its first lines, and whether it carries an icon. Empty where
    // the system draws the box.
    QString systemLines;
    bool drawnIcon = false;
    bool drawnByProgram = false;
    // and the face of its message, as matched: family and size
    QString messageFace;
};

class ShellCatch {
  public:
    ShellCatch();
    ~ShellCatch();
    ShellCatch(const ShellCatch&) = delete;
    ShellCatch& operator=(const ShellCatch&) = delete;

    QList<QUrl> urls;
    QList<AboutRequest> abouts;

  private:
    struct Hooks;
    Hooks* hooks_;
};
