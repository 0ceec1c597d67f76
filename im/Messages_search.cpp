/*
 * Sets up the message search and passes keywords on to it. MessageSearch reaches the store, the
 * held messages and the SDK's log only through the callbacks made here, and learns through them
 * which teams are ordinary and where a conversation was cleared. A started search returns a number
 * and answers through searchAnswered, while searchMessages returns its hits directly. Log hits
 * become records on the SDK's thread and only then cross to the GUI thread.
 */
#include "im/Messages.h"

#include "core/GuiThread.h"
#include "core/LogCategories.h"
#include "core/SearchText.h"
#include "im/MessageConvert.h"
#include "im/MessageRepository.h"
#include "im/MessageSearch.h"
#include "im/MessageStore.h"
#include "platform/nim/MsgLog.h"

#include <QDateTime>

// Keyword search over the local store (or memory) and the IM SDK's local message log
// (MessageSearch). The GUI thread never waits for the log: its answer hops back.

namespace {

// Runs on the SDK's thread. A hit is found by what it shows, as the store's are.
QList<MessageInfo> sdkHits(int code, const std::string &talkId,
                           const nim::QueryMsglogResult &result, const QString &folded,
                           const std::string &ownAccid)
{
    const QString talk = QString::fromStdString(talkId);
    // Taken here because the logging runs later on the GUI thread, when the result may be gone.
    const std::size_t count = result.msglogs_.size();
    runOnGuiThread([code, talk, count] {
        qCDebug(lcMessages).noquote() << "[searchMessages] SDK搜索回调: res_code=" << code
                                      << "talk_id=" << talk << "msg_count=" << count;
    });
    QList<MessageInfo> hits;
    if (code != nim::kResSuccess)
        return hits;
    for (const nim::IMMessage &m : result.msglogs_) {
        MessageInfo info;
        info.msgId = QString::fromStdString(m.client_msg_id);
        info.isSelf = m.from_id == ownAccid;
        info.senderId = QString::fromStdString(m.from_id);
        const bool team = m.to_type == nim::kSessionTypeTeam;
        // The same rule as for received messages, so a hit lands in the conversation its message
        // is shown in; the id the log answered for steps in when this gives nothing.
        info.sessionId = QString::fromStdString(team || info.isSelf ? m.to_accid : m.from_id);
        info.receiverId = QString::fromStdString(m.to_accid);
        if (info.sessionId.isEmpty())
            info.sessionId = talk;
        info.time = QDateTime::fromMSecsSinceEpoch(m.time);
        fillMessageInfoFromSDK(m, info);
        // The SDK may match text the chat does not show, so its hits are tested again on the
        // filled record.
        if (searchtext::matches(info, folded))
            hits.append(info);
    }
    return hits;
}

} // namespace

MessageSearch *Messages::makeSearch()
{
    MessageSearchSeams seams;
    // False means no search was started and found will not be called, so the caller has to look
    // elsewhere.
    seams.searchStore = [this](const QString &keyword, int limit, QObject *context,
                               MessageSearchSeams::Hits found) {
        MessageStore *store = m_seams.messageStore();
        if (!store || !store->isOpen())
            return false;
        store->startSearch(keyword, limit, context, std::move(found));
        return true;
    };
    // The limit reaches only the open store; matches from the held messages are asked for without
    // one.
    seams.searchHere = [this](const QString &keyword, int limit) {
        MessageStore *store = m_seams.messageStore();
        return store && store->isOpen() ? store->search(keyword, limit)
                                        : m_repository->matching(searchtext::folded(keyword));
    };
    seams.searchLog = [this](const QString &keyword, int limit, MessageSearchSeams::Hits found) {
        nim::QueryMsgByKeywordParam param;
        param.search_content_ = keyword.toStdString();
        param.limit_count_ = limit;
        // Wrapped before the query leaves, so the hits found on the SDK's thread are handed to
        // found on the GUI thread.
        auto answer = guiCallback<QList<MessageInfo>>(
            this, [found](Messages *, const QList<MessageInfo> &hits) { found(hits); });
        // The folded keyword and the own account are worked out now and captured by value, so the
        // SDK's thread does not read the service for them.
        nim::MsgLog::QueryMsgByKeywordAsync(
            param, [answer, folded = searchtext::folded(keyword), ownAccid = accid().toStdString()](
                       int code, const std::string &id, int, const nim::QueryMsglogResult &result) {
                answer(sdkHits(code, id, result, folded, ownAccid));
            });
    };
    seams.ordinaryTeam = [this](const QString &teamId) {
        return m_seams.teamKind(teamId) == TeamKind::Ordinary;
    };
    seams.clearedUpTo = [this](const QString &conversationId) {
        return clearedUpTo(conversationId);
    };
    // The service is its parent, so the callbacks that capture this do not outlive it through the
    // search.
    auto *search = new MessageSearch(seams, this);
    connect(search, &MessageSearch::answered, this, &Messages::searchAnswered);
    return search;
}

quint64 Messages::startSearch(const QString &keyword)
{
    return m_search->start(keyword);
}

QList<MessageInfo> Messages::searchMessages(const QString &keyword)
{
    return m_search->searchHere(keyword);
}
