#include "windowface.h"

#include <QStringList>

// Windows' "MS Sans Serif" is a bitmap face: it has a few fixed sizes, so at
// any display scale but 100 % the window would get another size of it or
// another face. "Microsoft Sans Serif" is its outline twin, with its widths;
// Tahoma stands in where that one is missing.
QFont WindowFace(const QFont& laidOutFor) {
    QFont face = laidOutFor;
    face.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma")});
    return face;
}
