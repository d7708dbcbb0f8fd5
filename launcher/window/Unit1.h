// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The launcher's main window: builds the stopwatch service's addresses from
// the option and the page address the user chose, and hands them, like the
// trigger phrase's about box, to the shell layer.

#include <QWidget>
#include <memory>
#include <string>

#include "stopwatchbase.h"

namespace Ui {
class TForm1;
}

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // `stopwatchBase`: the service's scheme and host without a trailing slash;
    // the build's setting unless a test points the window elsewhere.
    explicit TForm1(std::string stopwatchBase = velmora::kStopwatchBase, QWidget* parent = nullptr);
    ~TForm1() override;

  public slots:
    void Button1Click();
    void Edit1Change(const QString& text);

  private:
    void LaunchStopwatch();
    void* ShellOwner();

    std::unique_ptr<Ui::TForm1> ui;
    const std::string stopwatchBase_;
};
