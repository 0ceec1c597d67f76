/*
 * Carries call invites, answers and hang-ups to m_signaling and re-emits what it reports. An
 * incoming call surfaces as signalingCallReceived, and the caller's side follows its invite
 * through the other four signals. The SDK callbacks are registered by a separate call, so wiring
 * the signals alone does not do it.
 */
#include "app/NimService.h"

#include "calls/CallSignaling.h"

void NimService::wireSignaling()
{
    connect(m_signaling, &CallSignaling::signalingCallReceived, this,
            &NimService::signalingCallReceived);
    connect(m_signaling, &CallSignaling::callInviteSuccess, this, &NimService::callInviteSuccess);
    connect(m_signaling, &CallSignaling::callAccepted, this, &NimService::callAccepted);
    connect(m_signaling, &CallSignaling::callRejected, this, &NimService::callRejected);
    connect(m_signaling, &CallSignaling::callEnded, this, &NimService::callEnded);
}

// Connect the signals first with wireSignaling, or an event reported right after registration
// could find no listener on the service.
void CallFront::registerSignalingCallbacks()
{
    m_signaling->registerCallbacks();
}

// The invite names a channelName, while the answers and hangupCall take a channelId. Both are
// QString, so the compiler won't catch one used for the other.
bool CallFront::sendCallInvite(const QString &toAccid, const QString &channelName,
                               const QString &callType, const QString &callerName)
{
    return m_signaling->sendCallInvite(toAccid, channelName, callType, callerName);
}

// Needs the same channelId, callerAccid and requestId as rejectCallInvite, so keep all three until
// the user has decided. Accepting takes the nertcChannelName as well.
void CallFront::acceptCallInvite(const QString &channelId, const QString &callerAccid,
                                 const QString &requestId, const QString &nertcChannelName)
{
    m_signaling->acceptCallInvite(channelId, callerAccid, requestId, nertcChannelName);
}

void CallFront::rejectCallInvite(const QString &channelId, const QString &callerAccid,
                                 const QString &requestId)
{
    m_signaling->rejectCallInvite(channelId, callerAccid, requestId);
}

void CallFront::hangupCall(const QString &channelId)
{
    m_signaling->hangupCall(channelId);
}
