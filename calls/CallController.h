#pragma once

#include "calls/CallRules.h"
#include "calls/CallState.h"

#include <QObject>
#include <QPointer>

#include <functional>

class CallSignaling;
class Contacts;
class ImLink;
class Messages;
class QMessageBox;
class QWidget;
class RtcService;
class Session;
class WalletApi;

// What the calls use: the signalling, the price and the balance, the own account, the callers'
// names, the call records, and the IM app key the RTC engine starts with.
struct CallServices
{
    CallSignaling *signaling = nullptr;
    WalletApi *wallet = nullptr;
    Session *session = nullptr;
    Contacts *contacts = nullptr;
    Messages *messages = nullptr;
    ImLink *imLink = nullptr;
};

// What the calls ask of the window: running a message box and the coin recharge.
struct CallHooks
{
    std::function<int(QMessageBox &box)> runBox; // empty: the box's exec()
    std::function<void()> recharge;
};

// Owns the calls of one main window: places a call, rings for an invitation, answers it, and
// keeps the call state that the call window and the answer share. The dialogs it shows are
// children of the window; each call runs in the call window's own loop, so startCall and an
// answer return only when the call is over.
class CallController : public QObject
{
    Q_OBJECT

public:
    CallController(const CallServices &services, RtcService *rtc, QWidget *window,
                   const CallHooks &hooks = CallHooks());

    const CallState &state() const { return m_state; }

    // A call to an AI partner: asks its price and the balance, then shows the cost box, which
    // places the call or offers a recharge. The attempt's answers are dropped once it ends, a
    // new one starts or a call window opens.
    void checkCallPrice(const QString &peerName, const QString &peerAccid, bool video);
    // Invites the peer, joins the RTC channel and runs the call window as the caller.
    void startCall(const QString &peerName, const QString &peerAccid, bool video);
    // Runs the call window until it closes.
    void showCallWindow(const QString &peerName, const QString &peerAccid, bool video,
                        bool isCaller);
    // Rings for an invitation unless it was handled already or a call is open.
    void onCallInviteReceived(const callrules::Invitation &invitation);

private:
    struct Peer
    {
        QString name;
        QString accid;
        bool video = false;
    };
    QObject *beginAttempt();
    void endAttempt();
    void onCallPrice(const Peer &peer, bool success, double price);
    void finishLater(const std::function<void()> &step);
    void showCallCostDialog(const Peer &peer, double price, int balance);
    void toast(const QString &text, int kind);
    void answer(const callrules::Invitation &invitation, const QString &displayName);
    bool initRtc();

    CallServices m_services;
    RtcService *m_rtc = nullptr;
    QWidget *m_window = nullptr;
    CallHooks m_hooks;
    CallState m_state;
    // The context of the pending price check's answers.
    QPointer<QObject> m_attempt;
};
