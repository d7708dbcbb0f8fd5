// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "closerletters.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

namespace {

constexpr qreal kSpacingStep = 0.05; // pixels taken from every letter's advance at a time
constexpr int kTightestSteps = 10;   // half a pixel: closer, the letters start to touch

int Widest(const QStringList& captions, const QFont& face) {
    const QFontMetrics metrics(face);
    int widest = 0;
    for (const QString& text : captions)
        widest =
            std::max({widest, metrics.horizontalAdvance(text), metrics.boundingRect(text).width()});
    return widest;
}

} // namespace

// Closer letters keep their shapes, which a narrowed face does not where the
// system can only narrow it in whole pixels.
void DrawLettersCloserToFit(QWidget& control, const QStringList& captions, int room) {
    QFont face = control.font();
    for (int steps = 1; Widest(captions, face) > room && steps <= kTightestSteps; ++steps)
        face.setLetterSpacing(QFont::AbsoluteSpacing, -kSpacingStep * steps);
    if (face != control.font())
        control.setFont(face);
}
