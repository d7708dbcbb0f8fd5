// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Pictures of the monitor's three tabs over the live system, for the README:
// monitor_screenshots OUTPUT_FOLDER

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "application.h"
#include "systemqueries.h"
#include "topunit.h"
#include "ui_topunit.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    PrepareMonitorApplication(app);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));

    const auto system = velmora::MakeSystemQueries();
    TForm1 form(*system);
    Ui::TForm1& ui = form.Controls();
    form.show();
    QTest::qWaitForWindowExposed(&form);

    // A few seconds at the fast interval fill the history with real figures.
    ui.ComboBox1->setCurrentIndex(0);
    form.ComboBox1Change(0);
    QTest::qWait(6000);

    bool saved = form.grab().save(out.filePath(QStringLiteral("top-procesy.png")));
    ui.PageControl1->setCurrentWidget(ui.TabSheet3);
    ui.CheckBox1->setChecked(true);
    QTest::qWait(1000);
    saved &= form.grab().save(out.filePath(QStringLiteral("top-watki.png")));
    ui.PageControl1->setCurrentWidget(ui.TabSheet2);
    QTest::qWait(500);
    saved &= form.grab().save(out.filePath(QStringLiteral("top-statystyki.png")));
    return saved ? 0 : 1;
}
