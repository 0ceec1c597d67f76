#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "mainwindow/MainWindowSeams.h"

#include <QDebug>
#include <QTimer>

using namespace receiverules;

// Live messages are the chat page's; the window announces them by one tray balloon per burst.

namespace {

constexpr int kNotifyDelayMs = 2000;
constexpr int kBalloonMs = 5000;

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// A live message reached the chat page; one for another chat, or while the window is hidden,
// is announced.
void MainWindow::notifyArrival(const QString &conversationId, const QString &type,
                               const QString &content)
{
    const QString open = openConversationId();
    const bool notify = needsNotification(isVisible(), conversationId, open);
    qDebug().noquote() << "[onMessageReceived] needNotify:" << yesNo(notify)
                       << "isVisible:" << yesNo(isVisible()) << "currentConv:" << open
                       << "msgConv:" << conversationId;
    if (notify)
        prepareNotification(conversationId, type, content);
}

void MainWindow::prepareNotification(const QString &conversationId, const QString &type,
                                     const QString &content)
{
    if (!mainseams::trayAvailable() || !trayIcon) {
        qDebug().noquote() << "[onMessageReceived] 系统托盘不可用或trayIcon为空";
        return;
    }
    const QString title = notificationTitle(conversationId, service()->getConversationList(),
                                            service()->aiPartnerNames);
    const QString text = notificationText(type, content);
    qDebug().noquote() << "[onMessageReceived] 显示系统托盘通知:" << title << text;
    pendingNotifyConversationId = conversationId;
    pendingNotifyTitle = title;
    pendingNotifyText = text;
    if (!notifyTimer) {
        notifyTimer = new QTimer(this);
        notifyTimer->setObjectName(QStringLiteral("notifyTimer"));
        notifyTimer->setSingleShot(true);
        connect(notifyTimer, &QTimer::timeout, this, &MainWindow::showPendingNotification);
    }
    notifyTimer->start(kNotifyDelayMs);
}

void MainWindow::showPendingNotification()
{
    if (!pendingNotifyTitle.isEmpty() && mainseams::trayAvailable() && trayIcon)
        mainseams::showTrayMessage(trayIcon, pendingNotifyTitle, pendingNotifyText, kBalloonMs);
    pendingNotifyTitle.clear();
    pendingNotifyText.clear();
}
