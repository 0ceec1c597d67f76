#include "mainwindow/MainWindow.h"

#include "core/NimService.h"

#include <QDebug>
#include <QMessageBox>
#include <QToolButton>

// Calls of the main window. Least form until calls are built: the gate and the invitation slot
// only log.

void MainWindow::connectCallButtons()
{
    connect(voiceCallBtn, &QToolButton::clicked, this, [this] { callOpenConversation(false); });
    connect(videoCallBtn, &QToolButton::clicked, this, [this] { callOpenConversation(true); });
}

void MainWindow::connectCallSignals()
{
    connect(service(), &NimService::signalingCallReceived, this, &MainWindow::onCallInviteReceived);
    connect(service(), &NimService::callAccepted, this,
            [] { qDebug().noquote() << "[MainWindow] 对方已接听通话"; });
    connect(service(), &NimService::callRejected, this,
            [] { qDebug().noquote() << "[MainWindow] 对方已拒绝通话"; });
}

void MainWindow::callOpenConversation(bool video)
{
    if (currentConversationId.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先选择一个会话"));
        return;
    }
    const QString name = currentConversationName.isEmpty()
                             ? NimService::instance()->getDisplayName(currentConversationId)
                             : currentConversationName;
    requestCall(name, currentConversationId, video);
}

void MainWindow::requestCall(const QString &peerName, const QString &peerAccid, bool video)
{
    qDebug().noquote() << "[MainWindow] requestCall" << peerAccid << peerName
                       << (video ? "video" : "voice") << ": built with calls";
}

void MainWindow::onCallInviteReceived(const QString &channelId, const QString &,
                                      const QString &callType, const QString &callerAccid,
                                      const QString &, const QString &, const QString &,
                                      const QString &)
{
    qDebug().noquote() << "[MainWindow] onCallInviteReceived" << channelId << callType
                       << callerAccid << ": built with calls";
}
