// Shows the login dialog on the sign-in or the registration page against a given back end and
// saves a picture of the window as the display shows it.
// Usage: nuvarin_loginshot <login|register> <out.png> [base-url]
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/LoginDialog.h"

#include <QApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: nuvarin_loginshot <login|register> <out.png> [base-url]\n");
        return 2;
    }
    if (args.size() > 3)
        NimService::instance()->setBaseUrls({args.at(3)});
    LoginDialog dialog(startup::loginServices(NimService::instance()));
    dialog.show();
    if (args.at(1) == QLatin1String("register")) {
        if (auto *link = dialog.findChild<QPushButton *>(QStringLiteral("registerLink")))
            link->click();
    }
    int code = 1;
    QTimer::singleShot(1500, &app, [&] {
        const QPixmap shot = dialog.screen()->grabWindow(dialog.winId());
        code = shot.save(args.at(2)) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return code;
}
