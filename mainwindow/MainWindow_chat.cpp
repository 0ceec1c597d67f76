#include "mainwindow/MainWindow.h"

#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"

#include <QDebug>
#include <QLabel>
#include <QStackedWidget>

// Chat of the main window. Least form until opening a chat is built: the chat page comes to the
// front with the conversation's name as title.

void MainWindow::connectChat() {}

void MainWindow::showChatWindow(const QString &conversationId)
{
    NimService *service = NimService::instance();
    QString name;
    for (const ConversationInfo &conversation : service->getConversationList()) {
        if (conversation.conversationId == conversationId) {
            name = conversation.name;
            currentIsTeam = conversation.isTeam;
        }
    }
    if (name.isEmpty())
        name = service->getDisplayName(conversationId);
    currentConversationId = conversationId;
    currentConversationName = name.isEmpty() ? conversationId : name;
    currentStackPage = nullptr;
    chatTitleLabel->setText(currentConversationName);
    rightStack->setCurrentWidget(chatPage);
}

void MainWindow::refreshChatSenderInfo()
{
    qDebug().noquote() << "[MainWindow] refreshChatSenderInfo" << currentConversationId
                       << ": built with opening a chat";
}
