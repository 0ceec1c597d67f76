#include "im/MessageSearch.h"

#include "core/Deadline.h"
#include "core/LogCategories.h"
#include "im/MessageConvert.h"
#include "im/MessageStore.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kStoreSearchLimit = 200;
constexpr int kLogSearchLimit = 100;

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

MessageSearch::MessageSearch(const MessageSearchSeams &seams, QObject *parent)
    : QObject(parent)
    , m_seams(seams)
    , m_logWait(new QTimer(this))
{
    m_logWait->setSingleShot(true);
}

quint64 MessageSearch::start(const QString &keyword)
{
    return begin(keyword, false);
}

QList<MessageInfo> MessageSearch::searchHere(const QString &keyword)
{
    begin(keyword, true);
    return merged(m_local, {});
}

quint64 MessageSearch::begin(const QString &keyword, bool localHere)
{
    const quint64 ticket = ++m_ticket;
    m_open = true;
    m_keyword = keyword;
    m_local.clear();
    m_logHits.clear();
    m_localIn = false;
    m_logIn = false;
    if (keyword.isEmpty()) {
        m_logWait->stop();
        m_localIn = true;
        // Answered in a later turn, as every search is, so the caller holds the ticket first.
        QMetaObject::invokeMethod(
            this, [this, ticket] { takeLogHits(ticket, {}); }, Qt::QueuedConnection);
        return ticket;
    }
    const bool onWriter =
        !localHere && m_seams.searchStore(keyword, kStoreSearchLimit, this,
                                          [this, ticket](const QList<MessageInfo> &hits) {
                                              takeLocalHits(ticket, hits);
                                          });
    if (!onWriter) {
        m_local = m_seams.searchHere(keyword, kStoreSearchLimit);
        m_localIn = true;
    }
    m_seams.searchLog(
        keyword, kLogSearchLimit,
        [self = QPointer<MessageSearch>(this), ticket](const QList<MessageInfo> &hits) {
            if (self)
                self->takeLogHits(ticket, hits);
        });
    deadline::arm(m_logWait, kLogWaitMs, [this] { takeLogHits(m_ticket, {}); });
    return ticket;
}

void MessageSearch::takeLocalHits(quint64 ticket, const QList<MessageInfo> &hits)
{
    if (ticket != m_ticket || !m_open)
        return;
    m_local = hits;
    m_localIn = true;
    if (m_logIn)
        answer();
}

void MessageSearch::takeLogHits(quint64 ticket, const QList<MessageInfo> &hits)
{
    // An answer of a search started anew since, or one the wait already gave up on, adds nothing.
    if (ticket != m_ticket || !m_open || m_logIn)
        return;
    m_logWait->stop();
    m_logIn = true;
    // The log keeps a LAN room's messages too, under their senders' real names: they are the
    // room's, never a chat's hits. It keeps what the user cleared as well, which stays cleared.
    m_logHits.clear();
    for (const MessageInfo &hit : hits) {
        const bool teamHit = hit.sessionId == hit.receiverId && isDecimalDigits(hit.sessionId);
        if (teamHit && !m_seams.ordinaryTeam(hit.sessionId))
            continue;
        const QDateTime cleared = m_seams.clearedUpTo(hit.sessionId);
        if (!cleared.isValid() || hit.time > cleared)
            m_logHits.append(hit);
    }
    if (m_localIn)
        answer();
}

void MessageSearch::answer()
{
    m_open = false;
    const QList<MessageInfo> found = merged(m_local, m_logHits);
    m_local.clear();
    m_logHits.clear();
    qCDebug(lcMessages).noquote() << "[searchMessages] 搜索完成, 关键词:" << m_keyword
                                  << "结果数:" << found.size();
    emit answered(m_ticket, m_keyword, found);
}
