// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// A scripted shell layer in place of the Windows one: it records what the
// window asks and opens nothing. The test program defines every function of
// shell.h, so the linker never takes the system's from its library.

#include <QWidget>

#include "shell.h"
#include "shellcatch.h"

namespace {
ShellCatch* current = nullptr;
} // namespace

struct ShellCatch::Hooks {};

ShellCatch::ShellCatch() : hooks_(nullptr) {
    current = this;
}
ShellCatch::~ShellCatch() {
    current = nullptr;
}

namespace velmora::shell {

bool OpenAddress(void*, const std::string& address) {
    if (current)
        current->urls.append(QUrl(QString::fromStdString(address), QUrl::TolerantMode));
    return true;
}

void ShowAbout(void* owner, const std::string& appName, const std::string& text) {
    // the window hands over its native handle
    if (current)
        current->abouts.append({QString::fromStdString(appName), QString::fromStdString(text),
                                QWidget::find(reinterpret_cast<WId>(owner))});
}

} // namespace velmora::shell
