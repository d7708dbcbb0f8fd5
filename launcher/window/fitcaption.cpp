// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "fitcaption.h"

#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

#include "closerletters.h"

void FitCaption(QRadioButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    // The room is the contents width the style leaves beside the indicator, measured with the
    // button's own state and text.
    const int room =
        button.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &button).width();
    DrawLettersCloserToFit(button, {button.text()}, room);
}
