// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The launcher's window as a screen reader sees it and works it: through
// Qt's accessibility interfaces, which the desktop's accessibility bus serves
// as they are.

#include <QAccessible>
#include <QRadioButton>
#include <QTest>

#include "Unit1.h"
#include "accessibility.h"
#include "shellcatch.h"

using velmora::testing::FindInTree;

namespace {

// The service base every window here is built with; the home option's expected caption below
// carries its host without the scheme or the port.
const std::string kBase = "http://stopwatch.test.example.com:8123";

// Finds the control by object name, then searches the window's accessibility tree for its
// interface. A control a reader cannot reach from the window gives null, which callers check. A
// control absent from the form ends the whole run through qFatal.
QAccessibleInterface* Reach(TForm1& form, const char* control) {
    auto* widget = form.findChild<QWidget*>(control);
    if (!widget)
        qFatal("no control %s", control);
    return FindInTree(QAccessible::queryAccessibleInterface(&form), widget);
}

} // namespace

class PagetimerAccessibilityTest : public QObject {
    Q_OBJECT
    ShellCatch shell_;

  private slots:

    // Each row gives a control's object name, the role a reader announces for it and the
    // accessible name it reads out.
    void controlsHaveNamesAndRoles_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        // clang-format off
        QTest::newRow("address")    << "Edit1"        << QAccessible::EditableText << "Adres testowanej strony WWW";
        QTest::newRow("launch")     << "Button1"      << QAccessible::Button       << "Sprawdź";
        QTest::newRow("start page") << "RadioButton1" << QAccessible::RadioButton  << "Zevuzu stron WWW";
        QTest::newRow("home page")  << "RadioButton2" << QAccessible::RadioButton
            << "Połącz ze stroną stopwatch.test.example.com - Strona z testami internetowymi";
        // clang-format on
    }
    void controlsHaveNamesAndRoles() {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        // Every row builds and shows a fresh window, so the tree searched belongs to a visible
        // form.
        TForm1 form(kBase);
        form.show();
        QAccessibleInterface* iface = Reach(form, qPrintable(control));
        QVERIFY2(iface, "not reachable from the window");
        QCOMPARE(iface->role(), role);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    // Choose the option, type the address and press the button, all through
    // the interfaces a reader uses: the start page opens for that address.
    void launchWorksThroughTheInterfaces() {
        TForm1 form(kBase);
        form.show();
        QAccessibleInterface* option = Reach(form, "RadioButton1");
        QAccessibleInterface* address = Reach(form, "Edit1");
        QAccessibleInterface* launch = Reach(form, "Button1");
        QVERIFY(option && address && launch);
        QVERIFY(option->actionInterface() && launch->actionInterface());
        QVERIFY(address->editableTextInterface());

        // QTRY_ retries the check, so it passes whether the press checks the option at once or
        // only after queued events.
        option->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_VERIFY(option->state().checked);
        // Text is inserted at position 0 of an empty field, so the field's value is exactly the
        // string, inner space included.
        address->editableTextInterface()->insertText(0, QStringLiteral("www.example.org/a b"));
        QCOMPARE(address->text(QAccessible::Value), QStringLiteral("www.example.org/a b"));
        launch->actionInterface()->doAction(QAccessibleActionInterface::pressAction());

        // Exactly one address must reach the shell catcher. Its fully decoded query must hold the
        // typed text unchanged, space included.
        QTRY_COMPARE(shell_.urls.size(), 1);
        QCOMPARE(shell_.urls.first().path(), QStringLiteral("/Stopwatch/Start.html"));
        QCOMPARE(shell_.urls.first().query(QUrl::FullyDecoded),
                 QStringLiteral("Url=www.example.org/a b"));
    }
};

QTEST_MAIN(PagetimerAccessibilityTest)
#include "pagetimer_accessibility_test.moc"
