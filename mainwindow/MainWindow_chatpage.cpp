#include "mainwindow/MainWindow.h"

#include "app/NimService.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ChatTarget.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/ReceiveRules.h"
#include "mainwindow/SendRules.h"

#include <QDebug>
#include <QLabel>
#include <QStackedWidget>

// The chat page in the window: built, connected and shown in the content stack; the design's
// names of its work forwarded to it.

ChatServices chatServicesOf(NimService *service)
{
    ChatServices services;
    services.session = service->session();
    services.imLink = service->imLink();
    services.messages = service->messages();
    services.repository = service->messageRepository();
    services.conversations = service->conversations();
    services.contacts = service->contacts();
    services.teams = service->teams();
    services.memos = service->memos();
    services.summaries = service->summaries();
    return services;
}

void MainWindow::buildChatPage()
{
    m_chatPage = new ChatPage(chatServicesOf(service()));
    m_chatPage->setAvatarPicture(
        [this](const QString &url, int size) { return avatarPicture(url, size); });
    buildAiPanel();
}

void MainWindow::connectChatPage()
{
    connect(m_chatPage, &ChatPage::messageArrived, this, &MainWindow::notifyArrival);
    connect(m_chatPage, &ChatPage::settingsRequested, this, &MainWindow::showChatSettings);
    connect(service(), &NimService::nimSDKLoginSuccess, this, &MainWindow::onSDKLoginSuccess);
}

void MainWindow::showChatWindow(const QString &conversationId)
{
    showChat(chattarget::forId(conversationId, chatServicesOf(service())));
    m_conversationPane->showOpened(conversationId);
}

void MainWindow::showChat(const ChatTarget &target)
{
    m_chatPage->open(target);
    m_rightStack->setCurrentWidget(m_chatPage);
    m_currentStackPage = nullptr;
}

void MainWindow::onSDKLoginSuccess()
{
    qDebug().noquote() << "[MainWindow] NIM SDK 登录成功";
    // The friend list came with the back end's sign-in; the IM layer's has nothing to add.
    NimService *service = this->service();
    const UserInfo me = service->currentUser;
    if (!me.avatarUrl.isEmpty())
        downloadAndSetAvatar(me.avatarUrl);
    service->fetchUserProfile();
    if (!me.accid.isEmpty())
        service->fetchUserInfoFromSDK({me.accid});
    m_chatPage->fetchOpenHistory();
}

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
    m_chatPage->receiveMessage(receiverules::liveRecord(conversationId, content, type, duration,
                                                        isSelf, msgId, senderId, effect, reply));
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
