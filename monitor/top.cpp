// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The process and thread monitor.

#include <QApplication>

#include "application.h"
#include "systemqueries.h"
#include "topunit.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    PrepareMonitorApplication(app);
    const auto system = velmora::MakeSystemQueries();
    TForm1 form(*system);
    form.show();
    return QApplication::exec();
}
