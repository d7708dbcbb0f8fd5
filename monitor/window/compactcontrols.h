// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The monitor's panels hold buttons and a drop-down 81 pixels wide whose
// Polish captions are nearly as wide. The common styles keep padding, a
// theme's content margins or a wide arrow inside such controls and cut the
// captions; these calls leave the captions the whole inside instead, and
// where a caption still does not fit (some faces run wider than the one the
// form was laid out for), draw its letters just close enough, never so close
// that they touch.

class QComboBox;
class QPushButton;

// The caption may use the button up to its bevel.
void MakeCompact(QPushButton& button);

// A narrow arrow; every entry shows whole in the closed drop-down.
void MakeCompact(QComboBox& combo);
