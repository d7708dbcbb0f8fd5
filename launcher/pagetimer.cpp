// The page stopwatch launcher.

#include <QApplication>
#include <QFont>
#include <QIcon>

#include "Unit1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The window is laid out for a narrow 8-point face; Liberation Sans has
    // its widths, so the long Polish lines stay inside the window.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    // No application title of its own: the task bar names the program by its
    // file name.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pagetimer.svg")));
    TForm1 form;
    form.show();
    return QApplication::exec();
}
