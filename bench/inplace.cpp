// The monitor's window run as a user runs it, with its controls set the way a
// user would set them, for measuring it in place. The same form and refresh
// code as the program; only the clicks are made here.
//
//   top_inplace [--interval INDEX] [--threads] [--seconds N]
//
// --interval picks the refresh drop-down's entry (0 is 0.2 s, 1 the default
// 1 s); --threads shows the thread tab with "OnTimer" checked. Runs until the
// time is up, then prints how many timed refreshes it made; without a time,
// until it is ended.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

#include "application.h"
#include "systemqueries.h"
#include "topunit.h"
#include "ui_topunit.h"

int main(int argc, char* argv[]) {
    int interval = 1;
    bool threads = false;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--interval" && i + 1 < argc) {
            interval = std::atoi(argv[++i]);
        } else if (arg == "--threads") {
            threads = true;
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--interval INDEX] [--threads] [--seconds N]\n",
                         argv[0]);
            return 2;
        }
    }

    // As the program starts itself.
    QApplication app(argc, argv);
    PrepareMonitorApplication(app);

    const auto system = velmora::MakeSystemQueries();
    TForm1 form(*system);
    form.show();

    Ui::TForm1& controls = form.Controls();
    controls.ComboBox1->setCurrentIndex(interval);
    form.ComboBox1Change(interval);
    if (threads) {
        controls.PageControl1->setCurrentWidget(controls.TabSheet3);
        controls.CheckBox1->setChecked(true);
    }
    long refreshes = 0;
    QObject::connect(form.Timer1, &QTimer::timeout, [&] { ++refreshes; });

    if (seconds > 0)
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    const int status = QApplication::exec();
    std::printf("refreshes %ld\n", refreshes);
    return status;
}
