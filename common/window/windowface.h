// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// The face both programs' windows are drawn with on this system. Each form
// names the narrow 8-point face it was laid out for; each system's file says
// which of its faces stands in for it, at the form's size.

#include <QFont>

QFont WindowFace(const QFont& laidOutFor);
