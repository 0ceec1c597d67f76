#include "mainwindow/ConversationListPane.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SearchPane.h"

#include <QLineEdit>
#include <QStackedWidget>

// The global search above the conversation list: the field feeds the pane, which stands in front
// of the list while it shows results; a chosen chat clears the search and opens as a click on its
// row opens it (read, and its row selected).

void MainWindow::connectSearch()
{
    connect(m_chatSearchEdit, &QLineEdit::textChanged, m_searchPane, &SearchPane::setKeyword);
    connect(m_searchPane, &SearchPane::resultsShown, this,
            [this] { m_chatListStack->setCurrentWidget(m_searchPane); });
    connect(m_searchPane, &SearchPane::closed, this,
            [this] { m_chatListStack->setCurrentWidget(m_conversationPane); });
    connect(m_searchPane, &SearchPane::contactChosen, this, &MainWindow::showFriendDetail);
    connect(m_searchPane, &SearchPane::conversationChosen, this,
            &MainWindow::closeSearchAndOpenChat);
}

void MainWindow::closeSearch()
{
    m_chatSearchEdit->clear();
    m_chatListStack->setCurrentWidget(m_conversationPane);
}

void MainWindow::closeSearchAndOpenChat(const QString &conversationId)
{
    closeSearch();
    openConversation(conversationId);
}

void MainWindow::showGlobalSearchResults(const QString &keyword)
{
    m_searchPane->showResults(keyword);
}
