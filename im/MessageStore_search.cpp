#include "im/MessageStore.h"

#include "core/SearchText.h"
#include "im/StoreWorker.h"

#include <algorithm>
#include <utility>

// The keyword search: in the writer's queue (im/StoreWorker.h), or here on the reading
// connection with what is not written yet laid over it. The query itself is storesql::search.

QList<MessageInfo> MessageStore::search(const QString &keyword, int limit)
{
    if (!onStoreThread("search") || !isOpen() || keyword.isEmpty() || limit <= 0)
        return {};
    const QString folded = searchtext::folded(keyword);
    QList<MessageInfo> hits;
    // Deletes and clears not yet applied take hits out of what the file gives: it is read
    // further until enough are left or it has no more.
    for (int asked = limit + pendingCount();; asked *= 2) {
        const QList<MessageInfo> disk = storesql::search(
            m_reader, {&MessageStore::messageKey, &MessageStore::readMessageRow}, keyword, asked);
        hits = overlaid(disk, [&](const MessageInfo &m) { return searchtext::matches(m, folded); });
        if (hits.size() >= limit || disk.size() < asked)
            break;
    }
    std::stable_sort(hits.begin(), hits.end(), [](const MessageInfo &a, const MessageInfo &b) {
        return a.time.toMSecsSinceEpoch() > b.time.toMSecsSinceEpoch();
    });
    if (hits.size() > limit)
        hits.resize(limit);
    std::reverse(hits.begin(), hits.end());
    return hits;
}

void MessageStore::startSearch(const QString &keyword, int limit, QObject *context,
                               std::function<void(const QList<MessageInfo> &)> answer)
{
    if (!onStoreThread("startSearch"))
        return;
    const Asked asked{context, std::move(answer), {}, {}};
    if (!isOpen() || !m_worker || keyword.isEmpty() || limit <= 0) {
        answerLater(asked, {});
        return;
    }
    // What is queued now is written before the search's query.
    handOver();
    m_asked.insert(m_worker->search(keyword, limit), asked);
}

void MessageStore::answerLater(const Asked &asked, const QList<MessageInfo> &hits)
{
    QMetaObject::invokeMethod(
        this,
        [asked, hits] {
            if (asked.context && asked.answer)
                asked.answer(hits);
        },
        Qt::QueuedConnection);
}

void MessageStore::retireSearches()
{
    if (m_worker)
        m_worker->retireSearches();
    // What a search of the closed file found is not for the next; its asker hears nothing found.
    const QHash<quint64, Asked> asked = std::exchange(m_asked, {});
    for (const Asked &one : asked)
        answerLater(one, {});
}
