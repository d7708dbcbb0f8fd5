#pragma once
// The face the launcher's window is drawn with on this system. The form names
// the narrow 8-point face it was laid out for; each system's file says which
// of its faces stands in for it, at the form's size.

#include <QFont>

QFont WindowFace(const QFont& laidOutFor);
