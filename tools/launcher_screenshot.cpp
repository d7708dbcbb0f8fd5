// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// A picture of the launcher's window, for the README:
// launcher_screenshot OUTPUT_FOLDER

#include <QApplication>
#include <QDir>
#include <QTest>

#include "Unit1.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    TForm1 form;
    form.show();
    QTest::qWaitForWindowExposed(&form);
    QTest::qWait(300);
    return form.grab().save(out.filePath(QStringLiteral("pagetimer.png"))) ? 0 : 1;
}
