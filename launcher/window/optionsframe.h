// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The frame drawn around the options was laid out for captions narrower than
// those this system's face draws, and the second option's caption carries the
// service's host, which the build sets.

#include <initializer_list>

class QFrame;
class QRadioButton;

// Widens `frame` to the right, as far as its window allows, until every one
// of `options` draws its caption inside the frame's line, as far from it as
// the frame's title is from the frame's left corner. Never narrows it.
void WidenToEnclose(QFrame& frame, std::initializer_list<const QRadioButton*> options);
