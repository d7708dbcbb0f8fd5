// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Some faces run wider than the one the forms were laid out for, and a few of
// their captions then fill their controls to the last pixel or beyond.

#include <QStringList>

class QWidget;

// Draws `control`'s letters closer, a twentieth of a pixel at a time, until
// the widest of `captions` fits `room` pixels; never more than half a pixel,
// past which the letters start to touch.
void DrawLettersCloserToFit(QWidget& control, const QStringList& captions, int room);
