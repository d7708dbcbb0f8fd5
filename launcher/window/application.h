// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

#pragma once
// What the launcher sets on its application object before its window opens:
// the icon and Qt's own texts in Polish.

class QApplication;

void PrepareLauncherApplication(QApplication& app);
