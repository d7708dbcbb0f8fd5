// SPDX-FileCopyrightText: 2026 the Velmora authors
// SPDX-License-Identifier: MIT

// Catching the Linux shell layer's requests: addresses through Qt's URL
// handler hook, about boxes (Qt's message boxes) read and closed as they open.

#include <QApplication>
#include <QDesktopServices>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "shellcatch.h"

class UrlCatcher : public QObject {
    Q_OBJECT
  public:
    explicit UrlCatcher(ShellCatch& catchAll) : catch_(catchAll) {}
  public slots:
    void open(const QUrl& url) { catch_.urls.append(url); }

  private:
    ShellCatch& catch_;
};

struct ShellCatch::Hooks {
    explicit Hooks(ShellCatch& catchAll) : urls(catchAll) {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
        // the box runs its own loop: a timer in it finds it open
        QObject::connect(&boxWatch, &QTimer::timeout, [&catchAll] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            const auto* message = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
            const QFontInfo face(message ? message->font() : QFont());
            catchAll.abouts.append({box->windowTitle(), box->informativeText(), box->parentWidget(),
                                    box->text(), !box->iconPixmap().isNull(), true,
                                    QStringLiteral("%1 %2").arg(face.family()).arg(face.pointSizeF())});
            box->done(0);
        });
        boxWatch.start(10);
    }
    ~Hooks() { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    UrlCatcher urls;
    QTimer boxWatch;
};

ShellCatch::ShellCatch() : hooks_(new Hooks(*this)) {}
ShellCatch::~ShellCatch() {
    delete hooks_;
}

#include "shellcatch_linux.moc"
