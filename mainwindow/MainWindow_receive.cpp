#include "mainwindow/MainWindow.h"

#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"
#include "core/ToastManager.h"
#include "mainwindow/MainWindowSeams.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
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
            if (liveBubbleFor(type, content) == kindrules::Bubble::Skip) {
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
    // Own bubbles of most kinds go without name and avatar; pictures and voice keep them.
    const QString bubbleName = m.isSelf ? QString() : name;
    const QString bubbleAvatar = m.isSelf ? QString() : avatar;
    auto text = [&](const QString &shown, const QJsonObject &reply = QJsonObject()) {
        messageView->appendMessage(shown, m.isSelf, m.time, true, bubbleName, bubbleAvatar, m.msgId,
                                   QString(), reply);
    };

    using kindrules::Bubble;
    switch (liveBubbleFor(m.type, m.content)) {
    case Bubble::Image: {
        QString path = m.content;
        if (!QFileInfo::exists(path))
            path = QDir::tempPath() + QLatin1Char('/') + m.content;
        const QPixmap pixmap(path);
        const QString url = kindrules::extractMediaUrl(m.content);
        if (!pixmap.isNull())
            messageView->appendImage(pixmap, path, m.isSelf, m.time, true, name, avatar, m.msgId);
        else if (!url.isEmpty())
            messageView->appendRemoteImage(url, m.isSelf, m.time, true, name, avatar, m.msgId);
        else
            messageView->appendMessage(QStringLiteral("\U0001F5BC\uFE0F 图片消息"), m.isSelf,
                                       m.time, true, name, avatar, m.msgId, QString(),
                                       QJsonObject());
        return;
    }
    case Bubble::Voice:
        messageView->appendVoiceMessage(m.content, kindrules::voiceDuration(m.duration), m.isSelf,
                                        m.time, true, name, avatar, m.msgId);
        return;
    case Bubble::Tip:
        messageView->appendTipMessage(m.content, m.time, true);
        return;
    case Bubble::CallRecord: {
        bool isVideo = false;
        int status = 0;
        int seconds = 0;
        if (kindrules::parseCallRecordText(m.content, isVideo, status, seconds))
            messageView->appendCallRecord(isVideo, status, seconds, m.isSelf, m.time, true,
                                          bubbleName, bubbleAvatar, m.msgId);
        return;
    }
    case Bubble::FileText:
        text(QStringLiteral("\U0001F4CE ") + m.content);
        return;
    case Bubble::LocationText:
        text(kindrules::formatLocationText(m.content));
        return;
    case Bubble::GiftText:
        text(kindrules::formatGiftText(m.content));
        return;
    case Bubble::Chain:
        messageView->appendChainMessage(m.content, m.isSelf, m.time, true, bubbleName, bubbleAvatar,
                                        m.msgId);
        return;
    case Bubble::Checkin:
        messageView->appendCheckinMessage(m.content, m.isSelf, m.time, true, bubbleName,
                                          bubbleAvatar, m.msgId);
        recordCheckin(m.conversationId, m.content, m.senderId, name, m.time);
        return;
    case Bubble::Skip:
        return;
    case Bubble::Text:
        text(m.content, m.reply);
        if (!m.isSelf && !m.effect.isEmpty() && !m.msgId.isEmpty())
            messageView->playMessageEffect(m.msgId, m.effect);
        return;
    }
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
