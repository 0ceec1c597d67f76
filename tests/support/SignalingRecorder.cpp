/*
 * Keeps a list of the call signals a NimService emits, so that a test can wait for them and then
 * compare order, arguments and thread. Each connection ends in record(), which appends to
 * `emissions`; of() and waitFor() only read that list.
 */
#include "support/SignalingRecorder.h"

#include "app/NimService.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest>

namespace testsupport {

SignalingRecorder::SignalingRecorder(NimService *service)
{
    // Makes the slot for a signal with two string arguments. It keeps the bare pointer, so `name`
    // must outlive the connection, as the string literals passed below do.
    const auto two = [this](const char *name) {
        return [this, name](const QString &a, const QString &b) { record(name, {a, b}); };
    };
    connect(
        service, &NimService::signalingCallReceived, this,
        [this](const QString &channelId, const QString &channelName, const QString &callType,
               const QString &callerAccid, const QString &callerName, const QString &requestId,
               const QString &nertcChannelName, const QString &nertcToken) {
            // The arguments are stored in the signal's own order, so a test finds the request id
            // at args[5].
            record(QStringLiteral("signalingCallReceived"),
                   {channelId, channelName, callType, callerAccid, callerName, requestId,
                    nertcChannelName, nertcToken});
        },
        Qt::DirectConnection);
    // A direct connection runs the slot in the emitting thread, which record() then looks at. A
    // queued one would run it in the recorder's thread and hide where the signal came from.
    connect(service, &NimService::callInviteSuccess, this, two("callInviteSuccess"),
            Qt::DirectConnection);
    connect(service, &NimService::callAccepted, this, two("callAccepted"), Qt::DirectConnection);
    connect(service, &NimService::callRejected, this, two("callRejected"), Qt::DirectConnection);
    connect(service, &NimService::callEnded, this, two("callEnded"), Qt::DirectConnection);
}

QList<SignalingRecorder::Emission> SignalingRecorder::of(const QString &signal) const
{
    QList<Emission> found;
    for (const Emission &e : emissions) {
        if (e.signal == signal)
            found.append(e);
    }
    return found;
}

bool SignalingRecorder::waitFor(int count, const QString &signal, int timeoutMs)
{
    const auto arrived = [&] {
        // Emissions from before the call count too, so a wait for 2 with 2 already recorded
        // returns at once.
        return (signal.isEmpty() ? emissions.size() : of(signal).size()) >= count;
    };
    return QTest::qWaitFor(arrived, timeoutMs);
}

void SignalingRecorder::record(const QString &signal, const QStringList &args)
{
    emissions.append(
        {signal, args, QThread::currentThread() == QCoreApplication::instance()->thread()});
}

} // namespace testsupport
