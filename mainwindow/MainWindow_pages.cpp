/*
 * Decides what the list stack and the content stack show together. switchMainPage moves the list
 * side, then picks the content from the kind mainrules gives for that index. m_currentStackPage
 * remembers the sub-page opened through showStackPage, so that it can return after a visit to
 * another main page; returnFromStackPage drops it and falls back to the open chat or the empty
 * page.
 */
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
    // Must run before setCurrentIndex, because it may swap the widget at this index for the real
    // pane.
    const bool builtNow = buildListPage(index);
    m_sideBar->setCurrentPage(index);
    m_leftStack->setCurrentIndex(index);

    switch (mainrules::contentForMainPage(index)) {
    case mainrules::Content::ChatOrEmpty:
        if (!openConversationId().isEmpty())
            m_rightStack->setCurrentWidget(m_chatPage);
        else if (m_emptyPage)
            m_rightStack->setCurrentWidget(m_emptyPage);
        loadConversationList();
        break;
    case mainrules::Content::Unchanged:
        // A pane built just now has listed the friends already.
        if (index == ContactsPage && !builtNow)
            loadFriendList();
        break;
    case mainrules::Content::StackPage:
        // The remembered page is shown only while it is still in the stack; a page removed
        // meanwhile is passed over.
        if (m_currentStackPage && m_rightStack->indexOf(m_currentStackPage) >= 0) {
            m_rightStack->setCurrentWidget(m_currentStackPage);
        } else if (QWidget *shown = m_rightStack->currentWidget();
                   shown && (shown == m_settingsItemPage || shown == m_settingsPlaceholderPage)) {
            // The "Me" menu's pages belong to it, not to Discover.
            returnFromStackPage();
        }
        if (m_discoverWidget)
            m_discoverWidget->refresh();
        break;
    case mainrules::Content::Settings:
        if (!m_settingsPlaceholderPage) {
            m_settingsPlaceholderPage = new QWidget;
            m_settingsPlaceholderPage->setObjectName(QStringLiteral("settingsPlaceholderPage"));
            m_settingsPlaceholderPage->setStyleSheet(
                palette::sheet("QWidget#settingsPlaceholderPage { background: $content; }"));
            auto *layout = new QVBoxLayout(m_settingsPlaceholderPage);
            layout->setAlignment(Qt::AlignCenter);
            auto *label = new QLabel(QStringLiteral("请选择设置项"));
            label->setStyleSheet(palette::sheet("color: $placeholderText; font-size: 16px;"));
            label->setAlignment(Qt::AlignCenter);
            layout->addWidget(label);
            m_rightStack->addWidget(m_settingsPlaceholderPage);
        }
        // m_currentStackPage is left alone, so the StackPage case can bring its page back
        // afterwards.
        m_rightStack->setCurrentWidget(m_settingsPlaceholderPage);
        break;
    }
}

bool MainWindow::buildListPage(int index)
{
    // Kept only to compare addresses, as the calls below may delete the holder. placeListPage is
    // given the new page while the holder still exists, so the two can't share an address.
    const QWidget *holder = m_leftStack->widget(index);
    if (index == ContactsPage)
        contactsPane();
    else if (index == DiscoverPage)
        discoverPage();
    else if (index == MePage)
        mePage();
    return m_leftStack->widget(index) != holder;
}

void MainWindow::placeListPage(int index, QWidget *page)
{
    QWidget *holder = m_leftStack->widget(index);
    // For index 1 the page takes 1 and the holder moves to 2; removing the holder then moves the
    // later pages back to their old indexes.
    m_leftStack->insertWidget(index, page);
    m_leftStack->removeWidget(holder);
    delete holder;
}

void MainWindow::showStackPage(QWidget *page)
{
    if (!page || !m_rightStack)
        return;
    // A page shown before is already in the stack and isn't added twice.
    if (m_rightStack->indexOf(page) < 0)
        m_rightStack->addWidget(page);
    m_rightStack->setCurrentWidget(page);
    m_currentStackPage = page;
}

void MainWindow::returnFromStackPage()
{
    m_currentStackPage = nullptr;
    if (!m_rightStack)
        return;
    if (!openConversationId().isEmpty())
        m_rightStack->setCurrentWidget(m_chatPage);
    else if (m_emptyPage)
        m_rightStack->setCurrentWidget(m_emptyPage);
}

void MainWindow::openConversation(const QString &id)
{
    if (id.isEmpty())
        return;
    // Switching shows the chat that was open before, so the new one has to be opened after it.
    switchMainPage(ChatsPage);
    // A listed conversation opens as a click on its row opens it (its unread count cleared, the
    // chat shown through showChatWindow); any other id opens its chat directly.
    if (m_conversationPane->activateConversation(id))
        return;
    showChatWindow(id);
}
