#pragma once

#include "support/HangLimit.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace testsupport {

// A second engine of our IM layer in a process of its own (nuvarin-impeer beside the test),
// signed in to an IM server as one account; it does what the test asks and tells what it hears.
class ImPeer
{
public:
    ImPeer();
    // Asks the process to quit, and kills it when it does not.
    ~ImPeer();

    // Starts the process and signs it in; the login's code, or -1 when none came.
    int signIn(const QString &url, const QString &account, const QString &token,
               const QString &dataDir);
    void command(const QJsonObject &command);
    // The command's "done" answer ({"code": ...}), or an empty object after the time-out.
    QJsonObject run(const QJsonObject &command, int timeoutMs = kTryLimitMs);

    // Everything heard so far, in order.
    QList<QJsonObject> events();
    QList<QJsonObject> events(const QString &kind);
    // The bodies of the messages heard.
    QStringList bodies();
    // Waits for an event of `kind` that `match` accepts; it, or an empty object.
    QJsonObject waitFor(const QString &kind,
                        const std::function<bool(const QJsonObject &)> &match = {},
                        int timeoutMs = kTryLimitMs);

private:
    // Waits for the started process to say it is ready; false when it did not.
    bool waitForReady();
    void read();

    QProcess m_process;
    QByteArray m_partial;
    QList<QJsonObject> m_events;
};

} // namespace testsupport
