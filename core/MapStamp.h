#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QObject>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

// With NUVARIN_MAP_STAMP set, the first window the display shows writes "mapped <ms since the
// epoch>" to the standard error: tools/startup-floor.sh measures start to first window with it,
// for the program and for a one-label program built with the same toolkit. Header only, so the
// one-label program stays a plain toolkit program. Set to "exit", the program ends right after the
// stamp, so an instruction count (tools/startup-instructions.sh) covers start to first window.
namespace mapstamp {

class FirstExpose : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow *>(watched)->isExposed()) {
            std::fprintf(stderr, "mapped %lld\n",
                         static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
            std::fflush(stderr);
            if (qgetenv("NUVARIN_MAP_STAMP") == "exit")
                std::_Exit(0);
            QCoreApplication::instance()->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }
};

inline void installIfAsked(QCoreApplication &app)
{
    if (qEnvironmentVariableIsSet("NUVARIN_MAP_STAMP"))
        app.installEventFilter(new FirstExpose(&app));
}

} // namespace mapstamp
