#include "mainwindow/ChatPage.h"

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

QJsonObject replyOf(const MessageInfo &msg)
{
    if (msg.replyId.isEmpty())
        return QJsonObject();
    return QJsonObject{{QStringLiteral("msgId"), msg.replyId},
                       {QStringLiteral("from"), msg.replyFrom},
                       {QStringLiteral("content"), msg.replyContent}};
}

} // namespace

void ChatPage::displayHistoryMessage(const MessageInfo &msg, const QString &senderName,
                                     const QString &myAvatar, const QString &peerAvatar)
{
    using kindrules::Bubble;
    const QString avatar = msg.isSelf ? myAvatar : peerAvatar;
    const QString &content = msg.content;
    auto text = [&](const QString &shown, const QJsonObject &reply = QJsonObject()) {
        m_transcript->appendMessage(shown, msg.isSelf, msg.time, true, senderName, avatar,
                                    msg.msgId, QString(), reply);
    };
    switch (kindrules::bubbleFor(msg.msgType, content)) {
    case Bubble::CallRecord: {
        bool isVideo = false;
        int status = 0;
        int duration = 0;
        kindrules::parseCallRecordText(content, isVideo, status, duration);
        m_transcript->appendCallRecord(isVideo, status, duration, msg.isSelf, msg.time, true,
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
        m_transcript->appendChainMessage(content, msg.isSelf, msg.time, true, senderName, avatar,
                                         msg.msgId);
        return;
    case Bubble::Checkin:
        m_transcript->appendCheckinMessage(content, msg.isSelf, msg.time, true, senderName, avatar,
                                           msg.msgId);
        recordCheckin(m_conversationId, content, msg.senderId, senderName, msg.time);
        return;
    case Bubble::Voice:
        m_transcript->appendVoiceMessage(content, kindrules::voiceDuration(msg.duration),
                                         msg.isSelf, msg.time, true, senderName, avatar, msg.msgId);
        return;
    case Bubble::Tip:
        m_transcript->appendTipMessage(content, msg.time, true);
        return;
    case Bubble::Text:
        text(content, replyOf(msg));
        return;
    }
}

void ChatPage::displayHistoryImage(const MessageInfo &msg, const QString &senderName,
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
        m_transcript->appendImage(pixmap, path, msg.isSelf, msg.time, true, senderName, avatar,
                                  msg.msgId);
        return;
    }
    const QString url = kindrules::extractMediaUrl(msg.content);
    if (!url.isEmpty()) {
        m_transcript->appendRemoteImage(url, msg.isSelf, msg.time, true, senderName, avatar,
                                        msg.msgId);
        return;
    }
    m_transcript->appendMessage(QStringLiteral("\U0001F5BC\uFE0F [图片]"), msg.isSelf, msg.time,
                                true, senderName, avatar, msg.msgId);
}

void ChatPage::recordCheckin(const QString &conversationId, const QString &content,
                             const QString &senderId, const QString &senderName,
                             const QDateTime &time)
{
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    const QString date = doc.object().value(QLatin1String("date")).toString();
    if (!doc.isObject() || date.isEmpty())
        return;
    m_checkinRecords[conversationId + QLatin1Char('|') + date].append(
        QVariantMap{{QStringLiteral("accid"), senderId},
                    {QStringLiteral("name"), senderName},
                    {QStringLiteral("time"), time.toString(QStringLiteral("HH:mm"))}});
}

void ChatPage::onHistoryMessagesLoaded(const QString &conversationId)
{
    if (conversationId != m_conversationId)
        return;
    NimService *service = m_service;
    QList<MessageInfo> page = service->messageCache.value(conversationId);
    if (page.isEmpty())
        page = service->getLocalMessages(conversationId, kFirstPageCount);
    if (!page.isEmpty() && page.size() <= m_transcript->shownItemCount()) {
        refreshChatSenderInfo();
        m_historyPaging.firstPageArrived(conversationId, int(page.size()));
        return;
    }
    m_transcript->clearMessages();
    sortByTime(page);
    const bool team = isTeamConversation(conversationId, service->getConversationList());
    const QString myAvatar = service->currentUser.avatarUrl;
    m_transcript->setBulkLoading(true);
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
                m_pendingSenderNames.insert(m.msgId, qMakePair(conversationId, m.senderId));
        }
    }
    m_transcript->setBulkLoading(false);
    if (team)
        refreshPendingSenderNames(conversationId);
    m_historyPaging.firstPageArrived(conversationId, int(page.size()));
}

void ChatPage::refreshPendingSenderNames(const QString &conversationId)
{
    NimService *service = m_service;
    for (auto it = m_pendingSenderNames.cbegin(); it != m_pendingSenderNames.cend(); ++it) {
        if (it.value().first != conversationId)
            continue;
        const QString &sender = it.value().second;
        const QString name =
            pageSenderName(sender, service->getTeamMemberNick(conversationId, sender),
                           service->getDisplayName(sender));
        if (!name.isEmpty())
            m_transcript->updateSenderName(it.key(), name);
    }
}

void ChatPage::loadMoreHistory()
{
    if (!m_historyPaging.canRequest() || m_conversationId.isEmpty())
        return;
    NimService *service = m_service;
    const QList<MessageInfo> cached = service->messageCache.value(m_conversationId);
    if (cached.isEmpty())
        return;
    m_historyPaging.requestSent();
    service->fetchMoreHistoryMessagesFromSDK(
        m_conversationId, oldestTime(cached), kOlderPageCount,
        isTeamConversation(m_conversationId, service->getConversationList()));
}

void ChatPage::onMoreHistoryMessagesLoaded(const QString &conversationId, int count, bool hasMore)
{
    if (!m_historyPaging.olderPageArrived(conversationId, hasMore) || count <= 0)
        return;
    const QList<MessageInfo> page = m_service->olderPages.value(conversationId);
    if (page.isEmpty())
        return;
    m_transcript->beginPrependHistory();
    for (const MessageInfo &m : page)
        displayHistoryMessage(m, QString(), QString(), QString());
    m_transcript->endPrependHistory();
}
