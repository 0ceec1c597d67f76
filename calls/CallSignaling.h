#pragma once

#include <QObject>
#include <QString>

#include <functional>

// What call signalling reads of the IM side it runs beside, asked at each use.
struct CallSignalingSeams
{
    // The IM engine client the requests and registrations act for (0: the program's).
    std::function<int()> sdkClient = [] { return 0; };
    // The IM sign-in has succeeded; no invitation is sent before it.
    std::function<bool()> sdkLoggedIn = [] { return false; };
    // The signed-in user's IM account, for the log.
    std::function<QString()> accid = [] { return QString(); };
};

// Call signalling over the IM layer: the notices of invitations and of the peer's answers, turned
// into signals on the GUI thread, and the invite, accept, reject and hang-up requests.
class CallSignaling : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(CallSignaling)

public:
    explicit CallSignaling(const CallSignalingSeams &seams = CallSignalingSeams(),
                           QObject *parent = nullptr);

    // Registers for the IM client's notices; they reach this object.
    void registerCallbacks();
    bool sendCallInvite(const QString &toAccid, const QString &channelName, const QString &callType,
                        const QString &callerName);
    void acceptCallInvite(const QString &channelId, const QString &callerAccid,
                          const QString &requestId, const QString &nertcChannelName);
    void rejectCallInvite(const QString &channelId, const QString &callerAccid,
                          const QString &requestId);
    void hangupCall(const QString &channelId);

signals:
    void signalingCallReceived(const QString &channelId, const QString &channelName,
                               const QString &callType, const QString &callerAccid,
                               const QString &callerName, const QString &requestId,
                               const QString &nertcChannelName, const QString &nertcToken);
    void callInviteSuccess(const QString &channelName, const QString &signalingChannelId);
    void callAccepted(const QString &channelId, const QString &fromAccid);
    void callRejected(const QString &channelId, const QString &fromAccid);
    void callEnded(const QString &channelId, const QString &fromAccid);

private:
    CallSignalingSeams m_seams;
};
