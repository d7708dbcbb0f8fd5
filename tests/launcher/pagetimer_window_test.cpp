// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The launcher's window: the address each option opens and the trigger
// phrase's about box, caught at the shell layer (shellcatch.h).

#include <QIcon>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTest>

#include "Unit1.h"
#include "application.h"
#include "shellcatch.h"
#include "typing.h"

namespace {

// The service base every window here is built with; each caught address is checked against it.
const std::string kBase = "http://stopwatch.test.example.com:8123";

} // namespace

// The catcher lives as long as the test object, so every slot's addresses and about boxes land in
// the same two lists; init empties them before each slot.
class PagetimerWindowTest : public QObject {
    Q_OBJECT
    ShellCatch shell_;

    // Looks a control up by type and object name. A missing one ends the whole run through qFatal
    // rather than letting a test dereference null.
    template <typename Control> static Control* Find(TForm1& form, const char* name) {
        auto* control = form.findChild<Control*>(name);
        if (!control)
            qFatal("no control %s", name);
        return control;
    }

  private slots:
    // The window icon must be set before any form opens, because about boxes drawn by the program
    // are later expected to carry it.
    void initTestCase() {
        // as the program does before its window opens
        PrepareLauncherApplication(*qApp);
        QVERIFY(!QApplication::windowIcon().isNull());
    }
    // Without this, the counts checked in later slots would include requests left from earlier
    // ones.
    void init() {
        shell_.urls.clear();
        shell_.abouts.clear();
    }

    // The options column is a string of digits, each naming a radio button clicked in turn; "12"
    // checks that the second option replaces the first.
    void optionOpensItsAddress_data() {
        QTest::addColumn<QString>("options"); // the radio buttons clicked, in order
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("home");
        // clang-format off
        QTest::newRow("start, empty text")           << "1"  << ""                              << false;
        QTest::newRow("start, spaces kept")          << "1"  << "  www.example.org/a b  "       << false;
        QTest::newRow("start, ampersand")            << "1"  << "www.example.org/?a=1&b=2"      << false;
        QTest::newRow("start, non-ASCII")            << "1"  << "zażółć.example.org/gęślą jaźń" << false;
        QTest::newRow("home, text ignored")          << "2"  << "www.example.org"               << true;
        QTest::newRow("home after start: exclusive") << "12" << "www.example.org"               << true;
        // clang-format on
    }
    void optionOpensItsAddress() {
        QFETCH(QString, options);
        QFETCH(QString, typed);
        QFETCH(bool, home);
        TForm1 form(kBase);
        // Each digit becomes a suffix: "12" clicks RadioButton1, then RadioButton2.
        for (const QChar option : options)
            QTest::mouseClick(Find<QRadioButton>(form, qPrintable("RadioButton" + QString(option))),
                              Qt::LeftButton);
        // Typed key by key through TypeText because some rows hold letters outside Latin-1.
        TypeText(Find<QLineEdit>(form, "Edit1"), typed);
        QTest::mouseClick(Find<QPushButton>(form, "Button1"), Qt::LeftButton);

        QCOMPARE(shell_.urls.size(), 1);
        const QUrl url = shell_.urls.first();
        // With the path and query stripped, the caught address must equal the base, so both
        // options keep its scheme, host and port.
        QCOMPARE(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery),
                 QUrl(QString::fromStdString(kBase)));
        // The home option opens the bare base and ignores whatever was typed.
        if (home) {
            QCOMPARE(url, QUrl(QString::fromStdString(kBase)));
        } else {
            QCOMPARE(url.path(), QStringLiteral("/Stopwatch/Start.html"));
            // The decoded query must be "Url=" followed by the text exactly as typed; in "start,
            // spaces kept" the two leading and two trailing spaces must survive.
            QCOMPARE(url.query(QUrl::FullyDecoded), "Url=" + typed);
        }
    }

    void homeOptionNamesTheServiceHost() {
        TForm1 form(kBase);
        QCOMPARE(Find<QRadioButton>(form, "RadioButton2")->text(),
                 QStringLiteral("Połącz ze stroną stopwatch.test.example.com - Strona z testami "
                                "internetowymi"));
    }

    // Neither option is checked on a new form, and a click on the button with none chosen must
    // open nothing.
    void withoutAnOptionNothingOpens() {
        TForm1 form(kBase);
        QVERIFY(!Find<QRadioButton>(form, "RadioButton1")->isChecked());
        QVERIFY(!Find<QRadioButton>(form, "RadioButton2")->isChecked());
        QTest::keyClicks(Find<QLineEdit>(form, "Edit1"), "www.example.org");
        QTest::mouseClick(Find<QPushButton>(form, "Button1"), Qt::LeftButton);
        QVERIFY(shell_.urls.isEmpty());
    }

    // Even with an option chosen and an address typed, Return and Enter in the field must not act
    // as the button.
    void enterInTheEditOpensNothing() {
        TForm1 form(kBase);
        form.show();
        QTest::mouseClick(Find<QRadioButton>(form, "RadioButton1"), Qt::LeftButton);
        auto* edit = Find<QLineEdit>(form, "Edit1");
        edit->setFocus();
        QTest::keyClicks(edit, "www.example.org");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QVERIFY(shell_.urls.isEmpty());
    }

    // Each entry is compared after dropping the shortcut after a tab and the '&' mnemonic marks;
    // an entry such as "Co&fnij\tCtrl+Z" becomes "Cofnij".
    void addressMenuIsPolish() {
        TForm1 form(kBase);
        // The menu from createStandardContextMenu belongs to the caller, so unique_ptr deletes it.
        const std::unique_ptr<QMenu> menu(Find<QLineEdit>(form, "Edit1")->createStandardContextMenu());
        QStringList entries;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                entries << action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&'));
        QCOMPARE(entries, (QStringList{"Cofnij", "Przywróć", "Wytnij", "Skopiuj", "Wklej", "Usuń",
                                       "Zaznacz wszystko"}));
    }

    // Each row pairs key events with the number of about boxes they must raise. A capital first
    // letter raises none, so matching is case-sensitive. Typing 'x' and erasing it leaves the
    // phrase and then meets it again, raising a second box.
    void triggerPhraseShowsAboutBox_data() {
        QTest::addColumn<QTestEventList>("keys");
        QTest::addColumn<int>("boxes");
        QTestEventList phrase;
        phrase.addKeyClicks("ofplz pbon ybtozmv");
        QTest::newRow("phrase") << phrase << 1;
        QTestEventList capital;
        capital.addKeyClicks("Ofplz pbon ybtozmv");
        QTest::newRow("capital first letter") << capital << 0;
        QTestEventList again = phrase;
        again.addKeyClick('x');
        again.addKeyClick(Qt::Key_Backspace);
        QTest::newRow("left and met again") << again << 2;
    }
    void triggerPhraseShowsAboutBox() {
        QFETCH(QTestEventList, keys);
        QFETCH(int, boxes);
        TForm1 form(kBase);
        auto* edit = Find<QLineEdit>(form, "Edit1");
        // On Linux each box runs its own loop until the catcher's timer reads and closes it, so
        // simulate returns with every box already recorded.
        keys.simulate(edit);

        QCOMPARE(shell_.abouts.size(), boxes);
        for (const AboutRequest& box : shell_.abouts) {
            QCOMPARE(box.appName, QStringLiteral("Quellmark"));
            QCOMPARE(box.text, QStringLiteral("Brevik v1.0 by Zuvrek"));
            // The box must be owned by the window the phrase was typed in.
            QCOMPARE(box.owner, &form);
            // a box the program draws itself names the system first and
            // carries the window's icon, in the window's face; the system's
            // own box does all that itself
            if (box.drawnByProgram) {
                QVERIFY2(box.systemLines.startsWith(QSysInfo::prettyProductName()),
                         qPrintable(box.systemLines));
                QVERIFY(box.drawnIcon);
                const QFontInfo windowFace(form.font());
                QCOMPARE(box.messageFace,
                         QStringLiteral("%1 %2").arg(windowFace.family()).arg(windowFace.pointSizeF()));
            }
        }
        // Raising a box leaves the field's text as typed; in "left and met again" the 'x' is typed
        // and erased.
        if (boxes > 0)
            QCOMPARE(edit->text(), QStringLiteral("ofplz pbon ybtozmv"));
    }
};

QTEST_MAIN(PagetimerWindowTest)
#include "pagetimer_window_test.moc"
