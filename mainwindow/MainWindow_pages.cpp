#include "mainwindow/MainWindow.h"

#include "core/Palette.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/MainWindowRules.h"
#include "mainwindow/SideBar.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

// Main-page switching and the content pane's sub-pages.

void MainWindow::switchMainPage(int index)
{
    if (index < 0)
        return;
    m_sideBar->setCurrentPage(index);
    leftStack->setCurrentIndex(index);

    switch (mainrules::contentForMainPage(index)) {
    case mainrules::Content::ChatOrEmpty:
        if (!openConversationId().isEmpty())
            rightStack->setCurrentWidget(m_chatPage);
        else if (emptyPage)
            rightStack->setCurrentWidget(emptyPage);
        loadConversationList();
        break;
    case mainrules::Content::Unchanged:
        if (index == ContactsPage)
            loadFriendList();
        break;
    case mainrules::Content::StackPage:
        if (currentStackPage && rightStack->indexOf(currentStackPage) >= 0)
            rightStack->setCurrentWidget(currentStackPage);
        if (discoverWidget)
            discoverWidget->refresh();
        break;
    case mainrules::Content::Settings:
        if (!settingsPlaceholderPage) {
            settingsPlaceholderPage = new QWidget;
            settingsPlaceholderPage->setObjectName(QStringLiteral("settingsPlaceholderPage"));
            settingsPlaceholderPage->setStyleSheet(
                palette::sheet("QWidget#settingsPlaceholderPage { background: $content; }"));
            auto *layout = new QVBoxLayout(settingsPlaceholderPage);
            layout->setAlignment(Qt::AlignCenter);
            auto *label = new QLabel(QStringLiteral("请选择设置项"));
            label->setStyleSheet(palette::sheet("color: $placeholderText; font-size: 16px;"));
            label->setAlignment(Qt::AlignCenter);
            layout->addWidget(label);
            rightStack->addWidget(settingsPlaceholderPage);
        }
        rightStack->setCurrentWidget(settingsPlaceholderPage);
        break;
    }
}

void MainWindow::showStackPage(QWidget *page)
{
    if (!page || !rightStack)
        return;
    if (rightStack->indexOf(page) < 0)
        rightStack->addWidget(page);
    rightStack->setCurrentWidget(page);
    currentStackPage = page;
}

void MainWindow::returnFromStackPage()
{
    currentStackPage = nullptr;
    if (!rightStack)
        return;
    if (!openConversationId().isEmpty())
        rightStack->setCurrentWidget(m_chatPage);
    else if (emptyPage)
        rightStack->setCurrentWidget(emptyPage);
}

void MainWindow::openConversation(const QString &id)
{
    if (id.isEmpty())
        return;
    switchMainPage(ChatsPage);
    // A listed conversation opens as a click on its row opens it (its unread count cleared, the
    // chat shown through showChatWindow); any other id opens its chat directly.
    if (m_conversationPane->activateConversation(id))
        return;
    showChatWindow(id);
}
