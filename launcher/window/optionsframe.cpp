// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "optionsframe.h"

#include <QFrame>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace {

// The form's title "Opcje" sits this far in from the frame's left corner.
constexpr int kCaptionGap = 8;

// The last column of `option`'s caption as its style draws it, in the
// coordinates of `frame`'s parent.
int CaptionEnd(const QRadioButton& option, const QFrame& frame) {
    QStyleOptionButton style;
    style.initFrom(&option);
    style.text = option.text();
    const QRect room =
        option.style()->subElementRect(QStyle::SE_RadioButtonContents, &style, &option);
    const QFontMetrics metrics(option.font());
    const int width = std::max(metrics.horizontalAdvance(option.text()),
                               metrics.boundingRect(option.text()).width());
    const QPoint start = option.mapTo(frame.parentWidget(), room.topLeft());
    return start.x() + width - 1;
}

} // namespace

void WidenToEnclose(QFrame& frame, std::initializer_list<const QRadioButton*> options) {
    if (!frame.parentWidget())
        return;
    int needed = frame.geometry().right();
    for (const QRadioButton* option : options)
        needed = std::max(needed, CaptionEnd(*option, frame) + kCaptionGap + frame.frameWidth());
    const int last = frame.parentWidget()->width() - 1;
    frame.resize(std::min(needed, last) - frame.x() + 1, frame.height());
}
