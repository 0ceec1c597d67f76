/*
 * Puts the chat page into the window and passes chat work through to it, so the open
 * conversation's id, name and transcript are read from the page and not kept a second time here.
 * Opening by id resolves a ChatTarget, hands it to the page and brings the page to the front. The
 * page must be built before the connections are made or a forwarder runs, since m_chatPage is used
 * without a null test.
 */
#include "mainwindow/MainWindow.h"

#include "core/AccountApi.h"
#include "core/Session.h"
#include "im/Contacts.h"
#include "im/ImLink.h"
#include "im/Messages.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ChatTarget.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/ReceiveRules.h"
#include "mainwindow/SendRules.h"

#include <QDebug>
#include <QLabel>
#include <QStackedWidget>

// The chat page in the window: built, connected and shown in the content stack; the window's entry
// points for chat work forwarded to it.

void MainWindow::buildChatPage()
{
    m_chatPage = new ChatPage(m_services);
    m_chatPage->setAvatarPicture(
        [this](const QString &url, int size) { return avatarPicture(url, size); });
    buildAiPanel();
}

void MainWindow::connectChatPage()
{
    connect(m_services.messages, &Messages::newMessageArrived, this, &MainWindow::notifyArrival);
    connect(m_chatPage, &ChatPage::settingsRequested, this, &MainWindow::showChatSettings);
    connect(m_services.imLink, &ImLink::nimSDKLoginSuccess, this, &MainWindow::onSDKLoginSuccess);
}

// For a chat opened from elsewhere than its row: the list is told afterwards which conversation is
// open. A click on a row goes straight to showChat instead.
void MainWindow::showChatWindow(const QString &conversationId)
{
    showChat(chattarget::forId(conversationId, m_services));
    m_conversationPane->showOpened(conversationId);
}

void MainWindow::showChat(const ChatTarget &target)
{
    m_chatPage->open(target);
    m_rightStack->setCurrentWidget(m_chatPage);
    // Forgets the sub-page that was in front, so the StackPage case of switchMainPage later leaves
    // the chat standing and doesn't bring that page back.
    m_currentStackPage = nullptr;
}

void MainWindow::onSDKLoginSuccess()
{
    qDebug().noquote() << "[MainWindow] NIM SDK 登录成功";
    // The friend list came with the back end's sign-in; the IM layer's has nothing to add.
    const UserInfo me = m_services.session->user();
    if (!me.avatarUrl.isEmpty())
        downloadAndSetAvatar(me.avatarUrl);
    m_services.account->fetchUserProfile();
    if (!me.accid.isEmpty())
        m_services.contacts->fetchUserInfoFromSDK({me.accid});
    // showChat does not wait for this login, so a chat may already be open by now; its history is
    // asked for here.
    m_chatPage->fetchOpenHistory();
}

// Empty when no chat is open; showChatSettings, switchMainPage and returnFromStackPage rely on
// that to choose what to show.
QString MainWindow::openConversationId() const
{
    return m_chatPage->conversationId();
}
bool MainWindow::openConversationIsTeam() const
{
    return m_chatPage->isTeam();
}
QString MainWindow::openConversationName() const
{
    return m_chatPage->conversationName();
}
MessageDisplayWidget *MainWindow::transcript() const
{
    return m_chatPage->transcript();
}

void MainWindow::onMessageReceived(const QString &conversationId, const QString &content,
                                   const QString &type, int duration, bool isSelf,
                                   const QString &msgId, const QString &senderId,
                                   const QString &effect, const QJsonObject &reply)
{
    // One record serves both calls below, so the page and the notification work from the same
    // message.
    const MessageInfo message = receiverules::liveRecord(conversationId, content, type, duration,
                                                         isSelf, msgId, senderId, effect, reply);
    m_chatPage->receiveMessage(message);
    // Handed in by hand, not by the message service: announced here, as the service would.
    notifyArrival(message);
}

void MainWindow::onLoadMoreHistory()
{
    m_chatPage->loadMoreHistory();
}
void MainWindow::onSendMessage()
{
    m_chatPage->sendMessage();
}
void MainWindow::sendFileByPath(const QString &filePath)
{
    m_chatPage->sendFileByPath(filePath);
}
void MainWindow::onSendFile()
{
    m_chatPage->chooseFileToSend();
}
void MainWindow::sendRecordedVoice(const QString &filePath, int duration)
{
    m_chatPage->sendRecordedVoice(filePath, duration);
}

void MainWindow::showMentionPicker()
{
    m_chatPage->showMentionPicker();
}
const QMap<QString, QString> &MainWindow::pickedMentionAccounts() const
{
    return m_chatPage->pickedMentionAccounts();
}
bool MainWindow::everyoneMentionPicked() const
{
    return m_chatPage->everyoneMentionPicked();
}

// The accounts are the return value and mentionAll is an output, worked out from the text together
// with what was picked on the chat page.
QStringList MainWindow::collectMentions(const QString &text, bool &mentionAll) const
{
    return sendrules::mentionedAccounts(text, pickedMentionAccounts(), everyoneMentionPicked(),
                                        mentionAll);
}

void MainWindow::applyChatBackground()
{
    m_chatPage->applyChatBackground();
}
void MainWindow::showChatBackgroundDialog(const QString &key)
{
    m_chatPage->showChatBackgroundDialog(key);
}
