// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The page stopwatch launcher.

#include <QApplication>

#include "Unit1.h"
#include "application.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    PrepareLauncherApplication(app);
    TForm1 form;
    form.show();
    return QApplication::exec();
}
