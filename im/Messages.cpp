/*
 * Serves pages of a conversation's messages, to callers directly from the held records and the
 * store, or through notices when the SDK's log is asked too. Log answers take one path: they hop
 * to the GUI thread, become records, lose what the user cleared, and are merged into the
 * repository before listeners are told. The clear mark is kept per account and is applied here to
 * log answers, not to pages read from the store. The two fetches differ in when they stop: the
 * latest page is asked of the log even after the store gave one, an older page only when the store
 * gave none.
 */
#include "im/Messages.h"

#include "core/GuiThread.h"
#include "core/LogCategories.h"
#include "core/Session.h"
#include "im/ChatLog.h"
#include "im/MessageConvert.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "platform/nim/MsgLog.h"

#include <QDateTime>

#include <algorithm>

// History pages of a conversation: the local store first, then the IM SDK's message log.

namespace {

bool byTime(const MessageInfo &a, const MessageInfo &b)
{
    return a.time < b.time;
}

// A history answer: its messages reach the GUI thread.
nim::MsgLog::QueryMsgCallback
historyAnswer(Messages *service,
              std::function<void(Messages *, const std::list<nim::IMMessage> &)> step)
{
    // The step is handed the service as an argument, so it need not capture a pointer that could
    // outlive the object. Only the message list of the result is passed on.
    auto hop = guiCallback<std::list<nim::IMMessage>>(service, std::move(step));
    return [hop](int, const std::string &, int, const nim::QueryMsglogResult &result) {
        hop(result.msglogs_);
    };
}

} // namespace

// The three make calls run on a partly built object. Members are initialised in the order the
// class declares them, so the seams, clear marks and repository pointer must stay declared above
// these three.
Messages::Messages(BackendClient *backend, Session *session, MessageRepository *repository,
                   const MessagesSeams &seams, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_session(session)
    , m_repository(repository)
    , m_seams(seams)
    , m_search(makeSearch())
    , m_arrivals(makeArrivals())
    , m_ownSends(makeOwnSends())
{}

// Read from the session at each use, so clear marks and the own-message test follow whoever is
// signed in now.
QString Messages::accid() const
{
    return m_session->user().accid;
}

MessageInfo Messages::cachedMessage(const QString &conversationId, const QString &msgId) const
{
    return m_repository->find(conversationId, msgId);
}

QList<MessageInfo> Messages::getLocalMessages(const QString &conversationId, int count)
{
    if (conversationId.isEmpty() || count <= 0)
        return {};
    // One copy per message key: the held one wins over the store's.
    QList<MessageInfo> stored;
    MessageStore *store = m_seams.messageStore();
    // Without an open store the list stays empty and the page comes from the held records alone.
    if (store && store->isOpen())
        stored = store->loadPage(conversationId, -1, count);
    return m_repository->page(conversationId, count, stored);
}

void Messages::startLoadLocalMessages(const QString &conversationId, int count, QObject *context,
                                      std::function<void(const QList<MessageInfo> &)> answer)
{
    MessageStore *store = m_seams.messageStore();
    if (conversationId.isEmpty() || count <= 0 || !store || !store->isOpen()) {
        // The answer runs inside this call here, so a caller must be ready for it before calling.
        // An empty id or a count of zero or less gives an empty list.
        answer(getLocalMessages(conversationId, count));
        return;
    }
    // The held records are taken when the rows come: they may have changed meanwhile.
    const QPointer<Messages> self(this);
    store->startLoadPage(conversationId, count, context,
                         [self, conversationId, count,
                          answer = std::move(answer)](const QList<MessageInfo> &stored) {
                             // The context may outlive this service; its answer then still runs,
                             // with an empty list, instead of reaching a dead repository.
                             answer(self ? self->m_repository->page(conversationId, count, stored)
                                         : QList<MessageInfo>());
                         });
}

MessageInfo Messages::historyMessageInfo(const nim::IMMessage &message,
                                         const QString &conversationId) const
{
    MessageInfo info;
    info.msgId = QString::fromStdString(message.client_msg_id);
    info.sessionId = conversationId;
    info.senderId = QString::fromStdString(message.from_id);
    info.receiverId = QString::fromStdString(message.to_accid);
    info.isSelf = message.from_id == accid().toStdString();
    info.time = QDateTime::fromMSecsSinceEpoch(message.time);
    // The status depends on whether the message is the user's own, so isSelf has to be set before
    // this.
    info.status = statusFromServer(message, info.isSelf);
    fillMessageInfoFromSDK(message, info);
    return info;
}

// The mark is the latest of three times: the caller's, the held records' and the stored last
// message's. With 10:00 given, 10:05 held and 10:03 stored, it becomes 10:05. Call this while the
// records are still held, or their times cannot count.
void Messages::markCleared(const QString &conversationId, const QDateTime &lastKnown)
{
    QDateTime upTo = lastKnown;
    for (const MessageInfo &m : m_repository->byConversation().value(conversationId)) {
        // An invalid time gives way to the first real one, so a caller that knows no last message
        // may pass an empty date.
        if (!upTo.isValid() || m.time > upTo)
            upTo = m.time;
    }
    const auto stored = m_repository->storedLast().constFind(conversationId);
    if (stored != m_repository->storedLast().constEnd() && (!upTo.isValid() || stored->time > upTo))
        upTo = stored->time;
    m_clearMarks.mark(accid(), conversationId, upTo);
    if (ChatLog *log = logOf(conversationId))
        log->clear();
}

QDateTime Messages::clearedUpTo(const QString &conversationId)
{
    return m_clearMarks.upTo(accid(), conversationId);
}

QList<MessageInfo> Messages::notCleared(const QString &conversationId,
                                        const std::list<nim::IMMessage> &answer)
{
    const QDateTime cleared = clearedUpTo(conversationId);
    QList<MessageInfo> page;
    for (const nim::IMMessage &m : answer) {
        MessageInfo info = historyMessageInfo(m, conversationId);
        // The comparison is strict because the mark is the time of a cleared message itself: one
        // at exactly 10:05 stays out, one a millisecond later is kept. An invalid mark leaves out
        // nothing.
        if (!cleared.isValid() || info.time > cleared)
            page.append(std::move(info));
    }
    return page;
}

void Messages::mergeHistoryIntoCache(const QList<MessageInfo> &messages)
{
    if (messages.isEmpty())
        return;
    // What the merge returns, not the page passed in, goes to the store and decides whether the
    // rows are told.
    const QList<MessageInfo> merged = m_repository->mergeHistory(messages);
    if (MessageStore *store = m_seams.messageStore())
        store->enqueueAll(merged);
    // The rows' previews and mention marks come from the held messages.
    if (!merged.isEmpty())
        m_seams.rowsOutOfStep();
}

// Listeners may be told twice for one call: at once for a store page, then again when the log
// answers, even if that answer is empty. Signed out, nothing is read and no notice comes.
void Messages::fetchHistoryMessagesFromSDK(const QString &conversationId, int limit, bool isTeam)
{
    if (!m_seams.sdkLoggedIn()) {
        qCDebug(lcMessages) << "[NimService] SDK未登录，无法获取历史消息";
        return;
    }
    qCDebug(lcMessages).noquote() << "[NimService] 从SDK获取历史消息, conv:" << conversationId
                                  << " limit:" << limit
                                  << " isTeam:" << (isTeam ? "true" : "false");
    MessageStore *store = m_seams.messageStore();
    if (store && store->isOpen()) {
        const QList<MessageInfo> page = store->loadPage(conversationId, -1, limit);
        if (!page.isEmpty()) {
            mergeHistoryIntoCache(page);
            m_seams.fetchSenderCards(conversationId);
            qCDebug(lcMessages) << "[NimService] 历史消息本地库直接出页, 条数:" << page.size();
            tellHistoryLoaded(conversationId);
        }
    }
    auto step = [conversationId](Messages *self, const std::list<nim::IMMessage> &answer) {
        qCDebug(lcMessages).noquote() << "[NimService] SDK历史消息回调, conv:" << conversationId
                                      << "msgCount:" << answer.size();
        const QList<MessageInfo> page = self->notCleared(conversationId, answer);
        self->mergeHistoryIntoCache(page);
        self->m_seams.fetchSenderCards(conversationId);
        self->tellHistoryLoaded(conversationId);
    };
    // Asking from the present moment gives the log's latest page.
    nim::MsgLog::QueryMsgAsync(conversationId.toStdString(),
                               isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P, limit,
                               QDateTime::currentMSecsSinceEpoch(), historyAnswer(this, step));
}

void Messages::fetchMoreHistoryMessagesFromSDK(const QString &conversationId, qint64 beforeTime,
                                               int limit, bool isTeam)
{
    if (!m_seams.sdkLoggedIn()) {
        qCDebug(lcMessages) << "[NimService] SDK未登录，无法加载更多历史消息";
        return;
    }
    qCDebug(lcMessages).noquote() << "[NimService] 顶部翻页拉取更早消息, conv:" << conversationId
                                  << " before:" << beforeTime << " limit:" << limit;
    MessageStore *store = m_seams.messageStore();
    if (store && store->isOpen()) {
        const QList<MessageInfo> page = store->loadPage(conversationId, beforeTime, limit);
        if (!page.isEmpty()) {
            // Read from the store: nothing of it to write again.
            if (!m_repository->mergeHistory(page).isEmpty())
                m_seams.rowsOutOfStep();
            m_repository->keepOlderPage(conversationId, page);
            m_seams.fetchSenderCards(conversationId);
            tellOlderPage(conversationId, page, page.size() >= limit);
            // A page found in the store is the whole answer, so one call gives one older page and
            // the log is not asked.
            return;
        }
    }
    auto step = [conversationId, limit](Messages *self, const std::list<nim::IMMessage> &answer) {
        QList<MessageInfo> page = self->notCleared(conversationId, answer);
        // Listeners are promised the oldest message first, so the page is sorted before it is kept
        // and told.
        std::sort(page.begin(), page.end(), byTime);
        self->m_repository->keepOlderPage(conversationId, page);
        self->mergeHistoryIntoCache(page);
        self->m_seams.fetchSenderCards(conversationId);
        // The count is taken after cleared messages are left out. With a limit of 20 and 6 of 20
        // cleared, 14 remain and no more is promised: anything older lies behind the clear mark
        // too.
        self->tellOlderPage(conversationId, page, page.size() >= limit);
    };
    nim::MsgLog::QueryMsgAsync(conversationId.toStdString(),
                               isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P, limit,
                               beforeTime, historyAnswer(this, step));
}
