// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The shell layer on a Linux desktop: addresses go to the desktop's opener
// (xdg-open, started without a shell with the address as its one argument),
// the about box is drawn by Qt in the look of a system one.

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QStyle>
#include <QSysInfo>
#include <QUrl>

#include "shell.h"

namespace velmora::shell {

bool OpenAddress(void*, const std::string& address) {
    // Tolerant parsing keeps the address as built: only characters an address
    // cannot carry (spaces, non-ASCII letters) are percent-encoded on the way.
    return QDesktopServices::openUrl(QUrl(QString::fromStdString(address), QUrl::TolerantMode));
}

void ShowAbout(void* owner, const std::string& appName, const std::string& text) {
    QWidget* window = QWidget::find(reinterpret_cast<WId>(owner));
    QMessageBox box(window);
    // A box is a window of its own and takes no face from its owner.
    if (window)
        box.setFont(window->font());
    box.setWindowTitle(QString::fromStdString(appName));
    // A system about box names the system and its version first.
    box.setText(
        QSysInfo::prettyProductName() +
        QStringLiteral("\nJądro: %1 %2").arg(QSysInfo::kernelType(), QSysInfo::kernelVersion()));
    box.setInformativeText(QString::fromStdString(text));
    const QIcon icon = window ? window->windowIcon() : QApplication::windowIcon();
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    box.setIconPixmap(icon.pixmap(size, size));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace velmora::shell
