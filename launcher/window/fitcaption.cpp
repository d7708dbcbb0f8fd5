#include "fitcaption.h"

#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace {

constexpr qreal kSpacingStep = 0.05; // pixels taken from every letter's advance at a time
constexpr int kTightestSteps = 10;   // half a pixel: closer, the letters start to touch

int Width(const QString& text, const QFont& face) {
    const QFontMetrics metrics(face);
    return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).width());
}

} // namespace

void FitCaption(QRadioButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    const int room =
        button.style()->subElementRect(QStyle::SE_RadioButtonContents, &option, &button).width();
    // Closer letters keep their shapes, which a narrowed face does not where
    // the system can only narrow it in whole pixels.
    QFont face = button.font();
    for (int steps = 1; Width(button.text(), face) > room && steps <= kTightestSteps; ++steps)
        face.setLetterSpacing(QFont::AbsoluteSpacing, -kSpacingStep * steps);
    if (face != button.font())
        button.setFont(face);
}
