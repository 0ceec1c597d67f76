#pragma once

#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "support/HangLimit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>

#include <functional>

namespace testsupport {

// Runs once, at the sign-in window's first paint, to note what the start had done by then.
class FirstLoginPaint : public QObject
{
public:
    explicit FirstLoginPaint(std::function<void(LoginDialog *)> note)
        : m_note(std::move(note))
    {
        qApp->installEventFilter(this);
    }
    ~FirstLoginPaint() override { qApp->removeEventFilter(this); }

    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<LoginDialog *>(watched);
        if (!painted && dialog && event->type() == QEvent::Paint) {
            painted = true;
            m_note(dialog);
        }
        return false;
    }

private:
    std::function<void(LoginDialog *)> m_note;
};

// The real start with its sign-in window, asked each turn whether the window is ready to be
// closed (up to the hang limit): then the window is rejected and the start's exit code returned.
inline int runRealStartUntil(const std::function<bool(LoginDialog *)> &ready)
{
    const QDeadlineTimer giveUp(kTryLimitMs);
    QTimer everyTurn;
    QObject::connect(&everyTurn, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<LoginDialog *>(QApplication::activeModalWidget());
        if (dialog && (ready(dialog) || giveUp.hasExpired()))
            dialog->reject();
    });
    everyTurn.start(0);
    return startup::runWithApplication(*qApp);
}

} // namespace testsupport
