// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "windowface.h"

#include <QStringList>

// Linux has no "MS Sans Serif"; Liberation Sans is the narrowest of the common
// faces with its look, has Arial's widths (the face on Windows), and the
// package depends on it.
QFont WindowFace(const QFont& laidOutFor) {
    QFont face = laidOutFor;
    face.setFamilies({QStringLiteral("Liberation Sans")});
    return face;
}
