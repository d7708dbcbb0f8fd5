// The process and thread monitor.

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "systemqueries.h"
#include "topunit.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The window is laid out for a narrow 8-point face; Liberation Sans keeps
    // its Polish texts inside their buttons.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    // The application's title: what the task bar and the error boxes show.
    QApplication::setApplicationName(QStringLiteral("Kestrin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/top.svg")));
    QTranslator standardTexts;
    if (standardTexts.load(QLocale(QLocale::Polish), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&standardTexts);

    const auto system = velmora::MakeSystemQueries();
    TForm1 form(*system);
    form.show();
    return QApplication::exec();
}
