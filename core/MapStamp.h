#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QObject>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

// With NUVARIN_MAP_STAMP set, the first window's first frame, once on the display, writes "mapped
// <ms since the epoch>" to the standard error: tools/startup-floor.sh measures start to first
// window with it, for the program and for a one-label program built with the same toolkit. Header
// only, so the one-label program stays a plain toolkit program. Set to "exit", the program ends
// right after the stamp, so an instruction count (tools/startup-instructions.sh) covers start to
// first window.
namespace mapstamp {

// Runs `stamp` once, after the first window the display shows has its first frame on it: the
// window's expose paints that frame and puts it on the display as it is handled, and the stamp
// follows, queued behind it.
class FirstFrame : public QObject
{
public:
    FirstFrame(QObject *parent, std::function<void()> stamp)
        : QObject(parent)
        , m_stamp(std::move(stamp))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_exposed && event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow *>(watched)->isExposed()) {
            m_exposed = true;
            QCoreApplication::instance()->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_stamp();
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_stamp;
    bool m_exposed = false;
};

inline void installIfAsked(QCoreApplication &app)
{
    if (!qEnvironmentVariableIsSet("NUVARIN_MAP_STAMP"))
        return;
    app.installEventFilter(new FirstFrame(&app, [] {
        std::fprintf(stderr, "mapped %lld\n",
                     static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
        std::fflush(stderr);
        if (qgetenv("NUVARIN_MAP_STAMP") == "exit")
            std::_Exit(0);
    }));
}

} // namespace mapstamp
