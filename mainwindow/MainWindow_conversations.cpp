#include "mainwindow/ChatServices.h"
#include "mainwindow/ChatTarget.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/TrayController.h"

// The conversation list: the pane shows the service's conversations; the window opens the chat
// that a row activates, opens summaries and keeps the unread count in step with the rows.

void MainWindow::connectConversationList()
{
    // The row is selected by the click itself.
    connect(m_conversationPane, &ConversationListPane::conversationActivated, this,
            [this](const QString &id) { showChat(chattarget::forId(id, m_services)); });
    connect(m_conversationPane, &ConversationListPane::summaryRequested, this,
            &MainWindow::showConversationSummaryDialog);
    // The rows now show the service's list, so their running total is the list's.
    connect(m_conversationPane, &ConversationListPane::reloaded, this,
            [this] { m_tray->showUnreadTotal(m_conversationPane->unreadTotal()); });
}

void MainWindow::loadConversationList()
{
    m_conversationPane->reload();
}

// Row changes reach the rows through the service on their own; this reads the whole list again.
void MainWindow::scheduleConversationListRefresh()
{
    m_conversationPane->reload();
}

void MainWindow::onConversationItemClicked(int row)
{
    m_conversationPane->activateRow(row);
}
