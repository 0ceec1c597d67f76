/*
 * Keeps the records of one open conversation in display order and tells a view, by signals, what
 * changed. Reads and requests go out through the seams; answers come back as calls such as
 * storedPageRead, firstPageLoaded and olderPageLoaded, with m_paging deciding whether an older
 * page still counts. m_keys mirrors the records that have an id, so a message delivered twice is
 * held once, and a path that adds or removes records must update both. Own sends and recalls made
 * here are looked up by the same sender-and-id key.
 */
#include "im/ChatLog.h"

#include "core/Clock.h"
#include "im/ConversationPreview.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <utility>

using namespace logrules;

ChatLog::ChatLog(const QString &conversationId, bool team, const ChatLogSeams &seams,
                 QObject *parent)
    : QObject(parent)
    , m_conversationId(conversationId)
    , m_team(team)
    , m_seams(seams)
{
    m_paging.open(conversationId);
}

QString ChatLog::keyOf(const QString &senderId, const QString &msgId)
{
    // The separator keeps sender "ab" with id "c" apart from sender "a" with id "bc".
    return senderId + QLatin1Char('\n') + msgId;
}

int ChatLog::indexOf(const QString &senderId, const QString &msgId) const
{
    // Id-less records would otherwise match an empty id.
    if (msgId.isEmpty())
        return -1;
    for (int i = 0; i < m_records.size(); ++i) {
        const MessageInfo &m = m_records.at(i);
        if (m.msgId == msgId && (senderId.isEmpty() || m.senderId == senderId))
            return i;
    }
    return -1;
}

void ChatLog::hold(QList<MessageInfo> records)
{
    m_records = std::move(records);
    m_keys.clear();
    for (const MessageInfo &m : std::as_const(m_records)) {
        if (!m.msgId.isEmpty())
            m_keys.insert(keyOf(m.senderId, m.msgId));
    }
}

void ChatLog::open()
{
    // Set before the call: localLater may answer at once, and storedPageRead drops an answer that
    // finds the flag down.
    m_opening = true;
    m_seams.localLater(m_conversationId, kFirstPageCount, this,
                       [this](const QList<MessageInfo> &local) { storedPageRead(local); });
}

void ChatLog::storedPageRead(const QList<MessageInfo> &local)
{
    if (!std::exchange(m_opening, false))
        return;
    // What was taken while the page was read has been shown: it stays below the page.
    auto [records, above] = openAround(m_seams.held(m_conversationId), local, m_records);
    hold(std::move(records));
    emit opened(above);
}

void ChatLog::openNewest(int count)
{
    hold(m_seams.local(m_conversationId, count));
}

void ChatLog::fetchFirstPage()
{
    if (m_seams.signedIn())
        m_seams.fetchFirst(m_conversationId, kFirstPageCount, m_team);
}

qint64 ChatLog::oldestTime() const
{
    // 0 means no record has a usable time. The whole list is scanned because live records are
    // appended as they come, not sorted in.
    qint64 oldest = 0;
    for (const MessageInfo &m : m_records) {
        const qint64 time = m.time.isValid() ? m.time.toMSecsSinceEpoch() : 0;
        if (time > 0 && (oldest <= 0 || time < oldest))
            oldest = time;
    }
    return oldest;
}

bool ChatLog::loadOlder()
{
    // Until the first page is held there is nothing to page from.
    if (m_opening || !m_paging.canRequest())
        return false;
    // The anchor is what the log holds, not the service's cache: the cache keeps only the newest
    // messages, so older pages fall out of it as they come.
    const qint64 anchor = oldestTime();
    if (anchor <= 0)
        return false;
    // Recorded before the fetch, so an answer that comes during the call finds its request
    // outstanding; olderPageArrived would drop it otherwise.
    m_paging.requestSent(anchor);
    m_seams.fetchOlder(m_conversationId, anchor, kOlderPageCount, m_team);
    return true;
}

void ChatLog::firstPageLoaded()
{
    QList<MessageInfo> page = m_seams.held(m_conversationId);
    if (page.isEmpty())
        page = m_seams.local(m_conversationId, kFirstPageCount);
    if (!page.isEmpty() && page.size() <= m_records.size()) {
        // The paging is settled in this branch too: it ends an older-page request under way, whose
        // late answer is then dropped.
        m_paging.firstPageArrived(m_conversationId, int(page.size()));
        emit firstPageKept();
        return;
    }
    sortByTime(page);
    // Counted before the move empties the page.
    const int pageSize = int(page.size());
    hold(std::move(page));
    m_paging.firstPageArrived(m_conversationId, pageSize);
    emit reset();
}

void ChatLog::olderPageLoaded(const QList<MessageInfo> &page, bool hasMore)
{
    // olderPageArrived comes first in the test because it must run for an empty page too: it ends
    // the loading state and stores hasMore.
    if (!m_paging.olderPageArrived(m_conversationId, hasMore) || page.isEmpty())
        return;
    QList<MessageInfo> older;
    for (const MessageInfo &m : page) {
        // At or after the anchor it is held already.
        if (m_paging.isOlderThanAnchor(m.time.toMSecsSinceEpoch()))
            older.append(m);
    }
    if (older.isEmpty())
        return;
    const int count = int(older.size());
    // Only the new keys are added; hold() would rebuild the set for the whole log.
    for (const MessageInfo &m : std::as_const(older)) {
        if (!m.msgId.isEmpty())
            m_keys.insert(keyOf(m.senderId, m.msgId));
    }
    older.append(m_records);
    m_records = std::move(older);
    emit prepended(count);
}

void ChatLog::take(const MessageInfo &record)
{
    if (record.sessionId != m_conversationId)
        return;
    // The IM server hands a message on again after a restart; the log holds it once.
    if (!record.msgId.isEmpty()) {
        const QString key = keyOf(record.senderId, record.msgId);
        if (m_keys.count(key) > 0)
            return;
        m_keys.insert(key);
    }
    MessageInfo kept = record;
    // Nothing is shown at the epoch.
    if (!kept.time.isValid())
        kept.time = clock::now();
    m_records.append(kept);
    emit added(int(m_records.size()) - 1, 1);
}

void ChatLog::takeOwnSend(const MessageInfo &record, MsgType type, const QString &file)
{
    if (record.sessionId != m_conversationId || record.msgId.isEmpty())
        return;
    // Stored before take(), whose added signal may lead a listener straight to ownSend().
    m_ownSends.insert(keyOf(record.senderId, record.msgId), {type, file});
    take(record);
}

const ChatLog::OwnSend *ChatLog::ownSend(int index) const
{
    // The pointer returned leads into m_ownSends and is good only until that hash next changes.
    const MessageInfo &m = m_records.at(index);
    const auto found = m_ownSends.constFind(keyOf(m.senderId, m.msgId));
    return found == m_ownSends.constEnd() ? nullptr : &*found;
}

void ChatLog::setStatus(const QString &msgId, const QString &status)
{
    // Own sends are near the end.
    for (int i = int(m_records.size()) - 1; i >= 0; --i) {
        MessageInfo &m = m_records[i];
        // A notice is passed over, so a status that arrives after the recall does not touch it.
        if (!m.isSelf || m.msgId != msgId || m.kind == MessageKind::Recall)
            continue;
        m.status = status;
        emit changed(i);
        return;
    }
}

void ChatLog::replaceWithNotice(int index, const QString &notice)
{
    // Replaced in place, so the indexes of other records hold. The key stays in m_keys, and take()
    // refuses the recalled message if it is delivered again.
    m_records[index] = recallNoticeFor(m_records.at(index), notice);
    emit changed(index);
}

void ChatLog::ownRecallAnswered(const QString &msgId, bool success)
{
    if (!success) {
        emit recallRefused(msgId);
        return;
    }
    for (int i = int(m_records.size()) - 1; i >= 0; --i) {
        const MessageInfo &m = m_records.at(i);
        if (m.isSelf && m.msgId == msgId && m.kind != MessageKind::Recall) {
            // Noted before the replacement: a listener to changed() can already ask
            // recalledHere(), and `m` refers to the record about to be overwritten.
            m_recalledHere.insert(keyOf(m.senderId, m.msgId));
            replaceWithNotice(i, recallPreview(true, QString()));
            return;
        }
    }
}

void ChatLog::remoteRecall(const QString &msgId, const QString &operatorNick,
                           const QString &senderId)
{
    const int index = indexOf(senderId, msgId);
    if (index >= 0 && m_records.at(index).kind != MessageKind::Recall)
        replaceWithNotice(index, recallPreview(false, operatorNick));
}

bool ChatLog::recalledHere(int index) const
{
    const MessageInfo &m = m_records.at(index);
    return m_recalledHere.contains(keyOf(m.senderId, m.msgId));
}

void ChatLog::clear()
{
    hold({});
    m_ownSends.clear();
    m_recalledHere.clear();
    // Paging back in its start state also makes an older page still on its way count for nothing.
    m_paging.open(m_conversationId);
    emit reset();
}

void ChatLog::forget(const QString &msgId)
{
    // Backwards, so a removal does not shift records yet to be visited. The loop goes on after a
    // match because two senders may share an id.
    for (int i = int(m_records.size()) - 1; i >= 0; --i) {
        const MessageInfo &m = m_records.at(i);
        if (m.msgId != msgId)
            continue;
        m_keys.erase(keyOf(m.senderId, m.msgId));
        m_records.removeAt(i);
    }
}

void ChatLog::sendersKnown()
{
    for (int i = 0; i < m_records.size(); ++i) {
        const MessageInfo &m = m_records.at(i);
        if (!m.isSelf && !m.msgId.isEmpty() && !m.senderId.isEmpty() &&
            m.kind != MessageKind::Recall)
            emit changed(i);
    }
}

void ChatLog::recordCheckin(const QString &conversationId, const QString &content,
                            const QString &senderId, const QString &senderName,
                            const QDateTime &time)
{
    const QJsonDocument doc = QJsonDocument::fromJson(content.toUtf8());
    const QString date = doc.object().value(QLatin1String("date")).toString();
    if (!doc.isObject() || date.isEmpty())
        return;
    // Grouped by conversation and date: two check-ins in "t1" for date "D" make a list of two
    // under "t1|D". The time is kept as hours and minutes only.
    m_checkins[conversationId + QLatin1Char('|') + date].append(
        QVariantMap{{QStringLiteral("accid"), senderId},
                    {QStringLiteral("name"), senderName},
                    {QStringLiteral("time"), time.toString(QStringLiteral("HH:mm"))}});
}

QVariantList ChatLog::checkins(const QString &conversationId, const QString &date) const
{
    return m_checkins.value(conversationId + QLatin1Char('|') + date);
}
