// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The launcher's window over the real Windows shell layer, end to end: the
// typed address reaches the handler the system has for the service's scheme,
// and the trigger phrase brings up the system's about box with its texts.
//
// The service's scheme is one registered for the test, whose handler is the
// helper program recording what it got: no browser starts.

#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "Unit1.h"
#include "application.h"
#include "shellsupport.h"

using namespace velmora::testing;

namespace {

template <typename Control> Control* Find(QWidget& form, const char* name) {
    auto* control = form.findChild<Control*>(name);
    if (!control)
        qFatal("no control %s", name);
    return control;
}

// Typing as a keyboard does, key by key, letters beyond Latin-1 included.
void TypeText(QWidget* widget, const QString& text) {
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(letter), Qt::NoModifier);
}

} // namespace

class PagetimerEndToEndTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        // as the program does, from the folder it runs in (its translations/)
        PrepareLauncherApplication(*qApp);
        QVERIFY(!QApplication::windowIcon().isNull());
    }

    // The address field's menu as the program folder's catalog makes it:
    // Polish entries with their access keys, and Windows' shortcuts beside
    // them as Qt names them.
    void addressMenuIsPolishWithTheSystemsShortcuts() {
        TForm1 form;
        const std::unique_ptr<QMenu> menu(
            Find<QLineEdit>(form, "Edit1")->createStandardContextMenu());
        QStringList entries;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                entries << action->text();
        QCOMPARE(entries, (QStringList{"&Cofnij\tCtrl+Z", "&Przywróć\tCtrl+Y", "Wy&tnij\tCtrl+X",
                                       "S&kopiuj\tCtrl+C", "&Wklej\tCtrl+V", "Usuń",
                                       "Zaznacz wszystko\tCtrl+A"}));
    }

    void typedAddressReachesTheSchemesHandler() {
        const std::wstring scheme =
            L"velmora-stopwatch-" + std::to_wstring(::GetCurrentProcessId());
        const std::wstring record = TempFile(scheme + L".txt");
        ::DeleteFileW(record.c_str());
        SchemeHandler handler(scheme, Beside(L"win32_child.exe"), record);
        QVERIFY(handler.ok());
        const QString base = QString::fromStdWString(scheme) + "://stoper.example.com";

        TForm1 form(base.toStdString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTest::mouseClick(Find<QRadioButton>(form, "RadioButton1"), Qt::LeftButton);
        const QString typed = QStringLiteral("www.example.org/zażółć?a=1&b=2 c");
        TypeText(Find<QLineEdit>(form, "Edit1"), typed);
        QTest::mouseClick(Find<QPushButton>(form, "Button1"), Qt::LeftButton);

        std::string commandLine;
        QVERIFY2(WaitFor([&] { return !(commandLine = ReadAll(record)).empty(); }),
                 "the handler was not started");
        ::DeleteFileW(record.c_str());
        const auto arguments = Arguments(commandLine);
        QVERIFY2(arguments.size() >= 2, commandLine.c_str());
        QCOMPARE(QString::fromStdWString(arguments.back()),
                 base + "/Stopwatch/Start.html?Url=" + typed);
    }

    void triggerPhraseShowsTheSystemsAboutBox() {
        TForm1 form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto* edit = Find<QLineEdit>(form, "Edit1");

        const AboutBox box = ShowAndRead([&] { QTest::keyClicks(edit, "ofplz pbon ybtozmv"); });

        QVERIFY(box.shown);
        QCOMPARE(box.owner, reinterpret_cast<HWND>(form.winId()));
        QVERIFY2(box.title.find(L"Quellmark") != std::wstring::npos,
                 qPrintable(QString::fromStdWString(box.title)));
        QVERIFY(std::find(box.texts.begin(), box.texts.end(), L"Brevik v1.0 by Zuvrek") !=
                box.texts.end());
        // the window's icon, which Qt made from the bundled .ico
        const auto windowIcon = reinterpret_cast<HICON>(
            ::SendMessageW(reinterpret_cast<HWND>(form.winId()), WM_GETICON, ICON_BIG, 0));
        QVERIFY(windowIcon);
        QVERIFY(std::find(box.icons.begin(), box.icons.end(), windowIcon) != box.icons.end());
        QCOMPARE(edit->text(), QStringLiteral("ofplz pbon ybtozmv"));
    }
};

QTEST_MAIN(PagetimerEndToEndTest)
#include "pagetimer_e2e_test.moc"
