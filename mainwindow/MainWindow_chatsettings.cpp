/*
 * Opens settings for the conversation on the chat page, from a copy of its entry in the
 * conversation list. The new page is connected first, then takes the old one's place in the
 * content stack; its signals lead back to the chat, the search field, the background dialog or the
 * transcript.
 */
#include "mainwindow/MainWindow.h"

#include "chatview/MessageDisplayWidget.h"
#include "im/Conversations.h"
#include "mainwindow/ChatSettingsPage.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>

#include <algorithm>

// The chat settings pane of the open conversation: a new page on every call, in place of the one
// before.

void MainWindow::showChatSettings()
{
    const QString id = openConversationId();
    if (id.isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先选择一个会话"),
                             QMessageBox::Ok);
        return;
    }
    const QList<ConversationInfo> conversations = m_services.conversations->getConversationList();
    const auto entry =
        std::find_if(conversations.cbegin(), conversations.cend(),
                     [&id](const ConversationInfo &c) { return c.conversationId == id; });
    if (entry == conversations.cend())
        return;
    ConversationInfo shown = *entry;
    // The name on the chat page wins over the one in the list entry; only this copy changes.
    shown.name = openConversationName();

    auto *page =
        new ChatSettingsPage(m_services, shown,
                             [this](QLabel *label, const QString &url, const QString &fallback,
                                    int size) { loadAvatar(label, url, fallback, size); });
    connect(page, &ChatSettingsPage::backRequested, this, &MainWindow::returnFromStackPage);
    connect(page, &ChatSettingsPage::findRequested, this, [this] {
        returnFromStackPage();
        m_chatSearchEdit->setFocus(Qt::OtherFocusReason);
    });
    connect(page, &ChatSettingsPage::backgroundRequested, this,
            &MainWindow::showChatBackgroundDialog);
    connect(page, &ChatSettingsPage::historyCleared, this, [this](const QString &cleared) {
        // Another chat may be open by the time the clearing is reported, and its transcript must
        // stay.
        if (cleared == openConversationId())
            transcript()->clearMessages();
    });

    if (m_chatSettingsPage) {
        // removeWidget only takes the page out of the stack and doesn't delete it, hence the
        // deleteLater.
        m_rightStack->removeWidget(m_chatSettingsPage);
        m_chatSettingsPage->deleteLater();
    }
    m_chatSettingsPage = page;
    showStackPage(page);
}
