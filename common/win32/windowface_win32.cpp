// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#include "windowface.h"

#include <QStringList>

// Windows' "MS Sans Serif" is a bitmap face: it has a few fixed sizes, so at
// any display scale but 100 % the window would get another size of it or
// another face. Arial, an outline face of the same family look, stands in: it
// has the widths of Liberation Sans, the face on Linux, so the one layout is
// checked on both. Wine has no Arial; Liberation Sans from the host takes its
// place there, and the window tests run under Wine measure Arial's widths.
QFont WindowFace(const QFont& laidOutFor) {
    QFont face = laidOutFor;
    face.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    return face;
}
