// The launcher's window, driven offscreen: the address each option opens,
// caught where the desktop's opener would take it, and the trigger phrase's
// about box.

#include <QDesktopServices>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSysInfo>
#include <QTest>
#include <QTimer>

#include "Unit1.h"
#include "openedurls.h"
#include "typing.h"

namespace {

const std::string kBase = "http://stopwatch.test.example.com:8123";

// What a modal box showed; the watcher closes every box it sees.
struct ShownBox {
    QString title, text, informativeText;
    bool hasIcon = false;
    QWidget* owner = nullptr;
};

class BoxWatcher : public QObject {
  public:
    QList<ShownBox> boxes;
    BoxWatcher() {
        connect(&timer_, &QTimer::timeout, this, &BoxWatcher::Check);
        timer_.start(10);
    }

  private:
    void Check() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        boxes.append({box->windowTitle(), box->text(), box->informativeText(),
                      !box->iconPixmap().isNull(), box->parentWidget()});
        box->done(0);
    }
    QTimer timer_;
};

} // namespace

class PagetimerWindowTest : public QObject {
    Q_OBJECT
    OpenedUrls opened_;

    template <typename Control> static Control* Find(TForm1& form, const char* name) {
        auto* control = form.findChild<Control*>(name);
        if (!control)
            qFatal("no control %s", name);
        return control;
    }

  private slots:
    void initTestCase() {
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/pagetimer.svg")));
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened_, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    void init() { opened_.urls.clear(); }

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
        for (const QChar option : options)
            QTest::mouseClick(Find<QRadioButton>(form, qPrintable("RadioButton" + QString(option))),
                              Qt::LeftButton);
        TypeText(Find<QLineEdit>(form, "Edit1"), typed);
        QTest::mouseClick(Find<QPushButton>(form, "Button1"), Qt::LeftButton);

        QCOMPARE(opened_.urls.size(), 1);
        const QUrl url = opened_.urls.first();
        QCOMPARE(url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery),
                 QUrl(QString::fromStdString(kBase)));
        if (home) {
            QCOMPARE(url, QUrl(QString::fromStdString(kBase)));
        } else {
            QCOMPARE(url.path(), QStringLiteral("/Stopwatch/Start.html"));
            QCOMPARE(url.query(QUrl::FullyDecoded), "Url=" + typed);
        }
    }

    void homeOptionNamesTheServiceHost() {
        TForm1 form(kBase);
        QCOMPARE(Find<QRadioButton>(form, "RadioButton2")->text(),
                 QStringLiteral("Połącz ze stroną stopwatch.test.example.com - Strona z testami "
                                "internetowymi"));
    }

    void withoutAnOptionNothingOpens() {
        TForm1 form(kBase);
        QVERIFY(!Find<QRadioButton>(form, "RadioButton1")->isChecked());
        QVERIFY(!Find<QRadioButton>(form, "RadioButton2")->isChecked());
        QTest::keyClicks(Find<QLineEdit>(form, "Edit1"), "www.example.org");
        QTest::mouseClick(Find<QPushButton>(form, "Button1"), Qt::LeftButton);
        QVERIFY(opened_.urls.isEmpty());
    }

    void enterInTheEditOpensNothing() {
        TForm1 form(kBase);
        form.show();
        QTest::mouseClick(Find<QRadioButton>(form, "RadioButton1"), Qt::LeftButton);
        auto* edit = Find<QLineEdit>(form, "Edit1");
        edit->setFocus();
        QTest::keyClicks(edit, "www.example.org");
        QTest::keyClick(edit, Qt::Key_Return);
        QTest::keyClick(edit, Qt::Key_Enter);
        QVERIFY(opened_.urls.isEmpty());
    }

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
        BoxWatcher watcher;
        keys.simulate(edit);

        QCOMPARE(watcher.boxes.size(), boxes);
        for (const ShownBox& box : watcher.boxes) {
            QCOMPARE(box.title, QStringLiteral("Quellmark"));
            QCOMPARE(box.informativeText, QStringLiteral("Brevik v1.0 by Zuvrek"));
            QVERIFY2(box.text.startsWith(QSysInfo::prettyProductName()), qPrintable(box.text));
            QVERIFY(box.hasIcon);
            QCOMPARE(box.owner, &form);
        }
        if (boxes > 0)
            QCOMPARE(edit->text(), QStringLiteral("ofplz pbon ybtozmv"));
    }
};

QTEST_MAIN(PagetimerWindowTest)
#include "pagetimer_window_test.moc"
