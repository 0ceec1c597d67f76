#pragma once

#include <QString>

class CallSignaling;

// NimService's forwarders to call signalling (app/NimService_signaling.cpp).
class CallFront
{
public:
    explicit CallFront(CallSignaling *signaling)
        : m_signaling(signaling)
    {}

    // Call signalling: the registrations, whose notices reach this object through
    // CallSignaling, and the requests (calls/CallSignaling.cpp)
    void registerSignalingCallbacks();
    bool sendCallInvite(const QString &toAccid, const QString &channelName, const QString &callType,
                        const QString &callerName);
    void acceptCallInvite(const QString &channelId, const QString &callerAccid,
                          const QString &requestId, const QString &nertcChannelName);
    void rejectCallInvite(const QString &channelId, const QString &callerAccid,
                          const QString &requestId);
    void hangupCall(const QString &channelId);

protected:
    CallSignaling *const m_signaling;
};
