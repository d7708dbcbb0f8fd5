// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The processor-use graph: painted pixels read back from a grab of the box.

#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include "fakesystem.h"
#include "topunit.h"
#include "windowwait.h"
#include "ui_topunit.h"

using velmora::testing::FakeSystem;

using velmora::testing::Clicked;
using velmora::testing::EndAnsweredAfter;
using velmora::testing::Settled;

namespace {

constexpr std::int64_t kMs = 10'000; // 100-ns units in a millisecond

enum class Colour { Red, Green, Black, Other };

Colour ColourAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    if (c == QColor(255, 0, 0)) return Colour::Red;
    if (c == QColor(0, 255, 0)) return Colour::Green;
    if (c == QColor(0, 0, 0)) return Colour::Black;
    return Colour::Other;
}

// The colours of column x from row 0 down, as runs: {colour, first row, last row}.
struct Run {
    Colour colour;
    int first, last;
    bool operator==(const Run&) const = default;
};

std::vector<Run> Runs(const QImage& image, int x) {
    std::vector<Run> runs;
    for (int y = 0; y < image.height(); ++y) {
        const Colour c = ColourAt(image, x, y);
        if (runs.empty() || runs.back().colour != c)
            runs.push_back({c, y, y});
        else
            runs.back().last = y;
    }
    return runs;
}

QImage Grab(TForm1& form, int width) {
    PaintBox& box = *form.Controls().PaintBox1;
    box.setFixedWidth(width);
    box.resize(width, 100);
    return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

class GraphTest : public QObject {
    Q_OBJECT

private slots:
    void barStacksKernelUnderUserUnderBlack();
    void newestBarFallsJustRightOfANarrowBox();
    void wideBoxDrawsAllBarsAndLeavesTheRest();
    void refreshRepaintsOnlyWhenTheGraphIsShown();
};

void GraphTest::barStacksKernelUnderUserUnderBlack() {
    FakeSystem system;
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.History.Push(30, 20);
    form.History.Push(0, 0);

    const QImage image = Grab(form, 100);

    QCOMPARE(image.height(), 100);
    QCOMPARE(Runs(image, 99), (std::vector<Run>{{Colour::Other, 0, 0},
                                                {Colour::Black, 1, 50},
                                                {Colour::Green, 51, 70},
                                                {Colour::Red, 71, 99}}));
    QCOMPARE(form.Controls().Label4->text(), QString("Czas jądra: 0%"));
    QCOMPARE(form.Controls().Label5->text(), QString("Czas użytkownika: 0%"));
}

void GraphTest::newestBarFallsJustRightOfANarrowBox() {
    FakeSystem system;
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.History.Push(30, 20);

    const QImage image = Grab(form, 300);

    // The newest bar is drawn at x = 300, outside the box; the rest is the
    // black of older, empty samples.
    for (int x : {0, 150, 299})
        QCOMPARE(Runs(image, x), (std::vector<Run>{{Colour::Other, 0, 0}, {Colour::Black, 1, 99}}));
    QCOMPARE(form.Controls().Label4->text(), QString("Czas jądra: 30%"));
    QCOMPARE(form.Controls().Label5->text(), QString("Czas użytkownika: 20%"));
}

void GraphTest::wideBoxDrawsAllBarsAndLeavesTheRest() {
    FakeSystem system;
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.History.Push(10, 5);

    const QImage image = Grab(form, 1200);
    QCOMPARE(image.width(), 1200);

    QCOMPARE(Runs(image, 1023), (std::vector<Run>{{Colour::Other, 0, 0},
                                                  {Colour::Black, 1, 85},
                                                  {Colour::Green, 86, 90},
                                                  {Colour::Red, 91, 99}}));
    QCOMPARE(Runs(image, 1024), (std::vector<Run>{{Colour::Other, 0, 99}}));
    QCOMPARE(Runs(image, 1199), (std::vector<Run>{{Colour::Other, 0, 99}}));
}

void GraphTest::refreshRepaintsOnlyWhenTheGraphIsShown() {
    FakeSystem system;
    system.AddProcess(42, "busy", 0, 0);
    TForm1 form(system);
    form.Timer1->stop(); // the test moves the scripted system between refreshes
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Ui::TForm1& ui = form.Controls();

    system.processTimes[42] = {400 * kMs, 100 * kMs, 1};
    system.now += 1000;
    QVERIFY(Clicked(form, &TForm1::Button1Click)); // the graph's tab is hidden: its labels wait
    QCOMPARE(ui.Label4->text(), QString("Czas jądra"));

    ui.PageControl1->setCurrentWidget(ui.TabSheet2);
    system.processTimes[42] = {800 * kMs, 200 * kMs, 1};
    system.now += 1000;
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QCOMPARE(ui.Label4->text(), QString("Czas jądra: 40%"));
    QCOMPARE(ui.Label5->text(), QString("Czas użytkownika: 10%"));
}

QTEST_MAIN(GraphTest)
#include "graph_test.moc"
