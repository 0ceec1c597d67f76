// Starts the way the program does (debug log, termination signals), logs a few lines that stay in
// the log's buffer, says "ready" on stdout and waits to be ended by a signal.
// Usage: nuvarin_quithelper <loop|dialog>
//   loop:   waits in the application's event loop (the main window's case)
//   dialog: runs start-up's login dialog, whose reject is refused while a sign-in is in flight
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "core/Paths.h"
#include "devserver/FakeBackend.h"

#include <QApplication>
#include <QCheckBox>
#include <QDebug>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void logAndSayReady()
{
    for (int i = 0; i < 5; ++i)
        qDebug() << "[QuitHelper] buffered line" << i;
    qDebug() << "[QuitHelper] last line before the signal";
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    QDir().mkpath(paths::appHome());
    if (!startup::openDebugLog(paths::appHome()))
        return 3;
    qDebug() << "========== Nuvarin启动 ==========";

    QApplication app(argc, argv);
    startup::endOnTerminationSignals(app);

    if (std::strcmp(argv[1], "loop") == 0) {
        QTimer::singleShot(0, &app, logAndSayReady);
        const int code = app.exec();
        qDebug() << "[QuitHelper] event loop returned" << code;
        return code;
    }
    if (std::strcmp(argv[1], "dialog") == 0) {
        // A back end that never finishes its answer keeps the sign-in in flight.
        FakeBackend backend;
        if (!backend.listenLocal(0))
            return 5;
        backend.injectFault("POST", QStringLiteral("/login"), FakeReply::stalledAfterHeaders(), -1);
        NimService::instance()->setBaseUrls({backend.baseUrl()});
        startup::Seams seams;
        seams.runLoginDialog = [](LoginDialog &dialog) {
            dialog.findChild<QCheckBox *>(QStringLiteral("agreementBox"))->setChecked(true);
            dialog.findChild<QLineEdit *>(QStringLiteral("accountEdit"))->setText("13500000000");
            dialog.findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText("pw");
            QTimer::singleShot(0, &dialog, [&dialog] {
                dialog.findChild<QPushButton *>(QStringLiteral("loginButton"))->click();
                logAndSayReady();
            });
            return dialog.exec();
        };
        return startup::runWithApplication(app, seams);
    }
    return 4;
}
