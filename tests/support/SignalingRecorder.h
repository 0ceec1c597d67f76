#pragma once

#include "support/HangLimit.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class NimService;

namespace testsupport {

// Records the five call-signalling signals of a service in arrival order, with their arguments
// and whether each came on the GUI thread.
class SignalingRecorder : public QObject
{
public:
    struct Emission
    {
        QString signal; // "signalingCallReceived", "callAccepted", ...
        QStringList args;
        bool onGuiThread = false;
    };

    explicit SignalingRecorder(NimService *service);

    QList<Emission> emissions;
    // The emissions of one signal, in arrival order.
    QList<Emission> of(const QString &signal) const;
    // True once `count` emissions of `signal` (any signal when empty) have arrived.
    bool waitFor(int count, const QString &signal = QString(), int timeoutMs = kTryLimitMs);

private:
    void record(const QString &signal, const QStringList &args);
};

} // namespace testsupport
