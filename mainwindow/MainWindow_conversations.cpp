#include "mainwindow/MainWindow.h"

#include "core/NimService.h"

#include <QListWidget>

// Conversation list of the main window. Least form until the conversation list is built: one
// plain row per conversation, carrying the row number and the conversation id.

void MainWindow::connectConversations() {}

void MainWindow::loadConversationList()
{
    const QList<ConversationInfo> conversations = NimService::instance()->getConversationList();
    const QListWidgetItem *current = conversationList->currentItem();
    const QString currentId = current ? current->data(Qt::UserRole + 1).toString() : QString();
    conversationList->clear();
    for (int row = 0; row < conversations.size(); ++row) {
        const ConversationInfo &conversation = conversations[row];
        auto *item = new QListWidgetItem(conversation.name.isEmpty() ? conversation.conversationId
                                                                     : conversation.name);
        item->setData(Qt::UserRole, row);
        item->setData(Qt::UserRole + 1, conversation.conversationId);
        conversationList->addItem(item);
        if (!currentId.isEmpty() && conversation.conversationId == currentId)
            conversationList->setCurrentItem(item);
    }
}

void MainWindow::onConversationItemClicked(int row)
{
    const QList<ConversationInfo> conversations = NimService::instance()->getConversationList();
    if (row >= 0 && row < conversations.size())
        showChatWindow(conversations[row].conversationId);
}
