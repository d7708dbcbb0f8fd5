#include "application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void PrepareMonitorApplication(QApplication& app) {
    // The application's title: what the task bar and the error boxes show.
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/top." VELMORA_ICON_FORMAT)));
    auto* standardTexts = new QTranslator(&app);
    if (standardTexts->load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(standardTexts);
}
