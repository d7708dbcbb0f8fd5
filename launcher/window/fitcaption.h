// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The second option's caption carries the service's host name, which the
// build sets, and some faces run wider than the one the form was laid out
// for: a caption may not fit its button.

class QRadioButton;

// Draws the button's letters just close enough, never so close that they
// touch, for its caption to show whole.
void FitCaption(QRadioButton& button);
