// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// An empty Qt Widgets window: the memory baseline the monitor is weighed
// against. Runs until it is ended.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(537, 543);
    window.show();
    return QApplication::exec();
}
