#include "im/Messages.h"

#include "core/Deadline.h"
#include "core/GuiThread.h"
#include "core/SearchText.h"
#include "im/MessageConvert.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "platform/nim/MsgLog.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>
#include <QTimer>

#include <algorithm>

// Keyword search over the local store (or memory) and the IM SDK's local message log. The GUI
// thread never waits for the log: its answer hops back and completes the search.

namespace {

constexpr int kStoreSearchLimit = 200;
constexpr int kSdkSearchLimit = 100;
constexpr int kSdkSearchWaitMs = 3000;
int logWaitMs = kSdkSearchWaitMs;

// Runs on the SDK's thread. A hit is found by what it shows, as the store's are.
QList<MessageInfo> sdkHits(int code, const std::string &talkId,
                           const nim::QueryMsglogResult &result, const QString &folded,
                           const std::string &ownAccid)
{
    const QString talk = QString::fromStdString(talkId);
    const std::size_t count = result.msglogs_.size();
    runOnGuiThread([code, talk, count] {
        qDebug().noquote() << "[searchMessages] SDK搜索回调: res_code=" << code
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
        info.sessionId = QString::fromStdString(team || info.isSelf ? m.to_accid : m.from_id);
        info.receiverId = QString::fromStdString(m.to_accid);
        if (info.sessionId.isEmpty())
            info.sessionId = talk;
        info.time = QDateTime::fromMSecsSinceEpoch(m.time);
        fillMessageInfoFromSDK(m, info);
        if (searchtext::matches(info, folded))
            hits.append(info);
    }
    return hits;
}

// The local hits, then each log hit not already listed (the same sender's message in the same
// conversation), newest first.
QList<MessageInfo> merged(const QList<MessageInfo> &local, const QList<MessageInfo> &logHits)
{
    QList<MessageInfo> found = local;
    QSet<QString> keys;
    for (const MessageInfo &hit : local)
        keys.insert(MessageStore::rowKey(hit));
    for (const MessageInfo &hit : logHits) {
        const QString key = MessageStore::rowKey(hit);
        if (!keys.contains(key)) {
            keys.insert(key);
            found.append(hit);
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const MessageInfo &a, const MessageInfo &b) { return a.time > b.time; });
    return found;
}

} // namespace

quint64 Messages::startSearch(const QString &keyword)
{
    return beginSearch(keyword, false);
}

quint64 Messages::beginSearch(const QString &keyword, bool localAtOnce)
{
    const quint64 ticket = ++m_searchTicket;
    m_searchOpen = true;
    m_searchKeyword = keyword;
    m_searchLocal.clear();
    m_searchLogHits.clear();
    m_searchLocalIn = false;
    m_searchLogIn = false;
    if (!m_searchWait) {
        m_searchWait = new QTimer(this);
        m_searchWait->setSingleShot(true);
    }
    if (keyword.isEmpty()) {
        m_searchWait->stop();
        m_searchLocalIn = true;
        // Answered in a later turn, as every search is, so the caller holds the ticket first.
        QMetaObject::invokeMethod(
            this, [this, ticket] { finishSearch(ticket, {}); }, Qt::QueuedConnection);
        return ticket;
    }
    const QString folded = searchtext::folded(keyword);
    MessageStore *store = m_seams.messageStore();
    if (store && store->isOpen() && !localAtOnce) {
        store->startSearch(
            keyword, kStoreSearchLimit, this,
            [this, ticket](const QList<MessageInfo> &hits) { takeLocalHits(ticket, hits); });
    } else {
        m_searchLocal = store && store->isOpen() ? store->search(keyword, kStoreSearchLimit)
                                                 : m_repository->matching(folded);
        m_searchLocalIn = true;
    }

    nim::QueryMsgByKeywordParam param;
    param.search_content_ = keyword.toStdString();
    param.limit_count_ = kSdkSearchLimit;
    auto answer = guiCallback<quint64, QList<MessageInfo>>(
        this, [](Messages *self, quint64 asked, const QList<MessageInfo> &hits) {
            self->finishSearch(asked, hits);
        });
    nim::MsgLog::QueryMsgByKeywordAsync(
        param, [answer, ticket, folded, ownAccid = accid().toStdString()](
                   int code, const std::string &id, int, const nim::QueryMsglogResult &result) {
            answer(ticket, sdkHits(code, id, result, folded, ownAccid));
        });
    deadline::arm(m_searchWait, logWaitMs, [this] { finishSearch(m_searchTicket, {}); });
    return ticket;
}

void Messages::setLogWaitMs(int ms)
{
    logWaitMs = ms > 0 ? ms : kSdkSearchWaitMs;
}

QList<MessageInfo> Messages::searchMessages(const QString &keyword)
{
    beginSearch(keyword, true);
    return merged(m_searchLocal, {});
}

void Messages::takeLocalHits(quint64 ticket, const QList<MessageInfo> &hits)
{
    if (ticket != m_searchTicket || !m_searchOpen)
        return;
    m_searchLocal = hits;
    m_searchLocalIn = true;
    if (m_searchLogIn)
        answerSearch();
}

void Messages::finishSearch(quint64 ticket, const QList<MessageInfo> &logHits)
{
    // An answer of a search started anew since, or one the wait already gave up on, adds nothing.
    if (ticket != m_searchTicket || !m_searchOpen || m_searchLogIn)
        return;
    m_searchWait->stop();
    m_searchLogIn = true;
    // The log keeps a LAN room's messages too, under their senders' real names: they are the
    // room's, never a chat's hits. It keeps what the user cleared as well, which stays cleared.
    m_searchLogHits.clear();
    for (const MessageInfo &hit : logHits) {
        const bool teamHit = hit.sessionId == hit.receiverId && isDecimalDigits(hit.sessionId);
        if (teamHit && m_seams.teamKind(hit.sessionId) != TeamKind::Ordinary)
            continue;
        const QDateTime cleared = clearedUpTo(hit.sessionId);
        if (!cleared.isValid() || hit.time > cleared)
            m_searchLogHits.append(hit);
    }
    if (m_searchLocalIn)
        answerSearch();
}

void Messages::answerSearch()
{
    m_searchOpen = false;
    const QList<MessageInfo> found = merged(m_searchLocal, m_searchLogHits);
    m_searchLocal.clear();
    m_searchLogHits.clear();
    qDebug().noquote() << "[searchMessages] 搜索完成, 关键词:" << m_searchKeyword
                       << "结果数:" << found.size();
    emit searchAnswered(m_searchTicket, m_searchKeyword, found);
}
