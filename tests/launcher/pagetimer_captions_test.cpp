// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Every caption of the launcher's window shows whole, in the face this system
// draws the window with, and the options' captions inside the frame drawn
// around them. ctest runs it at 100, 150 and 200 %.

#include <QTest>

#include "Unit1.h"
#include "captionfit.h"
#include "onscreen.h"
#include "testscale.h"

class PagetimerCaptionsTest : public QObject {
    Q_OBJECT

  public:
    static void initMain() { velmora::testing::TakeTestScale(); }

  private slots:
    void everyCaptionShowsWhole() {
        TForm1 form; // the service's host from the build, as the program shows it
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        const char* const captioned[] = {"Label2",      "Label3",       "Label4",
                                         "Label5",      "Label1",       "Button1",
                                         "StaticText1", "RadioButton1", "RadioButton2"};
        QStringList cuts;
        for (const char* name : captioned) {
            if (const auto* control = form.findChild<QWidget*>(name))
                cuts << velmora::testing::CaptionFaults(*control);
            else
                cuts << QStringLiteral("%1: no such control").arg(name);
        }
        QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join('\n')));
    }

    // The frame drawn around the options encloses both captions, inside its
    // line, whatever the service's host; within the window.
    void optionsInsideTheirFrame_data() {
        QTest::addColumn<QString>("base");
        QTest::newRow("the build's service") << QString::fromStdString(velmora::kStopwatchBase);
        QTest::newRow("a longer host") << QStringLiteral("https://www.stoper.example.com");
    }

    void optionsInsideTheirFrame() {
        QFETCH(QString, base);
        TForm1 form(base.toStdString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        const auto* frame = form.findChild<QFrame*>("Bevel1");
        QVERIFY(frame);
        const QRect inside = frame->contentsRect().translated(frame->pos());
        QVERIFY2(form.rect().contains(frame->geometry()),
                 qPrintable(QStringLiteral("the frame %1 outside the window")
                                .arg(velmora::testing::Describe(frame->geometry()))));
        for (const char* name : {"RadioButton1", "RadioButton2"}) {
            const auto* option = form.findChild<QRadioButton*>(name);
            QVERIFY(option);
            const QRect drawn = velmora::testing::DrawnRect(*option, option->text(),
                                                            velmora::testing::PlaceOf(*option))
                                    .translated(option->mapTo(&form, QPoint(0, 0)));
            QVERIFY2(
                inside.contains(drawn),
                qPrintable(QStringLiteral("%1's caption %2 crosses the frame, inside %3 (scale %4)")
                               .arg(name, velmora::testing::Describe(drawn),
                                    velmora::testing::Describe(inside))
                               .arg(form.devicePixelRatioF())));
        }
    }
};

QTEST_MAIN(PagetimerCaptionsTest)
#include "pagetimer_captions_test.moc"
