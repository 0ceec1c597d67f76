/*
 * Both fetches turn stored rows or SDK messages into MessageInfo pages and pass them through
 * mergeHistoryIntoCache, which updates messageCache and queues the rows for the store. Sender
 * information is requested next, and a loaded signal goes out last, so its receivers find the
 * cache filled. The newest page is shown from the store and then queried from the SDK as well; an
 * older page goes to the SDK only when the store has none. getLocalMessages and cachedMessage read
 * what is already held and ask the SDK nothing.
 */
#include "core/NimService.h"

#include "core/GuiThread.h"
#include "im/ConversationPreview.h"
#include "im/MessageConvert.h"
#include "im/MessageStore.h"
#include "platform/nim/MsgLog.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>

#include <algorithm>

// History pages of a conversation: the local store first, then the IM SDK's message log.

namespace {

// Applied by mergeHistoryIntoCache after sorting: a list of 1520 loses its 20 oldest messages.
constexpr int kCachePerConversation = 1500;

// The id breaks ties between equal times, so repeated merges, which use the unstable std::sort,
// give the same order each time.
bool byTimeThenId(const MessageInfo &a, const MessageInfo &b)
{
    if (a.time != b.time)
        return a.time < b.time;
    return a.msgId < b.msgId;
}

bool byTime(const MessageInfo &a, const MessageInfo &b)
{
    return a.time < b.time;
}

// A history answer: its messages reach the GUI thread.
nim::MsgLog::QueryMsgCallback
historyAnswer(NimService *service,
              std::function<void(NimService *, const std::list<nim::IMMessage> &)> step)
{
    auto hop = guiCallback<std::list<nim::IMMessage>>(service, std::move(step));
    // Only the message list is passed on, not the result code, so an answer without messages still
    // runs the step and its signal.
    return [hop](int, const std::string &, int, const nim::QueryMsglogResult &result) {
        hop(result.msglogs_);
    };
}

} // namespace

// A default-built MessageInfo stands for not found. The search runs from the back, where
// mergeHistoryIntoCache puts the newest messages.
MessageInfo NimService::cachedMessage(const QString &conversationId, const QString &msgId) const
{
    // Messages without an id can be cached, and an empty msgId would match one of them.
    if (msgId.isEmpty())
        return MessageInfo();
    const auto cached = messageCache.constFind(conversationId);
    if (cached == messageCache.constEnd())
        return MessageInfo();
    for (auto it = cached->crbegin(); it != cached->crend(); ++it) {
        if (it->msgId == msgId)
            return *it;
    }
    return MessageInfo();
}

// Gives at most count messages, the newest ones, oldest first. With count 20, 15 cached and 20
// stored messages of which 12 are the same make 23, and the 3 oldest are dropped.
QList<MessageInfo> NimService::getLocalMessages(const QString &conversationId, int count)
{
    if (conversationId.isEmpty() || count <= 0)
        return {};
    // One copy per message key: the cache's wins, then the recent list's, then the store's. A
    // message without an id comes back from the store with its key as id, so it meets its
    // cached copy here.
    QSet<QString> taken;
    QList<MessageInfo> all;
    const auto take = [&taken, &all](const MessageInfo &m) {
        const QString key = MessageStore::messageKey(m);
        if (taken.contains(key))
            return;
        taken.insert(key);
        all.append(m);
    };
    // The order of the three sources decides which copy wins, since take ignores a key it has
    // already seen.
    for (const MessageInfo &m : messageCache.value(conversationId))
        take(m);
    for (const MessageInfo &m : recentMessages) {
        if (m.sessionId == conversationId)
            take(m);
    }
    MessageStore *store = messageStore();
    if (store && store->isOpen()) {
        for (const MessageInfo &m : store->loadPage(conversationId, -1, count))
            take(m);
    }
    std::stable_sort(all.begin(), all.end(), byTimeThenId);
    if (all.size() > count)
        all.erase(all.begin(), all.end() - count);
    return all;
}

// The session is the conversation that was queried, because in a one-to-one chat the sender and
// receiver swap with the direction of each message.
MessageInfo NimService::historyMessageInfo(const nim::IMMessage &message,
                                           const QString &conversationId) const
{
    MessageInfo info;
    info.msgId = QString::fromStdString(message.client_msg_id);
    info.sessionId = conversationId;
    info.senderId = QString::fromStdString(message.from_id);
    info.receiverId = QString::fromStdString(message.to_accid);
    info.isSelf = message.from_id == currentUser.accid.toStdString();
    info.time = QDateTime::fromMSecsSinceEpoch(message.time);
    info.status = msgstatus::kReceived;
    fillMessageInfoFromSDK(message, info);
    return info;
}

// Puts each message into its own session's list, replacing the copy with the same key or appending
// it. An empty page changes nothing.
void NimService::mergeHistoryIntoCache(const QList<MessageInfo> &messages)
{
    if (messages.isEmpty())
        return;
    QList<MessageInfo> merged;
    QSet<QString> touched;
    for (MessageInfo m : messages) {
        QList<MessageInfo> &list = messageCache[m.sessionId];
        const QString key = MessageStore::messageKey(m);
        auto same = std::find_if(list.begin(), list.end(), [&key](const MessageInfo &cached) {
            return MessageStore::messageKey(cached) == key;
        });
        // A message already recalled here stays a recall notice: the history copy reaches neither
        // the cache nor the store.
        if (same != list.end() && isRecallNotice(*same))
            continue;
        if (same != list.end()) {
            // Must run before the cached copy is overwritten, as it reads that copy; the adjusted
            // message then goes to both cache and store.
            MessageStore::keepSendStatus(m, *same);
            *same = m;
        } else {
            list.append(m);
        }
        merged.append(m);
        touched.insert(m.sessionId);
    }
    // The whole merged page is queued before the trimming below, so messages cut from the cache
    // still reach the store.
    if (MessageStore *store = messageStore())
        store->enqueueAll(merged);
    // The rows' previews and mention marks come from the cached messages.
    if (!touched.isEmpty())
        conversationRowsInStep = false;
    for (const QString &sessionId : touched) {
        QList<MessageInfo> &list = messageCache[sessionId];
        // The trimming erases from the front, which drops the oldest messages only once the list
        // is sorted.
        std::sort(list.begin(), list.end(), byTimeThenId);
        if (list.size() > kCachePerConversation)
            list.erase(list.begin(), list.begin() + (list.size() - kCachePerConversation));
    }
}

// historyMessagesLoaded can come twice for one call: at once for a stored page, and again when the
// SDK answers, even with an empty list.
void NimService::fetchHistoryMessagesFromSDK(const QString &conversationId, int limit, bool isTeam)
{
    if (!sdkLoggedIn) {
        qDebug() << "[NimService] SDK未登录，无法获取历史消息";
        return;
    }
    qDebug().noquote() << "[NimService] 从SDK获取历史消息, conv:" << conversationId
                       << " limit:" << limit << " isTeam:" << (isTeam ? "true" : "false");
    MessageStore *store = messageStore();
    if (store && store->isOpen()) {
        const QList<MessageInfo> page = store->loadPage(conversationId, -1, limit);
        if (!page.isEmpty()) {
            mergeHistoryIntoCache(page);
            fetchSenderInfoForConversation(conversationId);
            qDebug() << "[NimService] 历史消息本地库直接出页, 条数:" << page.size();
            emit historyMessagesLoaded(conversationId);
        }
    }
    auto step = [conversationId](NimService *self, const std::list<nim::IMMessage> &answer) {
        qDebug().noquote() << "[NimService] SDK历史消息回调, conv:" << conversationId
                           << "msgCount:" << answer.size();
        QList<MessageInfo> page;
        for (const nim::IMMessage &m : answer)
            page.append(self->historyMessageInfo(m, conversationId));
        self->mergeHistoryIntoCache(page);
        self->fetchSenderInfoForConversation(conversationId);
        emit self->historyMessagesLoaded(conversationId);
    };
    // The current time as the end of the range makes this the newest page.
    nim::MsgLog::QueryMsgAsync(conversationId.toStdString(),
                               isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P, limit,
                               QDateTime::currentMSecsSinceEpoch(), historyAnswer(this, step));
}

void NimService::fetchMoreHistoryMessagesFromSDK(const QString &conversationId, qint64 beforeTime,
                                                 int limit, bool isTeam)
{
    if (!sdkLoggedIn) {
        qDebug() << "[NimService] SDK未登录，无法加载更多历史消息";
        return;
    }
    qDebug().noquote() << "[NimService] 顶部翻页拉取更早消息, conv:" << conversationId
                       << " before:" << beforeTime << " limit:" << limit;
    MessageStore *store = messageStore();
    if (store && store->isOpen()) {
        const QList<MessageInfo> page = store->loadPage(conversationId, beforeTime, limit);
        if (!page.isEmpty()) {
            mergeHistoryIntoCache(page);
            // Set before the signal, so its receivers can read the page. With 1500 newer messages
            // cached, the merge trims these older ones at once, and olderPages still holds them.
            olderPages.insert(conversationId, page);
            fetchSenderInfoForConversation(conversationId);
            // With a limit of 20, a page of 20 rows reports true and a page of 12 reports false.
            emit moreHistoryMessagesLoaded(conversationId, int(page.size()), page.size() >= limit);
            return;
        }
    }
    auto step = [conversationId, limit](NimService *self, const std::list<nim::IMMessage> &answer) {
        QList<MessageInfo> page;
        for (const nim::IMMessage &m : answer)
            page.append(self->historyMessageInfo(m, conversationId));
        // Puts the page oldest first, whatever order the SDK answered in, before olderPages keeps
        // it.
        std::sort(page.begin(), page.end(), byTime);
        self->olderPages.insert(conversationId, page);
        self->mergeHistoryIntoCache(page);
        self->fetchSenderInfoForConversation(conversationId);
        emit self->moreHistoryMessagesLoaded(conversationId, int(page.size()),
                                             page.size() >= limit);
    };
    nim::MsgLog::QueryMsgAsync(conversationId.toStdString(),
                               isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P, limit,
                               beforeTime, historyAnswer(this, step));
}
