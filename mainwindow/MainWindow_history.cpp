#include "mainwindow/MainWindow.h"

#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"
#include "mainwindow/MessageKindRules.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>

using namespace openrules;

// Stored messages drawn by kind, the first history page and older pages on reaching the top.

namespace {

constexpr int kFirstPageCount = 50;
constexpr int kOlderPageCount = 20;

bool isTeamConversation(const QString &id)
{
    return openrules::isTeamConversation(id, NimService::instance()->getConversationList());
}

QJsonObject replyOf(const MessageInfo &msg)
{
    if (msg.replyId.isEmpty())
        return QJsonObject();
    return QJsonObject{{QStringLiteral("msgId"), msg.replyId},
                       {QStringLiteral("from"), msg.replyFrom},
                       {QStringLiteral("content"), msg.replyContent}};
}

} // namespace

void MainWindow::displayHistoryMessage(const MessageInfo &msg, const QString &senderName,
                                       const QString &myAvatar, const QString &peerAvatar)
{
    using kindrules::Bubble;
    const QString avatar = msg.isSelf ? myAvatar : peerAvatar;
    const QString &content = msg.content;
    auto text = [&](const QString &shown, const QJsonObject &reply = QJsonObject()) {
        messageView->appendMessage(shown, msg.isSelf, msg.time, true, senderName, avatar, msg.msgId,
                                   QString(), reply);
    };
    switch (kindrules::bubbleFor(msg.msgType, content)) {
    case Bubble::CallRecord: {
        bool isVideo = false;
        int status = 0;
        int duration = 0;
        kindrules::parseCallRecordText(content, isVideo, status, duration);
        messageView->appendCallRecord(isVideo, status, duration, msg.isSelf, msg.time, true,
                                      senderName, avatar, msg.msgId);
        return;
    }
    case Bubble::Skip:
        qDebug().noquote() << "[displayHistoryMessage] 跳过图片占位符文本:" << content
                           << "type:" << msg.msgType;
        return;
    case Bubble::Image:
        displayHistoryImage(msg, senderName, avatar);
        return;
    case Bubble::FileText:
        text(QStringLiteral("\U0001F4CE ") + content);
        return;
    case Bubble::LocationText:
        text(kindrules::formatLocationText(content));
        return;
    case Bubble::GiftText:
        text(kindrules::formatGiftText(content));
        return;
    case Bubble::Chain:
        messageView->appendChainMessage(content, msg.isSelf, msg.time, true, senderName, avatar,
                                        msg.msgId);
        return;
    case Bubble::Checkin:
        messageView->appendCheckinMessage(content, msg.isSelf, msg.time, true, senderName, avatar,
                                          msg.msgId);
        recordCheckin(currentConversationId, content, msg.senderId, senderName, msg.time);
        return;
    case Bubble::Voice:
        messageView->appendVoiceMessage(content, kindrules::voiceDuration(msg.duration), msg.isSelf,
                                        msg.time, true, senderName, avatar, msg.msgId);
        return;
    case Bubble::Tip:
        messageView->appendTipMessage(content, msg.time, true);
        return;
    case Bubble::Text:
        text(content, replyOf(msg));
        return;
    }
}

void MainWindow::displayHistoryImage(const MessageInfo &msg, const QString &senderName,
                                     const QString &avatar)
{
    const QStringList candidates = kindrules::historyImageCandidates(
        msg.content, QDir::tempPath(), QDir::homePath(), QCoreApplication::applicationDirPath());
    for (const QString &path : candidates) {
        if (!QFileInfo(path).isFile())
            continue;
        const QPixmap pixmap(path);
        if (pixmap.isNull())
            continue;
        messageView->appendImage(pixmap, path, msg.isSelf, msg.time, true, senderName, avatar,
                                 msg.msgId);
        return;
    }
    const QString url = kindrules::extractMediaUrl(msg.content);
    if (!url.isEmpty()) {
        messageView->appendRemoteImage(url, msg.isSelf, msg.time, true, senderName, avatar,
                                       msg.msgId);
        return;
    }
    messageView->appendMessage(QStringLiteral("\U0001F5BC\uFE0F [图片]"), msg.isSelf, msg.time,
                               true, senderName, avatar, msg.msgId);
}

void MainWindow::recordCheckin(const QString &conversationId, const QString &content,
                               const QString &senderId, const QString &senderName,
                               const QDateTime &time)
{
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    const QString date = doc.object().value(QLatin1String("date")).toString();
    if (!doc.isObject() || date.isEmpty())
        return;
    checkinRecords[conversationId + QLatin1Char('|') + date].append(
        QVariantMap{{QStringLiteral("accid"), senderId},
                    {QStringLiteral("name"), senderName},
                    {QStringLiteral("time"), time.toString(QStringLiteral("HH:mm"))}});
}

void MainWindow::onHistoryMessagesLoaded(const QString &conversationId)
{
    if (conversationId != currentConversationId)
        return;
    NimService *service = NimService::instance();
    QList<MessageInfo> page = service->messageCache.value(conversationId);
    if (page.isEmpty())
        page = service->getLocalMessages(conversationId, kFirstPageCount);
    if (!page.isEmpty() && page.size() <= messageView->shownItemCount()) {
        refreshChatSenderInfo();
        historyPaging.firstPageArrived(conversationId, int(page.size()));
        return;
    }
    messageView->clearMessages();
    sortByTime(page);
    const bool team = isTeamConversation(conversationId);
    const QString myAvatar = service->currentUser.avatarUrl;
    messageView->setBulkLoading(true);
    for (const MessageInfo &m : page) {
        if (!team) {
            displayHistoryMessage(m, QString(), myAvatar, QString());
        } else if (m.isSelf) {
            displayHistoryMessage(m, QString(), myAvatar, myAvatar);
        } else {
            const QString name =
                pageSenderName(m.senderId, service->getTeamMemberNick(conversationId, m.senderId),
                               service->getDisplayName(m.senderId));
            displayHistoryMessage(m, name, myAvatar, service->getAvatarUrl(m.senderId));
            if (!m.msgId.isEmpty() && !m.senderId.isEmpty())
                pendingSenderNames.insert(m.msgId, qMakePair(conversationId, m.senderId));
        }
    }
    messageView->setBulkLoading(false);
    if (team)
        refreshPendingSenderNames(conversationId);
    historyPaging.firstPageArrived(conversationId, int(page.size()));
}

void MainWindow::refreshPendingSenderNames(const QString &conversationId)
{
    NimService *service = NimService::instance();
    for (auto it = pendingSenderNames.cbegin(); it != pendingSenderNames.cend(); ++it) {
        if (it.value().first != conversationId)
            continue;
        const QString &sender = it.value().second;
        const QString name =
            pageSenderName(sender, service->getTeamMemberNick(conversationId, sender),
                           service->getDisplayName(sender));
        if (!name.isEmpty())
            messageView->updateSenderName(it.key(), name);
    }
}

void MainWindow::onLoadMoreHistory()
{
    if (!historyPaging.canRequest() || currentConversationId.isEmpty())
        return;
    NimService *service = NimService::instance();
    const QList<MessageInfo> cached = service->messageCache.value(currentConversationId);
    if (cached.isEmpty())
        return;
    historyPaging.requestSent();
    service->fetchMoreHistoryMessagesFromSDK(currentConversationId, oldestTime(cached),
                                             kOlderPageCount,
                                             isTeamConversation(currentConversationId));
}

void MainWindow::onMoreHistoryMessagesLoaded(const QString &conversationId, int count, bool hasMore)
{
    if (!historyPaging.olderPageArrived(conversationId, hasMore) || count <= 0)
        return;
    const QList<MessageInfo> page = NimService::instance()->olderPages.value(conversationId);
    if (page.isEmpty())
        return;
    messageView->beginPrependHistory();
    for (const MessageInfo &m : page)
        displayHistoryMessage(m, QString(), QString(), QString());
    messageView->endPrependHistory();
}
