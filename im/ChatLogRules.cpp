/*
 * Merges the page sources a chat opens from and tracks which older-page answers still count.
 * openAround builds on openMessages, which removes duplicates and sorts. HistoryPaging goes from
 * open() through requestSent() to one of the two arrival calls, and an arrival for another
 * conversation changes nothing.
 */
#include "im/ChatLogRules.h"

#include <QMap>
#include <QSet>

#include <algorithm>
#include <utility>

namespace logrules {

namespace {

// An id-less message is one per time, side and text.
QString idlessKey(const MessageInfo &m)
{
    return QString::number(m.time.toMSecsSinceEpoch()) +
           (m.isSelf ? QLatin1Char('1') : QLatin1Char('0')) + m.content;
}

} // namespace

QList<MessageInfo> openMessages(const QList<MessageInfo> &cached, const QList<MessageInfo> &local)
{
    // Ids are chosen by senders: one id may be two senders' messages, each kept.
    QMap<std::pair<QString, QString>, MessageInfo> withId;
    QSet<QString> idlessKeys;
    QList<MessageInfo> idless;
    const auto take = [&](const MessageInfo &m) {
        if (!m.msgId.isEmpty()) {
            const std::pair<QString, QString> key{m.senderId, m.msgId};
            // QMap::insert would overwrite, and the first copy has to win.
            if (!withId.contains(key))
                withId.insert(key, m);
            return;
        }
        const QString key = idlessKey(m);
        if (idlessKeys.contains(key))
            return;
        idlessKeys.insert(key);
        idless.append(m);
    };
    for (const MessageInfo &m : cached)
        take(m);
    for (const MessageInfo &m : local)
        take(m);
    // values() comes in key order, which the stable sort then keeps for messages of equal time.
    QList<MessageInfo> merged = withId.values();
    merged.append(idless);
    sortByTime(merged);
    return merged;
}

std::pair<QList<MessageInfo>, int> openAround(const QList<MessageInfo> &cached,
                                              const QList<MessageInfo> &local,
                                              const QList<MessageInfo> &taken)
{
    // With `taken` holding X, `cached` A and X, and `local` A and B, the merge gives A, B and X in
    // time order; X is filtered out and appended again, so the result is A, B, X with 2 above.
    QList<MessageInfo> first = taken;
    first.append(cached);
    // Merged with the taken ones first, so a copy of what is shown is never drawn twice.
    const QList<MessageInfo> merged = openMessages(first, local);
    QSet<std::pair<QString, QString>> withId;
    QSet<QString> idless;
    for (const MessageInfo &m : taken) {
        if (m.msgId.isEmpty())
            idless.insert(idlessKey(m));
        else
            withId.insert({m.senderId, m.msgId});
    }
    QList<MessageInfo> records;
    for (const MessageInfo &m : merged) {
        const bool shown = m.msgId.isEmpty() ? idless.contains(idlessKey(m))
                                             : withId.contains({m.senderId, m.msgId});
        if (!shown)
            records.append(m);
    }
    const int above = int(records.size());
    records.append(taken);
    return {records, above};
}

void sortByTime(QList<MessageInfo> &messages)
{
    std::stable_sort(messages.begin(), messages.end(),
                     [](const MessageInfo &a, const MessageInfo &b) { return a.time < b.time; });
}

void HistoryPaging::open(const QString &conversationId)
{
    m_conversation = conversationId;
    m_loading = false;
    m_hasMore = true;
    m_anchor = 0;
}

bool HistoryPaging::canRequest() const
{
    return !m_loading && m_hasMore && !m_conversation.isEmpty();
}

void HistoryPaging::requestSent(qint64 anchor)
{
    m_loading = true;
    m_anchor = anchor;
}

bool HistoryPaging::firstPageArrived(const QString &conversationId, int pageSize)
{
    if (conversationId != m_conversation)
        return false;
    // This also gives up an older-page request under way; its answer then fails the m_loading
    // test.
    m_loading = false;
    // 20 messages or more are taken to have history before them; 19 end the paging.
    m_hasMore = pageSize >= kFirstPageFull;
    return true;
}

bool HistoryPaging::olderPageArrived(const QString &conversationId, bool hasMore)
{
    if (conversationId != m_conversation || !m_loading)
        return false;
    // m_anchor stays, since the caller filters the page against it after this returns.
    m_loading = false;
    m_hasMore = hasMore;
    return true;
}

} // namespace logrules
