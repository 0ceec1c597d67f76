#include "mainwindow/ChatPage.h"

#include "chatview/BubbleSpec.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/MessageKind.h"
#include "core/SliceRest.h"
#include "core/TurnBudget.h"
#include "im/Contacts.h"
#include "im/MessageRepository.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "mainwindow/OpenChat.h"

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
        m_chat->noteSkipped(msg.time.toMSecsSinceEpoch());
        return;
    }
    m_transcript->append(rowSpec);
    if (rowSpec.kind == BubbleSpec::Kind::Checkin)
        recordCheckin(m_chat->id(), msg.content, msg.senderId, sender.name, msg.time);
}

void ChatPage::recordCheckin(const QString &conversationId, const QString &content,
                             const QString &senderId, const QString &senderName,
                             const QDateTime &time)
{
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    const QString date = doc.object().value(QLatin1String("date")).toString();
    if (!doc.isObject() || date.isEmpty())
        return;
    m_chat->checkinRecords[conversationId + QLatin1Char('|') + date].append(
        QVariantMap{{QStringLiteral("accid"), senderId},
                    {QStringLiteral("name"), senderName},
                    {QStringLiteral("time"), time.toString(QStringLiteral("HH:mm"))}});
}

void ChatPage::onHistoryMessagesLoaded(const QString &conversationId)
{
    OpenChat &chat = *m_chat;
    if (conversationId != chat.id())
        return;
    QList<MessageInfo> page = m_services.repository->held(conversationId);
    if (page.isEmpty())
        page = m_services.messages->getLocalMessages(conversationId, kFirstPageCount);
    if (!page.isEmpty() && page.size() <= m_transcript->shownItemCount()) {
        refreshChatSenderInfo();
        chat.paging.firstPageArrived(conversationId, int(page.size()));
        return;
    }
    m_transcript->clearMessages();
    chat.oldestSkippedTime = 0;
    sortByTime(page);
    m_transcript->setBulkLoading(true);
    const QString folder = pictureFolder();
    for (const MessageInfo &m : page)
        displayHistoryMessage(m, senderFor(m), folder);
    m_transcript->setBulkLoading(false);
    if (chat.isTeam())
        refreshPendingSenderNames(conversationId);
    chat.paging.firstPageArrived(conversationId, int(page.size()));
}

void ChatPage::refreshPendingSenderNames(const QString &conversationId)
{
    const ChatServices &services = m_services;
    const auto &pending = m_chat->pendingSenderNames;
    for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
        if (it.value() != conversationId)
            continue;
        const auto &[sender, msgId] = it.key();
        const QString name =
            pageSenderName(sender, services.teams->getTeamMemberNick(conversationId, sender),
                           services.contacts->getDisplayName(sender));
        if (!name.isEmpty())
            m_transcript->updateSenderName(sender, msgId, name);
    }
}

void ChatPage::loadMoreHistory()
{
    // The page before is still going in: its rows set the anchor of the next.
    OpenChat &chat = *m_chat;
    if (m_olderRowsRest->isActive() || !chat.paging.canRequest() || !chat.isOpen())
        return;
    // The anchor is what the transcript holds, not the service's cache: the cache keeps only the
    // newest messages, so older pages fall out of it as they come.
    const QDateTime shown = m_transcript->oldestMessageTime();
    qint64 anchor = shown.isValid() ? shown.toMSecsSinceEpoch() : 0;
    if (chat.oldestSkippedTime > 0 && (anchor <= 0 || chat.oldestSkippedTime < anchor))
        anchor = chat.oldestSkippedTime;
    if (anchor <= 0)
        return;
    chat.paging.requestSent(anchor);
    m_services.messages->fetchMoreHistoryMessagesFromSDK(chat.id(), anchor, kOlderPageCount,
                                                         chat.isTeam());
}

void ChatPage::onOlderPageLoaded(const QString &conversationId, const QList<MessageInfo> &page,
                                 bool hasMore)
{
    OpenChat &chat = *m_chat;
    if (!chat.paging.olderPageArrived(conversationId, hasMore) || page.isEmpty())
        return;
    chat.olderRows.clear();
    for (const MessageInfo &m : page) {
        if (chat.paging.isOlderThanAnchor(m.time.toMSecsSinceEpoch()))
            chat.olderRows.append(m);
    }
    chat.olderRowsBegun = false;
    drawOlderRows();
}

void ChatPage::drawOlderRows()
{
    // Within the frame's budget, as live messages are: the window paints between slices of a page
    // and each slice goes in below the one before it, the view keeping its place.
    const TurnSlice slice;
    QList<MessageInfo> &rows = m_chat->olderRows;
    if (!m_chat->olderRowsBegun) {
        m_transcript->beginPrependHistory();
        m_chat->olderRowsBegun = true;
    } else if (!m_transcript->continuePrependHistory()) {
        // The chat was cleared meanwhile.
        rows.clear();
        return;
    }
    const QString folder = pictureFolder();
    while (!rows.isEmpty()) {
        const MessageInfo m = rows.takeFirst();
        displayHistoryMessage(m, senderFor(m), folder);
        if (!slice.timeLeft())
            break;
    }
    m_transcript->endPrependHistory();
    if (!rows.isEmpty())
        m_olderRowsRest->start();
}
