#pragma once
// Qt's own texts (standard buttons, a line edit's context menu, the boxes'
// captions) in Polish, as every other text of both programs is. The same
// for both: Qt's Polish translation, from where this Qt keeps its
// translations (beside the program in the Windows folder).

class QApplication;

void InstallPolishStandardTexts(QApplication& app);
