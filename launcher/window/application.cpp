// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "application.h"

#include <QApplication>
#include <QIcon>

#include "standardtexts.h"

void PrepareLauncherApplication(QApplication& app) {
    // No application title of its own: the task bar names the program by its
    // file name.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pagetimer." VELMORA_ICON_FORMAT)));
    InstallPolishStandardTexts(app);
}
