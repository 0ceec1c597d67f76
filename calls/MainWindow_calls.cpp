#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "mainwindow/ChatPage.h"

#include <QDebug>
#include <QMessageBox>

// Calls of the main window. Least form until calls are built: the gate and the invitation slot
// only log.

void MainWindow::connectCallButtons()
{
    connect(m_chatPage, &ChatPage::callRequested, this, &MainWindow::callOpenConversation);
    connect(m_chatPage, &ChatPage::redialRequested, this, [this](bool video) {
        const QString id = openConversationId();
        const QString name = openConversationName();
        requestCall(name.isEmpty() ? id : name, id, video);
    });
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
    const QString id = openConversationId();
    if (id.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先选择一个会话"));
        return;
    }
    const QString name = openConversationName().isEmpty()
                             ? service()->getDisplayName(id)
                             : openConversationName();
    requestCall(name, id, video);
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
