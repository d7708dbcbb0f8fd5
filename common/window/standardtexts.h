// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// Qt's own texts (standard buttons, a line edit's and a scroll bar's context
// menus) in Polish, as every other text of both programs is. The same for
// both: the Polish "qtbase" catalog from where this Qt keeps its
// translations; on Linux the system's Qt translations, in the Windows folder
// Velmora's own (packaging/windows/qtbase_pl.ts), beside the program.

class QApplication;

void InstallPolishStandardTexts(QApplication& app);
