// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "application.h"

#include <QApplication>
#include <QIcon>

#include "standardtexts.h"

void PrepareMonitorApplication(QApplication& app) {
    // The application's title: what the task bar and the error boxes show.
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/top." VELMORA_ICON_FORMAT)));
    InstallPolishStandardTexts(app);
}
