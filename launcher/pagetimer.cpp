// The page stopwatch launcher.

#include <QApplication>
#include <QIcon>

#include "Unit1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // No application title of its own: the task bar names the program by its
    // file name.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pagetimer." VELMORA_ICON_FORMAT)));
    TForm1 form;
    form.show();
    return QApplication::exec();
}
