#include "mainwindow/ChatPage.h"

#include "chatview/BubbleSpec.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/MessageKind.h"
#include "core/TurnBudget.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "im/MessageRepository.h"
#include "im/Messages.h"
#include "im/Teams.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

using namespace openrules;

// Stored messages drawn by kind, the first history page and older pages on reaching the top.

namespace {

constexpr int kFirstPageCount = 50;
constexpr int kOlderPageCount = 20;

} // namespace

void ChatPage::displayHistoryMessage(const MessageInfo &msg, const BubbleSender &sender,
                                     const QString &folder)
{
    const BubbleSpec rowSpec = bubbleFor(msg, sender, folder);
    if (rowSpec.kind == BubbleSpec::Kind::Skip) {
        qDebug().noquote() << "[displayHistoryMessage] 跳过图片占位符文本:" << msg.content
                           << "type:" << messagekind::name(msg.kind);
        const qint64 time = msg.time.toMSecsSinceEpoch();
        if (m_oldestSkippedTime <= 0 || time < m_oldestSkippedTime)
            m_oldestSkippedTime = time;
        return;
    }
    m_transcript->append(rowSpec);
    if (rowSpec.kind == BubbleSpec::Kind::Checkin)
        recordCheckin(m_conversationId, msg.content, msg.senderId, sender.name, msg.time);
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
    QList<MessageInfo> page = m_services.repository->held(conversationId);
    if (page.isEmpty())
        page = m_services.messages->getLocalMessages(conversationId, kFirstPageCount);
    if (!page.isEmpty() && page.size() <= m_transcript->shownItemCount()) {
        refreshChatSenderInfo();
        m_historyPaging.firstPageArrived(conversationId, int(page.size()));
        return;
    }
    m_transcript->clearMessages();
    m_oldestSkippedTime = 0;
    sortByTime(page);
    m_transcript->setBulkLoading(true);
    const QString folder = pictureFolder();
    for (const MessageInfo &m : page)
        displayHistoryMessage(m, senderFor(m), folder);
    m_transcript->setBulkLoading(false);
    if (m_team)
        refreshPendingSenderNames(conversationId);
    m_historyPaging.firstPageArrived(conversationId, int(page.size()));
}

void ChatPage::refreshPendingSenderNames(const QString &conversationId)
{
    const ChatServices &services = m_services;
    for (auto it = m_pendingSenderNames.cbegin(); it != m_pendingSenderNames.cend(); ++it) {
        if (it.value().first != conversationId)
            continue;
        const QString &sender = it.value().second;
        const QString name =
            pageSenderName(sender, services.teams->getTeamMemberNick(conversationId, sender),
                           services.contacts->getDisplayName(sender));
        if (!name.isEmpty())
            m_transcript->updateSenderName(it.key(), name);
    }
}

void ChatPage::loadMoreHistory()
{
    // The page before is still going in: its rows set the anchor of the next.
    if (m_olderRowsRest->isActive() || !m_historyPaging.canRequest() || m_conversationId.isEmpty())
        return;
    // The anchor is what the transcript holds, not the service's cache: the cache keeps only the
    // newest messages, so older pages fall out of it as they come.
    const QDateTime shown = m_transcript->oldestMessageTime();
    qint64 anchor = shown.isValid() ? shown.toMSecsSinceEpoch() : 0;
    if (m_oldestSkippedTime > 0 && (anchor <= 0 || m_oldestSkippedTime < anchor))
        anchor = m_oldestSkippedTime;
    if (anchor <= 0)
        return;
    const ChatServices &services = m_services;
    m_historyPaging.requestSent(anchor);
    services.messages->fetchMoreHistoryMessagesFromSDK(
        m_conversationId, anchor, kOlderPageCount,
        isTeamConversation(m_conversationId, services.conversations->getConversationList()));
}

void ChatPage::onOlderPageLoaded(const QString &conversationId, const QList<MessageInfo> &page,
                                 bool hasMore)
{
    if (!m_historyPaging.olderPageArrived(conversationId, hasMore) || page.isEmpty())
        return;
    m_olderRows.clear();
    for (const MessageInfo &m : page) {
        if (m_historyPaging.isOlderThanAnchor(m.time.toMSecsSinceEpoch()))
            m_olderRows.append(m);
    }
    m_olderRowsBegun = false;
    drawOlderRows();
}

void ChatPage::drawOlderRows()
{
    // Within the turn's budget, as live messages are: the window paints between slices of a page
    // and each slice goes in below the one before it, the view keeping its place.
    const TurnSlice slice;
    if (!m_olderRowsBegun) {
        m_transcript->beginPrependHistory();
        m_olderRowsBegun = true;
    } else if (!m_transcript->continuePrependHistory()) {
        // The chat was cleared or opened afresh meanwhile.
        m_olderRows.clear();
        return;
    }
    const QString folder = pictureFolder();
    while (!m_olderRows.isEmpty()) {
        const MessageInfo m = m_olderRows.takeFirst();
        displayHistoryMessage(m, senderFor(m), folder);
        if (!slice.timeLeft())
            break;
    }
    m_transcript->endPrependHistory();
    if (!m_olderRows.isEmpty())
        m_olderRowsRest->start();
}
