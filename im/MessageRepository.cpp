/*
 * Holds messages twice: in a list per conversation (m_cache) and in one flat list of the latest of
 * all conversations (m_recent). put feeds both, mergeHistory feeds the conversations alone, and
 * since the two hold separate copies, status changes, replacements and removals walk both. Two
 * derived aids save walks: the id counts in m_recentIds and the memo in m_said, which are checked
 * against the remembered buffer and size of their lists before use. Except in clear, a change to
 * m_recent therefore runs in a fixed order: bring both aids in step, change the list, then note
 * its new shape.
 */
#include "im/MessageRepository.h"

#include "core/SearchText.h"
#include "im/ConversationPreview.h"
#include "im/MessageStore.h"

#include <QSet>

#include <algorithm>

namespace {

// The id settles equal times so that the order does not depend on how the records arrived. Ids
// compare as text, so "10" comes before "9".
bool byTimeThenId(const MessageInfo &a, const MessageInfo &b)
{
    if (a.time != b.time)
        return a.time < b.time;
    return a.msgId < b.msgId;
}

// The conversation is not compared here; a caller that walks m_recent, where conversations are
// mixed, has to check sessionId itself.
bool sameMessage(const MessageInfo &m, const QString &senderId, const QString &msgId)
{
    return m.msgId == msgId && m.senderId == senderId;
}

// Whether `m` has the row key of `message`, whose message key is `key`: the answer of comparing
// their MessageStore::rowKey()s, whose parts are compared one by one without building either.
bool hasRowKey(const MessageInfo &m, const MessageInfo &message, const QString &key)
{
    // The key is built only for a held record without an id, which keeps a walk over a long list
    // cheap.
    const bool sameKey = m.msgId.isEmpty() ? MessageStore::messageKey(m) == key : m.msgId == key;
    return sameKey && m.senderId == message.senderId && m.sessionId == message.sessionId;
}

// Cuts from the front, so the list must run from oldest to newest: 1502 records with a cap of 1500
// lose the first two.
void keepNewest(QList<MessageInfo> &list, int cap)
{
    if (list.size() > cap)
        list.erase(list.begin(), list.begin() + (list.size() - cap));
}

} // namespace

MessageRepository::MessageRepository(QObject *parent)
    : QObject(parent)
{}

void MessageRepository::put(const MessageInfo &message)
{
    // Asked before the list changes: an append alters its size, and the memo entry would then look
    // out of step even when it was right.
    const bool said = saidInStep(message.sessionId);
    if (!message.sessionId.isEmpty()) {
        const QString key = MessageStore::messageKey(message);
        QList<MessageInfo> &list = m_cache[message.sessionId];
        bool replaced = false;
        // With 1500 records held the search covers indexes 1499 down to 1200; with 40 held it
        // covers them all. A copy further back than the window is not found, and the record is
        // appended beside it.
        const int oldest = qMax(0, int(list.size()) - kReplaceWindow);
        for (int i = int(list.size()) - 1; i >= oldest; --i) {
            if (hasRowKey(list.at(i), message, key)) {
                // The IM layer's copy of an own message does not know the file it was sent from.
                const QString localPath = list.at(i).localPath;
                list[i] = message;
                if (message.isSelf && message.localPath.isEmpty())
                    list[i].localPath = localPath;
                replaced = true;
                break;
            }
        }
        if (!replaced)
            list.append(message);
        // A list within its cap goes over by one at most. That one record is copied before
        // keepNewest erases it, because noteSaid must know whether it was the remembered latest.
        const qsizetype over = list.size() - kPerConversation;
        const std::optional<MessageInfo> dropped =
            over == 1 ? std::optional(list.first()) : std::nullopt;
        keepNewest(list, kPerConversation);
        // A replacement may change the time or kind of the remembered latest, and noteSaid can
        // weigh just one dropped record. In both cases the entry goes and latestSaid walks the
        // lists again.
        if (replaced || over > 1)
            m_said.remove(message.sessionId);
        else
            noteSaid(message.sessionId, message, dropped ? &*dropped : nullptr, said);
    }
    // Must come before the list is touched: a rebuild after the append would already count the new
    // message, and countIn would count it a second time.
    syncIndex();
    // Trimming comes before the append, so a full list settles at one above the cap: 3001 records
    // lose one, and the new record makes 3001 again.
    if (m_recent.size() > kRecentCap) {
        const qsizetype dropped = m_recent.size() - kRecentCap;
        // The counts go down while the records still stand in the list, since their ids are read
        // from there.
        for (qsizetype i = 0; i < dropped; ++i)
            countOut(m_recent.at(i));
        m_recent.erase(m_recent.begin(), m_recent.begin() + dropped);
    }
    m_recent.append(message);
    countIn(message);
    noteIndexed();
    // Without the new stamp the next saidInStep would take this append for a change from outside
    // and drop the memo of every conversation.
    stampRecentForSaid();
}

// Changes the copies in place and does not sort again when the time changes. The copy returned is
// the last one changed, so one from m_recent wins over the conversation's own.
std::optional<MessageInfo> MessageRepository::setStatus(const QString &conversationId,
                                                        const QString &senderId,
                                                        const QString &msgId, const QString &status,
                                                        const QDateTime &sentAt)
{
    forgetSaid(conversationId);
    std::optional<MessageInfo> updated;
    const auto apply = [&](MessageInfo &m) {
        if (m.sessionId != conversationId || !sameMessage(m, senderId, msgId))
            return;
        m.status = status;
        if (sentAt.isValid())
            m.time = sentAt;
        updated = m;
    };
    auto cached = m_cache.find(conversationId);
    if (cached != m_cache.end()) {
        for (MessageInfo &m : *cached)
            apply(m);
    }
    syncIndex();
    // The count lookup spares the walk when no recent record has this id. The walk itself may
    // detach the list and move its buffer, so the shape is noted afterwards although no id
    // changed.
    if (m_recentIds.contains(msgId)) {
        for (MessageInfo &m : m_recent)
            apply(m);
        noteIndexed();
    }
    stampRecentForSaid();
    return updated;
}

void MessageRepository::replace(const QString &conversationId, const QString &senderId,
                                const QString &msgId, const MessageInfo &record)
{
    forgetSaid(conversationId);
    const auto replaceIn = [&](QList<MessageInfo> &list) {
        for (MessageInfo &m : list) {
            if (m.sessionId == conversationId && sameMessage(m, senderId, msgId))
                m = record;
        }
    };
    auto cached = m_cache.find(conversationId);
    if (cached != m_cache.end())
        replaceIn(*cached);
    syncIndex();
    if (m_recentIds.contains(msgId)) {
        replaceIn(m_recent);
        // Notes the shape without counting again. This holds only while `record` carries the same
        // msgId as the message it replaces; another id would leave m_recentIds counting the old
        // one.
        noteIndexed();
    }
    stampRecentForSaid();
}

void MessageRepository::remove(const QString &conversationId, const QString &msgId)
{
    removeWhere(conversationId, msgId, [&msgId](const MessageInfo &m) { return m.msgId == msgId; });
}

void MessageRepository::remove(const QString &conversationId, const QString &senderId,
                               const QString &msgId)
{
    removeWhere(conversationId, msgId, [&](const MessageInfo &m) {
        return sameMessage(m, senderId, msgId);
    });
}

// `msgId` must be the id that `chosen` tests for, as it decides whether m_recent is walked at all.
// The conversation's own list needs no sessionId check, the mixed list does.
void MessageRepository::removeWhere(const QString &conversationId, const QString &msgId,
                                    const std::function<bool(const MessageInfo &)> &chosen)
{
    forgetSaid(conversationId);
    auto cached = m_cache.find(conversationId);
    if (cached != m_cache.end())
        cached->removeIf(chosen);
    syncIndex();
    if (m_recentIds.contains(msgId)) {
        m_recent.removeIf([&](const MessageInfo &m) {
            if (m.sessionId != conversationId || !chosen(m))
                return false;
            countOut(m);
            return true;
        });
        noteIndexed();
    }
    stampRecentForSaid();
}

MessageInfo MessageRepository::find(const QString &conversationId, const QString &msgId) const
{
    return findWhere(conversationId, msgId, [&msgId](const MessageInfo &m) {
        return m.msgId == msgId;
    });
}

MessageInfo MessageRepository::find(const QString &conversationId, const QString &senderId,
                                    const QString &msgId) const
{
    return findWhere(conversationId, msgId, [&](const MessageInfo &m) {
        return sameMessage(m, senderId, msgId);
    });
}

// Searches the conversation's own list from its end, so the copy added last wins. A message held
// only in m_recent is not found.
MessageInfo
MessageRepository::findWhere(const QString &conversationId, const QString &msgId,
                             const std::function<bool(const MessageInfo &)> &chosen) const
{
    // An empty id would otherwise match whichever record has no id yet.
    if (msgId.isEmpty())
        return MessageInfo();
    const auto cached = m_cache.constFind(conversationId);
    if (cached == m_cache.constEnd())
        return MessageInfo();
    for (auto it = cached->crbegin(); it != cached->crend(); ++it) {
        if (chosen(*it))
            return *it;
    }
    return MessageInfo();
}

bool MessageRepository::isKnown(const QString &msgId) const
{
    syncIndex();
    return m_recentIds.contains(msgId);
}

// An id not counted is answered without a walk. A counted id may belong to another sender or
// conversation, so the row key then decides.
bool MessageRepository::isKnown(const MessageInfo &message) const
{
    syncIndex();
    if (!m_recentIds.contains(message.msgId))
        return false;
    const QString key = MessageStore::messageKey(message);
    return std::any_of(m_recent.cbegin(), m_recent.cend(),
                       [&](const MessageInfo &m) { return hasRowKey(m, message, key); });
}

// The first copy of a row key wins, so the order of the three loops sets which source is
// preferred.
QList<MessageInfo> MessageRepository::page(const QString &conversationId, int count,
                                           const QList<MessageInfo> &stored) const
{
    // A message without an id comes back from the store with its key as id, so it meets its
    // held copy here.
    QSet<QString> taken;
    QList<MessageInfo> all;
    const auto take = [&taken, &all](const MessageInfo &m) {
        const QString key = MessageStore::rowKey(m);
        if (taken.contains(key))
            return;
        taken.insert(key);
        all.append(m);
    };
    for (const MessageInfo &m : m_cache.value(conversationId))
        take(m);
    for (const MessageInfo &m : m_recent) {
        if (m.sessionId == conversationId)
            take(m);
    }
    for (const MessageInfo &m : stored)
        take(m);
    // The stable sort keeps that order of sources for records equal in both time and id, such as
    // two senders' messages with one id.
    std::stable_sort(all.begin(), all.end(), byTimeThenId);
    // With 130 records and a count of 50, the first 80 go.
    if (all.size() > count)
        all.erase(all.begin(), all.end() - count);
    return all;
}

QList<MessageInfo> MessageRepository::mergeHistory(const QList<MessageInfo> &messages)
{
    QList<MessageInfo> merged;
    QSet<QString> touched;
    for (MessageInfo m : messages) {
        QList<MessageInfo> &list = m_cache[m.sessionId];
        // Older than all a full conversation holds: it would go again at once. Paging to the top
        // of a long chat leaves the held messages as they are.
        if (list.size() >= kPerConversation && byTimeThenId(m, list.first())) {
            // Handed back to the caller although the conversation does not hold it.
            merged.append(m);
            continue;
        }
        const QString key = MessageStore::messageKey(m);
        auto same = std::find_if(list.begin(), list.end(),
                                 [&](const MessageInfo &held) { return hasRowKey(held, m, key); });
        // A held recall notice stands: the history's copy is neither stored nor returned, so the
        // recalled message does not reappear.
        if (same != list.end() && isRecallNotice(*same))
            continue;
        if (same != list.end()) {
            // `m` is the loop's own copy, so the status kept here reaches both the held list and
            // the returned records.
            MessageStore::keepSendStatus(m, *same);
            *same = m;
        } else {
            list.append(m);
        }
        merged.append(m);
        touched.insert(m.sessionId);
    }
    // Sorting waits until the whole batch is in and must precede the trim, which cuts from the
    // front: 1490 held records and 30 later ones make 1520, and the 20 oldest go.
    for (const QString &sessionId : touched) {
        forgetSaid(sessionId);
        QList<MessageInfo> &list = m_cache[sessionId];
        std::sort(list.begin(), list.end(), byTimeThenId);
        keepNewest(list, kPerConversation);
    }
    return merged;
}

// One page is kept per conversation, and a later one takes its place. It stays apart from m_cache,
// so find, page and matching do not see it.
void MessageRepository::keepOlderPage(const QString &conversationId, const QList<MessageInfo> &page)
{
    m_olderPages.insert(conversationId, page);
}

QList<MessageInfo> MessageRepository::olderPage(const QString &conversationId) const
{
    return m_olderPages.value(conversationId);
}

// Here the last copy inserted wins, so the recent records are collected first and the
// conversations' copies overwrite them. The hash has no order of its own, hence the sort.
QList<MessageInfo> MessageRepository::matching(const QString &folded) const
{
    QHash<QString, MessageInfo> byKey;
    auto collect = [&](const MessageInfo &m) {
        if (searchtext::matches(m, folded))
            byKey.insert(MessageStore::rowKey(m), m);
    };
    for (const MessageInfo &m : m_recent)
        collect(m);
    for (const QList<MessageInfo> &list : m_cache)
        for (const MessageInfo &m : list)
            collect(m);
    QList<MessageInfo> result = byKey.values();
    std::sort(result.begin(), result.end(),
              [](const MessageInfo &a, const MessageInfo &b) { return a.time < b.time; });
    return result;
}

// Compares size, buffer and the ids at both ends instead of walking the list. An id rewritten in
// place in the middle would go unnoticed, so code that does that must correct the counts itself.
void MessageRepository::syncIndex() const
{
    const bool inStep = m_recent.size() == m_indexedSize && m_recent.constData() == m_indexedData &&
                        (m_recent.isEmpty() || (m_recent.first().msgId == m_indexedFirst &&
                                                m_recent.last().msgId == m_indexedLast));
    if (inStep)
        return;
    m_recentIds.clear();
    for (const MessageInfo &m : m_recent)
        countIn(m);
    noteIndexed();
}

// Declares the counts right for the list as it now stands; call it only once they are.
void MessageRepository::noteIndexed() const
{
    m_indexedSize = m_recent.size();
    m_indexedData = m_recent.constData();
    m_indexedFirst = m_recent.isEmpty() ? QString() : m_recent.first().msgId;
    m_indexedLast = m_recent.isEmpty() ? QString() : m_recent.last().msgId;
}

// Counts instead of a plain set, because one id can stand in m_recent several times: put twice and
// trimmed once, it goes from 2 to 1 and is still known.
void MessageRepository::countIn(const MessageInfo &message) const
{
    ++m_recentIds[message.msgId];
}

void MessageRepository::countOut(const MessageInfo &message) const
{
    auto it = m_recentIds.find(message.msgId);
    if (it == m_recentIds.end())
        return;
    // An entry at zero has to go, since isKnown asks only whether the id is present.
    if (--it.value() <= 0)
        m_recentIds.erase(it);
}

void MessageRepository::forgetConversation(const QString &conversationId)
{
    forgetSaid(conversationId);
    m_cache.remove(conversationId);
    m_storedLast.remove(conversationId);
    syncIndex();
    m_recent.removeIf([this, &conversationId](const MessageInfo &m) {
        if (m.sessionId != conversationId)
            return false;
        countOut(m);
        return true;
    });
    noteIndexed();
    stampRecentForSaid();
}

void MessageRepository::clear()
{
    m_recent.clear();
    m_cache.clear();
    m_storedLast.clear();
    m_recentIds.clear();
    noteIndexed();
    m_said.clear();
    stampRecentForSaid();
}

// An entry may also remember that there is no such record, which spares the walk just as well. The
// strict comparison lets the first held of equal times win.
std::optional<MessageInfo> MessageRepository::latestSaid(const QString &conversationId) const
{
    if (saidInStep(conversationId))
        return m_said.value(conversationId).latest;
    const MessageInfo *latest = nullptr;
    auto consider = [&latest](const MessageInfo &m) {
        if (!isTipMessage(m) && (!latest || m.time > latest->time))
            latest = &m;
    };
    const auto cached = m_cache.constFind(conversationId);
    const bool held = cached != m_cache.constEnd();
    if (held) {
        for (const MessageInfo &m : *cached)
            consider(m);
    }
    // Comparing pointers tells whether m_recent supplied a later record. When neither list has
    // one, both are null and that answer is kept too.
    const MessageInfo *ownLatest = latest;
    for (const MessageInfo &m : m_recent) {
        if (m.sessionId == conversationId)
            consider(m);
    }
    const std::optional<MessageInfo> found = latest ? std::optional(*latest) : std::nullopt;
    // A latest held only among the latest of all may leave that list with any put: not kept.
    if (latest == ownLatest) {
        m_said.insert(conversationId,
                      {found, held ? cached->constData() : nullptr, held ? cached->size() : 0});
    }
    return found;
}

// Drops the whole memo when the latest of all changed behind the repository's back, then tells
// whether the conversation's entry matches its list.
bool MessageRepository::saidInStep(const QString &conversationId) const
{
    if (m_recent.constData() != m_saidRecentData || m_recent.size() != m_saidRecentSize) {
        m_said.clear();
        stampRecentForSaid();
    }
    const auto entry = m_said.constFind(conversationId);
    if (entry == m_said.constEnd())
        return false;
    const auto cached = m_cache.constFind(conversationId);
    // A conversation without a list is matched as null and zero, the same values latestSaid stores
    // for it.
    const bool held = cached != m_cache.constEnd();
    return entry->listData == (held ? cached->constData() : nullptr) &&
           entry->listSize == (held ? cached->size() : 0);
}

// Call before changing the lists. The check comes first so that a change of m_recent from outside
// still clears the memo, before a later stampRecentForSaid would cover it up.
void MessageRepository::forgetSaid(const QString &conversationId)
{
    saidInStep(conversationId);
    m_said.remove(conversationId);
}

// Weighs one appended record against the remembered latest, without a walk. `wasInStep` must date
// from before the append.
void MessageRepository::noteSaid(const QString &conversationId, const MessageInfo &appended,
                                 const MessageInfo *dropped, bool wasInStep)
{
    auto entry = m_said.find(conversationId);
    if (entry == m_said.end())
        return;
    std::optional<MessageInfo> &latest = entry->latest;
    const bool latestDropped = dropped && latest && dropped->msgId == latest->msgId &&
                               dropped->senderId == latest->senderId &&
                               dropped->time == latest->time;
    // Once the remembered latest has left the list, its successor is unknown, so the entry goes
    // and the next latestSaid finds it by a walk.
    if (!wasInStep || latestDropped) {
        m_said.erase(entry);
        return;
    }
    if (!isTipMessage(appended) && (!latest || appended.time > latest->time))
        latest = appended;
    const QList<MessageInfo> &list = m_cache[conversationId];
    // The append changed the size and may have moved the buffer; without these the entry would be
    // rejected at its next use.
    entry->listData = list.constData();
    entry->listSize = list.size();
}

// Right only when the entries still in the memo survive the change to m_recent. They do when
// records merely leave it, since a kept latest was found in the conversation's own list.
void MessageRepository::stampRecentForSaid() const
{
    m_saidRecentData = m_recent.constData();
    m_saidRecentSize = m_recent.size();
}
