/*
 * Turns stored messages into bubbles in two flows. The first page is read from the service's
 * cache, or from local storage if the cache is empty, and the redraw is skipped when the view
 * already shows as many items; older pages are requested from the oldest cached message and put
 * above. Both flows draw through displayHistoryMessage and report their arrivals to historyPaging.
 */
#include "mainwindow/MainWindow.h"

#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>

using namespace openrules;

// Stored messages drawn by kind, the first history page and older pages on reaching the top.

namespace {

constexpr int kFirstPageCount = 50;
constexpr int kOlderPageCount = 20;

bool isTeamConversation(const QString &id)
{
    return openrules::isTeamConversation(id, NimService::instance()->getConversationList());
}

} // namespace

void MainWindow::displayHistoryMessage(const MessageInfo &msg, const QString &senderName,
                                       const QString &myAvatar, const QString &peerAvatar)
{
    const BubbleSpec spec = bubbleFor(msg, {senderName, msg.isSelf ? myAvatar : peerAvatar});
    if (spec.kind == BubbleSpec::Kind::Skip) {
        qDebug().noquote() << "[displayHistoryMessage] 跳过图片占位符文本:" << msg.content
                           << "type:" << msg.msgType;
        return;
    }
    messageView->append(spec);
    if (spec.kind == BubbleSpec::Kind::Checkin)
        recordCheckin(currentConversationId, msg.content, msg.senderId, senderName, msg.time);
}

void MainWindow::recordCheckin(const QString &conversationId, const QString &content,
                               const QString &senderId, const QString &senderName,
                               const QDateTime &time)
{
    // Text that isn't JSON gives a null document whose object is empty, so the date is read as an
    // empty string and the check below drops the message.
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    const QString date = doc.object().value(QLatin1String("date")).toString();
    if (!doc.isObject() || date.isEmpty())
        return;
    // The key joins conversation and day: id c1 with date D1 files the entry under c1|D1, so the
    // senders of that day land in one list.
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
    // With 50 messages on hand and 50 shown nothing is redrawn, only the sender details are
    // refreshed; with 51 the view is rebuilt. An empty page isn't caught here and goes on to clear
    // the view.
    if (!page.isEmpty() && page.size() <= messageView->shownItemCount()) {
        refreshChatSenderInfo();
        historyPaging.firstPageArrived(conversationId, int(page.size()));
        return;
    }
    messageView->clearMessages();
    // Sorts the local copy; value() returned it by value, so the service's cache keeps its order.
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
            // Remembers whose name the bubble bears, keyed by message id, so that
            // refreshPendingSenderNames can put in a better name without a redraw. Messages
            // lacking either id are left out, as they couldn't be matched.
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
        // An empty result leaves the name already on the bubble.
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
    // Recorded before the fetch, so that paging already knows of the request when an answer comes.
    historyPaging.requestSent();
    service->fetchMoreHistoryMessagesFromSDK(currentConversationId, oldestTime(cached),
                                             kOlderPageCount,
                                             isTeamConversation(currentConversationId));
}

void MainWindow::onMoreHistoryMessagesLoaded(const QString &conversationId, int count, bool hasMore)
{
    // The paging call must stay first: it has to see the reply and hasMore even when count is 0.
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
