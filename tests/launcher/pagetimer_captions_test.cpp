// Every caption of the launcher's window shows whole, in the face this system
// draws the window with.

#include <QTest>

#include "Unit1.h"
#include "captionfit.h"

class PagetimerCaptionsTest : public QObject {
    Q_OBJECT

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
};

QTEST_MAIN(PagetimerCaptionsTest)
#include "pagetimer_captions_test.moc"
