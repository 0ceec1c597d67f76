/*
 * Takes a call from a price check or an invitation to an open call window. A priced call goes from
 * checkCallPrice through onCallPrice to the balance and the cost box, then to startCall; an
 * invitation goes through the ringing dialog to answer. Both ways meet in showCallWindow.
 * m_attempt is the context of the running check's wallet handlers, and m_state carries the
 * signalling channel id and the in-call flag between the steps. Boxes and windows run nested event
 * loops, so other signals can arrive while a method here is still on the stack.
 */
#include "calls/CallController.h"

#include "account/WalletApi.h"
#include "calls/CallSignaling.h"
#include "calls/CallWindow.h"
#include "calls/IncomingCallDialog.h"
#include "calls/RtcService.h"
#include "core/Clock.h"
#include "core/ConnectOnce.h"
#include "core/ServerText.h"
#include "core/Session.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "im/ImLink.h"

#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace {

QString callTypeOf(bool video)
{
    return video ? QStringLiteral("video") : QStringLiteral("audio");
}

} // namespace

CallController::CallController(const CallServices &services, RtcService *rtc, QWidget *window,
                               const CallHooks &hooks)
    : QObject(window)
    , m_services(services)
    , m_rtc(rtc)
    , m_window(window)
    , m_hooks(hooks)
{
}

// Ends the running attempt before making the next, so the handlers of two price checks are never
// connected at once. The parent deletes an attempt still pending when the controller goes.
QObject *CallController::beginAttempt()
{
    endAttempt();
    m_attempt = new QObject(this);
    m_attempt->setObjectName(QStringLiteral("callAttempt"));
    return m_attempt;
}

void CallController::endAttempt()
{
    if (!m_attempt)
        return;
    // Its answers are dropped now; the object itself may be the context of the handler running.
    disconnect(m_services.wallet, nullptr, m_attempt, nullptr);
    m_attempt->deleteLater();
    // Cleared by hand, since the QPointer would turn null only when the deferred deletion runs;
    // until then finishLater would still take the attempt for the current one.
    m_attempt = nullptr;
}

void CallController::toast(const QString &text, int kind)
{
    ToastManager::instance()->showToast(text, kind, m_window);
}

void CallController::checkCallPrice(const QString &peerName, const QString &peerAccid, bool video)
{
    const Peer peer{peerName, peerAccid, video};
    // Connected before the request goes out, so that even an immediate answer finds its handler.
    connectOnce(m_services.wallet, &WalletApi::aiVoicePriceLoaded, beginAttempt(),
                [this, peer](bool success, double price) { onCallPrice(peer, success, price); });
    m_services.wallet->fetchAiVoicePrice(peerAccid);
}

// A failed price ends the attempt with a toast, a price of 0 or below places the call without
// asking the balance, and a price such as 0.5 goes on to the balance.
void CallController::onCallPrice(const Peer &peer, bool success, double price)
{
    if (!success) {
        endAttempt();
        toast(QStringLiteral("获取通话价格失败，稍后重试"), ToastManager::Info);
        return;
    }
    if (price <= 0) {
        finishLater([this, peer] { startCall(peer.name, peer.accid, peer.video); });
        return;
    }
    QObject *attempt = m_attempt;
    // Both balance handlers hang on the same attempt: whichever answer comes first disconnects the
    // other, through finishLater or endAttempt.
    connectOnce(m_services.wallet, &WalletApi::walletBalanceLoaded, attempt,
                [this, peer, price](int coins, int) {
                    finishLater(
                        [this, peer, price, coins] { showCallCostDialog(peer, price, coins); });
                });
    // A balance that could not be read is no empty wallet: no recharge offer.
    connectOnce(m_services.wallet, &WalletApi::walletBalanceFailed, attempt,
                [this](const QString &) {
                    endAttempt();
                    toast(QStringLiteral("获取金币余额失败，稍后重试"), ToastManager::Error);
                });
    m_services.wallet->fetchBalance();
}

// The answers arrive inside a network reply's signal; the box and the call run event loops of
// their own, so they wait until the reply is done with.
void CallController::finishLater(const std::function<void()> &step)
{
    const QPointer<QObject> attempt = m_attempt;
    disconnect(m_services.wallet, nullptr, attempt, nullptr);
    QTimer::singleShot(0, attempt, [this, attempt, step] {
        // The attempt may have been ended since, for instance by a call window that opened, while
        // its object still waits for deletion.
        if (m_attempt != attempt)
            return;
        // Ended before the step: the step can run for a whole call, and ending afterwards would
        // hit an attempt begun meanwhile.
        endAttempt();
        step();
    });
}

// With a price of 2.5 and 10 coins the box names 3 coins a minute and the accept button dials;
// with 2 coins the same button offers the recharge, and no call follows.
void CallController::showCallCostDialog(const Peer &peer, double price, int balance)
{
    const callrules::CostBox cost = callrules::costBox(price, balance);
    QMessageBox box(QMessageBox::NoIcon, cost.title, cost.text, QMessageBox::NoButton, m_window);
    box.setTextFormat(Qt::PlainText);
    QPushButton *go =
        box.addButton(cost.affordable ? QStringLiteral("拨打") : QStringLiteral("去充值"),
                      QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole);
    if (m_hooks.runBox)
        m_hooks.runBox(box);
    else
        box.exec();
    // The clicked button decides, not the result of runBox or exec(); cancelling or closing the
    // box does nothing more.
    if (box.clickedButton() != go)
        return;
    if (!cost.affordable) {
        if (m_hooks.recharge)
            m_hooks.recharge();
        return;
    }
    startCall(peer.name, peer.accid, peer.video);
}

bool CallController::initRtc()
{
    return m_rtc->init(m_services.imLink->appKey());
}

void CallController::startCall(const QString &peerName, const QString &peerAccid, bool video)
{
    if (!m_rtc->isInitialized() && !initRtc())
        qDebug().noquote() << "[MainWindow] RTC 初始化失败";
    const QString channel =
        callrules::channelName(peerAccid, clock::now().toMSecsSinceEpoch());
    const QString ownAccid = m_services.session->user().accid;
    // The last call's id must not stand for this one; it stays empty until the invitation is
    // confirmed, and hangupCall sends nothing for an empty id.
    m_state.currentSignalingChannelId.clear();
    m_state.callConnected = false;

    const QMetaObject::Connection confirmed =
        connect(m_services.signaling, &CallSignaling::callInviteSuccess, m_window,
                [this, channel](const QString &channelName, const QString &signalingChannelId) {
                    // A late confirmation of an earlier call would otherwise put its id on this
                    // one.
                    if (channelName != channel)
                        return;
                    m_state.currentSignalingChannelId = signalingChannelId;
                    qDebug().noquote()
                        << "[MainWindow] 主叫方获取信令频道ID:" << signalingChannelId;
                });
    m_services.signaling->sendCallInvite(peerAccid, channel, callTypeOf(video),
                                         m_services.session->user().nickname);
    bool started = false;
    if (m_rtc->isInitialized()) {
        started = video ? m_rtc->startVideoCall(channel, ownAccid, QString())
                        : m_rtc->startVoiceCall(channel, ownAccid, QString());
    }
    if (!started)
        qDebug().noquote() << "[MainWindow] RTC 通话启动失败";
    showCallWindow(peerName, peerAccid, video, true);
    // The call window has closed by now; left connected, these handlers would pile up on the
    // signalling, one more for each call.
    disconnect(confirmed);
}

void CallController::showCallWindow(const QString &peerName, const QString &peerAccid,
                                    bool video, bool isCaller)
{
    // A price check still waiting must not open its box over the call.
    endAttempt();
    // Guarded: the main window owns the dialog too, and may go first.
    QPointer<CallWindow> window =
        new CallWindow(m_services.signaling, m_services.messages, m_rtc, m_state, peerName,
                       peerAccid, video, isCaller, m_window);
    // Set around run() so that an invitation arriving in its event loop is declined by
    // onCallInviteReceived.
    m_state.inCall = true;
    window->run();
    m_state.inCall = false;
    delete window.data();
}

void CallController::onCallInviteReceived(const callrules::Invitation &invitation)
{
    qDebug().noquote() << "[MainWindow] 收到信令来电 channel:" << invitation.channelName
                       << "type:" << invitation.callType << "from:" << invitation.callerAccid
                       << "callerName:" << servertext::logged(invitation.callerName);
    const QString key = callrules::invitationKey(invitation);
    // An invitation without any id is not recorded: with an empty key stored, the next one like it
    // would count as a repeat.
    if (!key.isEmpty()) {
        if (m_state.handledCallRequestIds.contains(key)) {
            qDebug().noquote() << "[MainWindow] 重复来电信令，忽略 requestId:" << key;
            return;
        }
        // Recorded before the in-call check, so an invitation declined while busy does not ring
        // when it is delivered again after the call.
        m_state.handledCallRequestIds.insert(key);
    }
    if (m_state.inCall) {
        qDebug().noquote() << "[MainWindow] 已在通话中，自动拒接新来电";
        m_services.signaling->rejectCallInvite(invitation.channelId, invitation.callerAccid,
                                               invitation.requestId);
        return;
    }
    // Tried before ringing so the engine can be ready at the answer; a failure is only logged,
    // because answer tries again.
    if (!m_rtc->isInitialized()) {
        const bool ok = initRtc();
        qDebug().noquote() << "[MainWindow] 被叫方 RTC 初始化结果:" << (ok ? "true" : "false")
                           << "appKey:" << RtcService::maskedKey(m_services.imLink->appKey());
    }
    // Offline invitations carry no caller name, so the contacts supply it.
    const QString displayName = invitation.callerName.isEmpty()
                                    ? m_services.contacts->getDisplayName(invitation.callerAccid)
                                    : invitation.callerName;
    QPointer<IncomingCallDialog> dialog =
        new IncomingCallDialog(m_services.signaling, invitation, displayName, m_window);
    connect(dialog, &IncomingCallDialog::answered, dialog,
            [this, invitation, displayName] { answer(invitation, displayName); });
    dialog->run();
    delete dialog.data();
}

void CallController::answer(const callrules::Invitation &invitation, const QString &displayName)
{
    m_state.currentSignalingChannelId = invitation.channelId;
    m_state.callConnected = false;
    qDebug().noquote() << "[MainWindow] 被叫接听 nertcChannelName:" << invitation.nertcChannelName
                       << "rtcInitialized:" << (m_rtc->isInitialized() ? "true" : "false")
                       << "nertcToken长度:" << invitation.nertcToken.size();
    if (!m_rtc->isInitialized()) {
        const bool ok = initRtc();
        qDebug().noquote() << "[MainWindow] 被叫方 RTC 重新初始化:" << (ok ? "true" : "false");
    }
    const QString ownAccid = m_services.session->user().accid;
    const bool video = callrules::isVideo(invitation.callType);
    const bool started =
        video ? m_rtc->startVideoCall(invitation.nertcChannelName, ownAccid, invitation.nertcToken)
              : m_rtc->startVoiceCall(invitation.nertcChannelName, ownAccid, invitation.nertcToken);
    qDebug().noquote() << "[MainWindow] 被叫方 startCall 结果:" << (started ? "true" : "false");
    showCallWindow(displayName, invitation.callerAccid, video, false);
}
