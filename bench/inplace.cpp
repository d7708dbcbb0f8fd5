// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The monitor's window run as a user runs it, with its controls set the way a
// user would set them, for measuring it in place. The same form and refresh
// code as the program; only the clicks are made here.
//
//   top_inplace [--interval INDEX] [--threads] [--sort-cpu] [--seconds N]
//
// --interval picks the refresh drop-down's entry (0 is 0.2 s, 1 the default
// 1 s); --threads shows the thread tab with "OnTimer" checked; --sort-cpu
// sorts both lists by their CPU column, busiest first, as people watch a
// monitor (two clicks on the header). Runs until the
// time is up or a SIGTERM comes. On a SIGUSR1, and at the end, prints how many
// timed refreshes it made so far and the longest time between two of them
// since the last such report (a process that lives longer than that, and than
// a refresh takes, is listed by at least one).

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "application.h"
#include "systemqueries.h"
#include "topunit.h"
#include "ui_topunit.h"

namespace {

// Signals only wake the event loop, which does the rest.
int signalPipe[2] = {-1, -1};

void ForwardSignal(int signal) {
    const char byte = signal == SIGUSR1 ? 'r' : 'q';
    (void)!::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[]) {
    int interval = 1;
    bool threads = false;
    bool sortByCpu = false;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--interval" && i + 1 < argc) {
            interval = std::atoi(argv[++i]);
        } else if (arg == "--threads") {
            threads = true;
        } else if (arg == "--sort-cpu") {
            sortByCpu = true;
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--interval INDEX] [--threads] [--sort-cpu] [--seconds N]\n",
                         argv[0]);
            return 2;
        }
    }

    // Caught from the start: a signal that comes while the window is being
    // made waits in the pipe for the event loop.
    if (::pipe2(signalPipe, O_CLOEXEC) != 0)
        return 1;
    struct sigaction action {};
    action.sa_handler = ForwardSignal;
    for (const int signal : {SIGTERM, SIGUSR1})
        ::sigaction(signal, &action, nullptr);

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
    if (sortByCpu) {
        for (int click = 0; click < 2; ++click) {
            form.lvColumnClick(2);
            form.lv2ColumnClick(3);
        }
    }
    long refreshes = 0;
    qint64 longestGapMs = 0;
    QElapsedTimer sinceLast;
    // Runs as each refresh is shown.
    QObject::connect(&form, &TForm1::Refreshed, [&] {
        if (sinceLast.isValid())
            longestGapMs = std::max(longestGapMs, sinceLast.restart());
        else
            sinceLast.start();
        ++refreshes;
    });

    auto report = [&] {
        std::printf("refreshes %ld longest-gap-ms %lld\n", refreshes, longestGapMs);
        std::fflush(stdout);
        longestGapMs = 0;
    };
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1 && byte == 'r')
            report();
        else
            QCoreApplication::quit();
    });

    if (seconds > 0)
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    const int status = QApplication::exec();
    report();
    return status;
}
