#include "mainwindow/MainWindow.h"

#include "mainwindow/MainWindowSeams.h"

#include <QDebug>
#include <QTimer>

using namespace receiverules;

// Live messages are the chat page's; the window announces them by one tray balloon per burst.

namespace {

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// A live message reached the chat page; one for another chat, or while the window is hidden,
// is announced.
void MainWindow::notifyArrival(const QString &conversationId, MessageKind kind,
                               const QString &content)
{
    const QString open = openConversationId();
    const bool notify = needsNotification(isVisible(), conversationId, open);
    qDebug().noquote() << "[onMessageReceived] needNotify:" << yesNo(notify)
                       << "isVisible:" << yesNo(isVisible()) << "currentConv:" << open
                       << "msgConv:" << conversationId;
    if (notify)
        prepareNotification(conversationId, kind, content);
}
