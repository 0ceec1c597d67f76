#include "mainwindow/MainWindow.h"

#include "im/Messages.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/MainWindowSeams.h"

#include <QDebug>
#include <QTimer>

using namespace receiverules;

// Live messages are the chat page's; the window announces the new ones the message service tells
// of, by one tray balloon per burst.

namespace {

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// A new message is announced when it is for another chat, or while the window is hidden; a
// picture's placeholder text for the chat in front is neither drawn nor announced.
void MainWindow::notifyArrival(const MessageInfo &message)
{
    const QString &conversationId = message.sessionId;
    const QString open = openConversationId();
    if (m_chatPage->hidesPlaceholder(message))
        return;
    const bool notify = needsNotification(isVisible(), conversationId, open);
    qDebug().noquote() << "[onMessageReceived] needNotify:" << yesNo(notify)
                       << "isVisible:" << yesNo(isVisible()) << "currentConv:" << open
                       << "msgConv:" << conversationId;
    if (notify)
        prepareNotification(conversationId, message.kind, message.content);
}
