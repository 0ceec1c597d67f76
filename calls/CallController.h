#pragma once

#include "calls/CallRules.h"
#include "calls/CallState.h"

#include <QObject>

class NimService;
class RtcService;
class QWidget;

// Owns the calls of one main window: places a call, rings for an invitation, answers it, and
// keeps the call state that the call window and the answer share. The dialogs it shows are
// children of the window; each call runs in the call window's own loop, so startCall and an
// answer return only when the call is over.
class CallController : public QObject
{
    Q_OBJECT

public:
    CallController(NimService *service, RtcService *rtc, QWidget *window);

    const CallState &state() const { return m_state; }

    // Invites the peer, joins the RTC channel and runs the call window as the caller.
    void startCall(const QString &peerName, const QString &peerAccid, bool video);
    // Runs the call window until it closes.
    void showCallWindow(const QString &peerName, const QString &peerAccid, bool video,
                        bool isCaller);
    // Rings for an invitation unless it was handled already or a call is open.
    void onCallInviteReceived(const callrules::Invitation &invitation);

private:
    void answer(const callrules::Invitation &invitation, const QString &displayName);
    bool initRtc();

    NimService *m_service = nullptr;
    RtcService *m_rtc = nullptr;
    QWidget *m_window = nullptr;
    CallState m_state;
};
