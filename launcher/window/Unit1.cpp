// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "Unit1.h"

#include <QUrl>

#include "fitcaption.h"
#include "optionsframe.h"
#include "placeonscreen.h"
#include "shell.h"
#include "stopwatchaddress.h"
#include "ui_Unit1.h"
#include "windowface.h"

using namespace velmora;

namespace {

// Typing exactly this (case counts) brings up the about box.
constexpr QStringView kTriggerPhrase = u"ofplz pbon ybtozmv";

} // namespace

TForm1::TForm1(std::string stopwatchBase, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()),
      stopwatchBase_(std::move(stopwatchBase)) {
    ui->setupUi(this);
    // This system's stand-in for the face the form was laid out for.
    setFont(WindowFace(font()));
    // The form's size comes from the layout file; where a window opens on
    // the screen is not carried over from it.
    PlaceOnScreen(*this, {344, 242});
    // The form holds the caption with a place for the service's host name.
    const QString host = QUrl(QString::fromStdString(stopwatchBase_)).host();
    ui->RadioButton2->setText(ui->RadioButton2->text().arg(host));
    for (QRadioButton* option : {ui->RadioButton1, ui->RadioButton2})
        FitCaption(*option);
    WidenToEnclose(*ui->Bevel1, {ui->RadioButton1, ui->RadioButton2});

    connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(ui->Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
}

TForm1::~TForm1() = default;

void TForm1::Button1Click() {
    LaunchStopwatch();
}

void TForm1::LaunchStopwatch() {
    // Both options are looked at on their own; whether a browser came up is
    // the shell's business and goes unreported.
    if (ui->RadioButton1->isChecked())
        shell::OpenAddress(ShellOwner(),
                           StopwatchStartAddress(stopwatchBase_, ui->Edit1->text().toStdString()));
    if (ui->RadioButton2->isChecked())
        shell::OpenAddress(ShellOwner(), StopwatchHomeAddress(stopwatchBase_));
}

void TForm1::Edit1Change(const QString& text) {
    if (text == kTriggerPhrase)
        shell::ShowAbout(ShellOwner(), "Quellmark", "Brevik v1.0 by Zuvrek");
}

void* TForm1::ShellOwner() {
    // The shell layer takes the window the way its system knows it; Qt gives
    // that handle as an integer.
    return reinterpret_cast<void*>(winId()); // NOLINT(performance-no-int-to-ptr)
}
