/*
 * Passes call requests from the chat page and invitations from signaling on to the call
 * controller. An outgoing call takes its peer from the open conversation, goes through the checks
 * in requestCall() and ends in a price check or a direct start; an invitation goes to the
 * controller unchecked. The window keeps no call state here: the getters read the controller's, so
 * buildCalls() has to run before any of them or the forwarding methods.
 */
#include "mainwindow/MainWindow.h"

#include "calls/CallController.h"
#include "calls/CallSignaling.h"
#include "calls/RtcService.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/MainWindowSeams.h"

#include <QDebug>
#include <QMessageBox>

// Calls of the main window: the call controller built and wired, and the window's entry points for
// call work, which its callers keep calling, forwarded to it.

void MainWindow::buildCalls()
{
    CallHooks hooks;
    hooks.runBox = [](QMessageBox &box) { return mainseams::run(box); };
    hooks.recharge = [this] { showRechargeDialog(); };
    // The services are matched by position, so this order has to follow the fields of
    // CallServices.
    const CallServices services{m_services.signaling, m_services.wallet,   m_services.session,
                                m_services.contacts,  m_services.messages, m_services.imLink};
    m_calls = new CallController(services, RtcService::instance(), this, hooks);
}

void MainWindow::connectCallButtons()
{
    connect(m_chatPage, &ChatPage::callRequested, this, &MainWindow::callOpenConversation);
    // Without an open conversation a redial is dropped silently, whereas callOpenConversation()
    // shows a warning. A conversation without a name falls back to the contact's display name.
    connect(m_chatPage, &ChatPage::redialRequested, this, [this](bool video) {
        const QString id = openConversationId();
        if (id.isEmpty())
            return;
        const QString name = openConversationName();
        requestCall(name.isEmpty() ? m_services.contacts->getDisplayName(id) : name, id, video);
    });
}

void MainWindow::connectCallSignals()
{
    connect(m_services.signaling, &CallSignaling::signalingCallReceived, this,
            &MainWindow::onCallInviteReceived);
    // An answer or a rejection is only logged by these two handlers; they change no call state.
    connect(m_services.signaling, &CallSignaling::callAccepted, this,
            [] { qDebug().noquote() << "[MainWindow] 对方已接听通话"; });
    connect(m_services.signaling, &CallSignaling::callRejected, this,
            [] { qDebug().noquote() << "[MainWindow] 对方已拒绝通话"; });
}

void MainWindow::callOpenConversation(bool video)
{
    const QString id = openConversationId();
    if (id.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"),
                        QStringLiteral("请先选择一个会话"), QMessageBox::Ok, this);
        mainseams::run(box);
        return;
    }
    const QString name = openConversationName().isEmpty() ? m_services.contacts->getDisplayName(id)
                                                          : openConversationName();
    requestCall(name, id, video);
}

void MainWindow::requestCall(const QString &peerName, const QString &peerAccid, bool video)
{
    // The order decides what the user meets first: real-name authentication, then the running
    // call, then the price. A user already in a call gets a toast and nothing is started, and only
    // a peer among the AI partners goes through the price check.
    if (!requireRealNameAuth())
        return;
    if (inCall()) {
        ToastManager::instance()->showToast(QStringLiteral("当前正在通话中"), ToastManager::Info,
                                            this);
        return;
    }
    if (m_services.contacts->aiPartnerAccids().contains(peerAccid))
        checkCallPrice(peerName, peerAccid, video);
    else
        startCall(peerName, peerAccid, video);
}

void MainWindow::checkCallPrice(const QString &peerName, const QString &peerAccid, bool video)
{
    m_calls->checkCallPrice(peerName, peerAccid, video);
}

void MainWindow::startCall(const QString &peerName, const QString &peerAccid, bool video)
{
    m_calls->startCall(peerName, peerAccid, video);
}

void MainWindow::showCallWindow(const QString &peerName, const QString &peerAccid, bool video,
                                bool isCaller)
{
    m_calls->showCallWindow(peerName, peerAccid, video, isCaller);
}

void MainWindow::onCallInviteReceived(const QString &channelId, const QString &channelName,
                                      const QString &callType, const QString &callerAccid,
                                      const QString &callerName, const QString &requestId,
                                      const QString &nertcChannelName, const QString &nertcToken)
{
    // The braces fill the invitation by position. All eight values are strings, so two swapped
    // ones would still compile.
    m_calls->onCallInviteReceived({channelId, channelName, callType, callerAccid, callerName,
                                   requestId, nertcChannelName, nertcToken});
}

bool MainWindow::inCall() const
{
    return m_calls->state().inCall;
}

bool MainWindow::callConnected() const
{
    return m_calls->state().callConnected;
}

qint64 MainWindow::callStartTime() const
{
    return m_calls->state().callStartTime;
}

QString MainWindow::currentSignalingChannelId() const
{
    return m_calls->state().currentSignalingChannelId;
}

QSet<QString> MainWindow::handledCallRequestIds() const
{
    // Returned by value: changing the result does not mark a request as handled in the controller.
    return m_calls->state().handledCallRequestIds;
}
