// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "standardtexts.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallPolishStandardTexts(QApplication& app) {
    // Without the translation (a system without Qt's translations) Qt's
    // texts stay English and the program works on.
    auto* standardTexts = new QTranslator(&app);
    if (standardTexts->load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(standardTexts);
    else
        delete standardTexts;
}
