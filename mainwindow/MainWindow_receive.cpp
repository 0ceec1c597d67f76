#include "mainwindow/MainWindow.h"

#include "chatview/MessageDisplayWidget.h"
#include "chatview/MessageKinds.h"
#include "core/NimService.h"
#include "core/ToastManager.h"
#include "mainwindow/MainWindowSeams.h"

#include <QDebug>
#include <QStackedWidget>
#include <QTimer>

#include <utility>

using namespace receiverules;

// Live messages: drawn into the open chat, kept for it while another page is in front, and
// announced by one tray balloon per burst.

namespace {

const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

} // namespace

void MainWindow::connectMessageActions()
{
    NimService *service = NimService::instance();
    connect(messageView, &MessageDisplayWidget::messageAction, this, &MainWindow::onMessageAction);
    connect(service, &NimService::messageRecalled, this, &MainWindow::onOwnRecallResult);
    connect(service, &NimService::remoteMessageRecalled, this, &MainWindow::onRemoteRecall);
    connect(service, &NimService::teamNickUpdated, this, [this](bool success, const QString &msg) {
        if (success)
            ToastManager::instance()->showToast(msg.isEmpty() ? QStringLiteral("保存成功") : msg,
                                                ToastManager::Success, this);
        else
            ToastManager::instance()->showToast(msg.isEmpty() ? QStringLiteral("保存失败") : msg,
                                                ToastManager::Info, this);
    });
    connect(service, &NimService::teamMembersLoaded, this, [this](const QString &teamId) {
        // The service cached the nicknames before it announced the members.
        if (teamId == currentConversationId)
            refreshPendingSenderNames(teamId);
    });
}

void MainWindow::connectReceiving()
{
    NimService *service = NimService::instance();
    connect(service, &NimService::messageReceived, this, &MainWindow::onMessageReceived);
    connect(service, &NimService::teamInfoLoaded, this, &MainWindow::onTeamInfoLoaded);
    connect(service, &NimService::sendStatusChanged, this,
            [this](const QString &conversationId, const QString &msgId, const QString &status) {
                if (conversationId == currentConversationId)
                    messageView->setMessageFailed(msgId, status == msgstatus::kFailed);
            });
    connect(rightStack, &QStackedWidget::currentChanged, this, [this] {
        if (rightStack->currentWidget() == chatPage)
            drawMissedMessages();
    });
}

void MainWindow::onMessageReceived(const QString &conversationId, const QString &content,
                                   const QString &type, int duration, bool isSelf,
                                   const QString &msgId, const QString &senderId,
                                   const QString &effect, const QJsonObject &reply)
{
    qDebug().noquote() << "[onMessageReceived] convId:" << conversationId
                       << "currentConv:" << currentConversationId
                       << "rightStack:" << rightStack->currentIndex() << "type:" << type
                       << "duration:" << duration << "isSelf:" << yesNo(isSelf);
    const LiveMessage message{
        conversationId, content,  type,   duration, isSelf,
        msgId,          senderId, effect, reply,    QDateTime::currentDateTime()};
    if (conversationId == currentConversationId) {
        if (rightStack->currentWidget() == chatPage) {
            qDebug().noquote() << "[onMessageReceived] 更新聊天界面";
            if (messagekinds::kindOf(type, content) == messagekinds::Kind::Skip) {
                qDebug().noquote() << "[onMessageReceived] 跳过图片占位符文本:" << content;
                return;
            }
            drawLiveMessage(message);
        } else {
            // Not lost: the chat page draws it when it is in front again.
            missedLiveMessages.append(message);
        }
    }

    const bool notify = needsNotification(isVisible(), conversationId, currentConversationId);
    qDebug().noquote() << "[onMessageReceived] needNotify:" << yesNo(notify)
                       << "isVisible:" << yesNo(isVisible())
                       << "currentConv:" << currentConversationId << "msgConv:" << conversationId;
    if (notify)
        prepareNotification(conversationId, type, content);
    scheduleConversationListRefresh();
}

void MainWindow::drawLiveMessage(const LiveMessage &m)
{
    NimService *service = NimService::instance();
    const QList<ConversationInfo> conversations = service->getConversationList();
    const ConversationInfo *entry = conversationFor(m.conversationId, conversations);
    QString name;
    QString avatar;
    if (entry && entry->isTeam) {
        name = openrules::pageSenderName(m.senderId,
                                         service->getTeamMemberNick(m.conversationId, m.senderId),
                                         service->getDisplayName(m.senderId));
        avatar = service->getAvatarUrl(m.senderId);
        if (!m.msgId.isEmpty() && !m.senderId.isEmpty())
            pendingSenderNames.insert(m.msgId, qMakePair(m.conversationId, m.senderId));
    } else if (entry) {
        const QList<FriendInfo> friends = service->getFriendList();
        if (const FriendInfo *peer = openrules::friendFor(m.conversationId, friends)) {
            name = peer->name;
            avatar = peer->avatarUrl;
        }
        if (avatar.isEmpty())
            avatar = service->aiPartnerAvatars.value(m.conversationId);
        if (avatar.isEmpty())
            avatar = service->getAvatarUrl(m.conversationId);
        if (avatar.isEmpty()) {
            qDebug().noquote() << "[onMessageReceived] 对方头像为空，主动从SDK拉取:"
                               << m.conversationId;
            service->fetchUserInfoFromSDK({m.conversationId});
        }
    }
    // Own bubbles carry the user's avatar, as they do when the chat is opened again.
    const BubbleSender sender{name, m.isSelf ? service->currentUser.avatarUrl : avatar};
    const BubbleSpec spec =
        bubbleFor(liveMessageInfo(m.conversationId, m.content, m.type, m.duration, m.isSelf,
                                  m.msgId, m.senderId, m.effect, m.reply, m.time),
                  sender);
    if (spec.kind == BubbleSpec::Kind::Skip)
        return;
    messageView->append(spec);
    if (spec.kind == BubbleSpec::Kind::Checkin)
        recordCheckin(m.conversationId, m.content, m.senderId, name, m.time);
    if (!m.isSelf && !m.effect.isEmpty() && !m.msgId.isEmpty())
        messageView->playMessageEffect(m.msgId, m.effect);
}

void MainWindow::drawMissedMessages()
{
    const QList<LiveMessage> missed = std::exchange(missedLiveMessages, {});
    for (const LiveMessage &m : missed) {
        // Another chat was opened meanwhile, or a reload already drew it.
        if (m.conversationId != currentConversationId ||
            (!m.msgId.isEmpty() && messageView->findMessageWidget(m.msgId)))
            continue;
        drawLiveMessage(m);
    }
}
