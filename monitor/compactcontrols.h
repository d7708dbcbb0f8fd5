#pragma once
// The monitor's panels hold buttons and a drop-down 81 pixels wide whose
// Polish captions are nearly as wide. The common styles keep padding, a
// theme's content margins or a wide arrow inside such controls and cut the
// captions; these calls leave the captions the whole inside instead.

class QComboBox;
class QPushButton;

// The caption may use the button up to its bevel.
void MakeCompact(QPushButton& button);

// A narrow arrow, and the face narrowed just enough, never below a readable
// width, for the widest entry to show whole in the closed drop-down.
void MakeCompact(QComboBox& combo);
