// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Ending processes through the window with the real system layer and real
// processes, in the cases where the list no longer tells the truth: the
// process is a zombie, has ended, or its id now names another process.

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "child.h"
#include "systemqueries_linux.h"
#include "topunit.h"
#include "windowwait.h"
#include "ui_topunit.h"

extern char** environ;

using velmora::testing::Child;
using velmora::testing::Eventually;
using velmora::testing::SpawnWithId;

using velmora::testing::Clicked;
using velmora::testing::EndAnsweredAfter;
using velmora::testing::Settled;

namespace {

constexpr char kEndOwnProcess[] = "VELMORA_TEST_END_OWN_PROCESS";

// The state letter of /proc/PID/stat, 0 when the process is gone.
char StateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Processor time of a process in clock ticks, -1 when it is gone.
long long TicksOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14) utime = std::stoll(field);
        if (number == 15) stime = std::stoll(field);
    }
    return utime + stime;
}

int RowOfId(const velmora::ReportList& list, const std::string& id) {
    const auto& rows = list.Rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].sub[0] == id) return int(i);
    return -1;
}

// Selects the row of `id` after a refresh; false when the list lacks it.
bool RefreshAndSelect(TForm1& form, const std::string& id) {
    if (!Clicked(form, &TForm1::Button1Click)) return false;
    auto& list = const_cast<velmora::ReportList&>(form.ProcessList());
    const int row = RowOfId(list, id);
    if (row < 0) return false;
    list.SelectRow(row);
    return list.Selected() && list.Selected()->sub[0] == id;
}

// The texts of the end-failure boxes on screen, which it closes.
QStringList TakeFailureBoxes() {
    QStringList texts;
    QCoreApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible()) continue;
        texts.append(box->text());
        box->close();
    }
    QCoreApplication::processEvents();
    return texts;
}

// Every id once, and as many rows as the label counts.
bool ListIsCoherent(TForm1& form) {
    const auto& rows = form.ProcessList().Rows();
    std::vector<std::string> ids;
    for (const auto& row : rows) ids.push_back(row.sub[0]);
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) == ids.end() &&
           form.Controls().Label1->text() == QStringLiteral("Procesy: %1").arg(rows.size());
}

bool Exists(pid_t id) { return ::access(("/proc/" + std::to_string(id)).c_str(), F_OK) == 0; }

// Raises the kernel's pid_max to at least `wanted` while it lives, and puts
// the old value back.
class PidMaxAtLeast {
public:
    explicit PidMaxAtLeast(long wanted) {
        std::ifstream("/proc/sys/kernel/pid_max") >> old_;
        if (old_ >= wanted) {
            ok_ = old_ > 0;
            return;
        }
        std::ofstream file("/proc/sys/kernel/pid_max");
        ok_ = bool(file << wanted << std::flush);
        raised_ = ok_;
    }
    ~PidMaxAtLeast() {
        if (raised_) std::ofstream("/proc/sys/kernel/pid_max") << old_ << std::flush;
    }
    PidMaxAtLeast(const PidMaxAtLeast&) = delete;
    PidMaxAtLeast& operator=(const PidMaxAtLeast&) = delete;
    bool ok() const { return ok_; }

private:
    long old_ = 0;
    bool ok_ = false;
    bool raised_ = false;
};

// In the child copy: the window ends the process it runs in.
int EndOwnProcess() {
    velmora::LinuxSystemQueries system;
    TForm1 form(system);
    if (!RefreshAndSelect(form, std::to_string(::getpid()))) return 2;
    (void)EndAnsweredAfter(form, [&] { form.Button2Click(); });
    return 3; // still here: the process was not ended
}

} // namespace

class TerminationSafetyTest : public QObject {
    Q_OBJECT

private slots:
    void zombieEndsQuietlyAndStaysListedUntilReaped();
    void processThatEndedBeforeTheClickIsReportedGone();
    void idTakenOverSinceTheRefreshIsNotSignalled();
    void endingOwnProcessIsAllowed();
    void sevenDigitIdIsEndedNotTheIdOfItsFirstSixDigits();
};

void TerminationSafetyTest::zombieEndsQuietlyAndStaysListedUntilReaped() {
    Child zombie(Child::kExitsAtOnce);
    QVERIFY(Eventually([&] { return StateOf(zombie.pid()) == 'Z'; }));
    std::string comm;
    std::getline(std::ifstream("/proc/" + zombie.id() + "/comm"), comm);

    velmora::LinuxSystemQueries system;
    TForm1 form(system);
    form.Timer1->stop(); // refreshes only where the test asks for them
    QVERIFY(RefreshAndSelect(form, zombie.id()));
    const auto& list = form.ProcessList();
    QCOMPARE(list.Selected()->caption, comm); // no executable: the command name

    QVERIFY(EndAnsweredAfter(form, [&] { form.Button2Click(); }));
    QVERIFY(TakeFailureBoxes().isEmpty());
    QCOMPARE(StateOf(zombie.pid()), 'Z'); // only its parent can take it away

    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QVERIFY(ListIsCoherent(form));
    QVERIFY(list.Selected());
    QCOMPARE(list.Selected()->sub[0], zombie.id());
    QCOMPARE(list.Selected()->sub[1], std::string("00"));

    zombie.Reap();
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QVERIFY(ListIsCoherent(form));
    QCOMPARE(RowOfId(list, zombie.id()), -1);
    QVERIFY(!list.Selected());
}

void TerminationSafetyTest::processThatEndedBeforeTheClickIsReportedGone() {
    Child child(Child::kSleeping);
    velmora::LinuxSystemQueries system;
    TForm1 form(system);
    form.Timer1->stop(); // refreshes only where the test asks for them
    QVERIFY(RefreshAndSelect(form, child.id()));

    child.EndAndReap();
    QVERIFY(EndAnsweredAfter(form, [&] { form.Button2Click(); }));
    const QStringList boxes = TakeFailureBoxes();
    QCOMPARE(boxes, QStringList{QString::fromStdString(system.SystemErrorText(ESRCH))});
    QVERIFY(!boxes[0].trimmed().isEmpty());
}

void TerminationSafetyTest::idTakenOverSinceTheRefreshIsNotSignalled() {
    auto first = std::make_unique<Child>(Child::kSleeping);
    const pid_t id = first->pid();
    velmora::LinuxSystemQueries system;
    TForm1 form(system);
    form.Timer1->stop(); // refreshes only where the test asks for them
    QVERIFY(RefreshAndSelect(form, first->id()));

    // The shown process ends; a busy newcomer takes its id before the click.
    first->EndAndReap();
    const pid_t taken = SpawnWithId(id, 300);
    if (taken < 0 && (errno == EPERM || errno == ENOSYS || errno == EEXIST))
        QSKIP("this system does not let the test hand out a chosen process id");
    QCOMPARE(taken, id);
    Child newcomer(taken);
    QVERIFY(Eventually([&] { return TicksOf(id) * 1000 / ::sysconf(_SC_CLK_TCK) >= 250; }));

    QVERIFY(EndAnsweredAfter(form, [&] { form.Button2Click(); }));
    QCOMPARE(TakeFailureBoxes(), QStringList{QString::fromStdString(system.SystemErrorText(ESRCH))});
    QCOMPARE(::waitpid(id, nullptr, WNOHANG), 0); // the newcomer lives on
    QVERIFY(StateOf(id) != 'Z' && StateOf(id) != 0);

    // Its first refresh measures nothing against the old process's sample,
    // though it ran for most of the interval.
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    const int row = RowOfId(form.ProcessList(), std::to_string(id));
    QVERIFY(row >= 0);
    QCOMPARE(form.ProcessList().Rows()[std::size_t(row)].sub[1], std::string("00"));
    QVERIFY(ListIsCoherent(form));
}

void TerminationSafetyTest::endingOwnProcessIsAllowed() {
    // Only in a copy of this program: the copy selects its own row and ends itself.
    std::vector<std::string> environment;
    for (char** variable = environ; *variable; ++variable) environment.emplace_back(*variable);
    environment.push_back(std::string(kEndOwnProcess) + "=1");
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    char name[] = "termination_safety_copy";
    char* argv[] = {name, nullptr};

    pid_t copy = 0;
    QCOMPARE(::posix_spawn(&copy, "/proc/self/exe", nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    QCOMPARE(::waitpid(copy, &status, 0), copy);
    QVERIFY2(WIFSIGNALED(status), qPrintable(QStringLiteral("the copy exited with %1").arg(WEXITSTATUS(status))));
    QCOMPARE(WTERMSIG(status), SIGKILL);
}

void TerminationSafetyTest::sevenDigitIdIsEndedNotTheIdOfItsFirstSixDigits() {
    // Declared first, so the old bound comes back after the children have gone.
    PidMaxAtLeast room(4'194'304);
    if (!room.ok()) QSKIP("pid_max cannot be raised here");
    pid_t shortId = 123456;
    while (shortId < 419'000 && (Exists(shortId) || Exists(shortId * 10 + 7))) ++shortId;
    const pid_t longId = shortId * 10 + 7;

    const pid_t shortTaken = SpawnWithId(shortId, 0);
    if (shortTaken < 0 && (errno == EPERM || errno == ENOSYS || errno == EEXIST || errno == EINVAL))
        QSKIP("this system does not let the test hand out a chosen process id");
    Child shortChild(shortTaken);
    QCOMPARE(shortTaken, shortId);
    Child longChild(SpawnWithId(longId, 0));
    QCOMPARE(longChild.pid(), longId);

    velmora::LinuxSystemQueries system;
    TForm1 form(system);
    form.Timer1->stop(); // refreshes only where the test asks for them
    QVERIFY(RefreshAndSelect(form, longChild.id()));
    QVERIFY(Clicked(form, &TForm1::Button1Click));
    QVERIFY(form.ProcessList().Selected());
    QCOMPARE(form.ProcessList().Selected()->sub[0], longChild.id());

    QVERIFY(EndAnsweredAfter(form, [&] { form.Button2Click(); }));
    QVERIFY(TakeFailureBoxes().isEmpty());
    const int status = longChild.Reap();
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    QVERIFY(shortChild.StillRunning());
}

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kEndOwnProcess)) return EndOwnProcess();
    TerminationSafetyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "termination_safety_test.moc"
