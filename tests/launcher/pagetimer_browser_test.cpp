// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// The whole way from a click to the stopwatch service: the window hands the
// start address to the desktop's opener (xdg-open), which starts a real
// browser (headless Chromium, given to it as BROWSER); a stand-in service on
// the loopback records what the browser asks for. Runs on a virtual X display:
// the offscreen platform opens nothing.

#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <map>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Unit1.h"
#include "typing.h"

namespace {

// Answers every request with a small page and keeps the request targets.
class StandInService : public QObject {
  public:
    QStringList targets;

    bool Listen() {
        connect(&server_, &QTcpServer::newConnection, this, &StandInService::Accept);
        return server_.listen(QHostAddress::LocalHost);
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

  private:
    void Accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        }
    }
    void Read(QTcpSocket* socket) {
        QByteArray& request = pending_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        // "GET /path?query HTTP/1.1"
        const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
        if (words.size() == 3)
            targets.append(QString::fromLatin1(words[1]));
        pending_.remove(socket);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 13\r\n"
                      "Connection: close\r\n\r\n<p>gotowe</p>");
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    QHash<QTcpSocket*, QByteArray> pending_;
};

// Every process below this one. The opener is started detached, so it and
// the browser it starts would hang below init; this process takes them in
// (it is their subreaper) so that it can end them.
std::vector<pid_t> Descendants() {
    std::multimap<pid_t, pid_t> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // the name in parentheses may hold anything: the fields follow its last ')'
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            children.emplace(fields[1].toInt(), pid);
    }
    std::vector<pid_t> found{getpid()};
    for (std::size_t i = 0; i < found.size(); ++i) {
        const auto [first, last] = children.equal_range(found[i]);
        for (auto it = first; it != last; ++it)
            found.push_back(it->second);
    }
    found.erase(found.begin());
    return found;
}

void EndDescendants() {
    for (int round = 0; round < 100; ++round) {
        const std::vector<pid_t> pids = Descendants();
        if (pids.empty())
            return;
        for (const pid_t pid : pids)
            kill(pid, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        QTest::qWait(50);
    }
    qWarning("some processes the browser started would not end");
}

} // namespace

class PagetimerBrowserTest : public QObject {
    Q_OBJECT
    QTemporaryDir profile_;
    QTemporaryDir noDesktop_;

  private slots:
    void initTestCase() {
        QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        QVERIFY2(!browser.isEmpty(), "chromium is not installed: run scripts/setup");
        QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty());
        QVERIFY(profile_.isValid() && noDesktop_.isValid());

        // No desktop environment and none of its address handlers: the opener
        // falls back to BROWSER. Requests to anything but the loopback go to
        // a closed port, so the browser reaches nothing outside this machine.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "DEFAULT_BROWSER"})
            qunsetenv(name);
        for (const char* name :
             {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            qputenv(name, noDesktop_.path().toLocal8Bit());
        const QStringList command{browser,
                                  "--headless",
                                  "--no-sandbox",
                                  "--disable-gpu",
                                  "--log-level=3",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--no-default-browser-check",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--proxy-server=http://127.0.0.1:9",
                                  "--user-data-dir=" + profile_.path()};
        qputenv("BROWSER", command.join(' ').toLocal8Bit());
    }
    void cleanupTestCase() { EndDescendants(); }

    void typedAddressReachesTheService() {
        StandInService service;
        QVERIFY(service.Listen());
        TForm1 form(service.Base().toStdString());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        const QString typed = QStringLiteral("www.example.org/strona a?x=1&y=zażółć");
        QTest::mouseClick(form.findChild<QRadioButton*>("RadioButton1"), Qt::LeftButton);
        TypeText(form.findChild<QLineEdit*>("Edit1"), typed);
        QTest::mouseClick(form.findChild<QPushButton*>("Button1"), Qt::LeftButton);

        const QString page = QStringLiteral("/Stopwatch/Start.html?");
        const auto startRequest = [&] {
            for (const QString& target : service.targets)
                if (target.startsWith(page))
                    return target;
            return QString();
        };
        // The browser's start is the slow part; a minute is ample even on a busy machine.
        // (QTRY_ would wait three times as long before failing.)
        const QDeadlineTimer deadline(60000);
        while (startRequest().isEmpty() && !deadline.hasExpired())
            QTest::qWait(50);
        QVERIFY2(!startRequest().isEmpty(), qPrintable("requests: " + service.targets.join(", ")));
        const QString query = startRequest().mid(page.size());
        QCOMPARE(QUrl::fromPercentEncoding(query.toLatin1()), "Url=" + typed);
    }
};

QTEST_MAIN(PagetimerBrowserTest)
#include "pagetimer_browser_test.moc"
