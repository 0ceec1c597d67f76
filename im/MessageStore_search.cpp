#include "im/MessageStore.h"

#include <utility>

// The keyword search: on the search thread (im/StoreSearcher.h), or on this one.

QList<MessageInfo> MessageStore::search(const QString &keyword, int limit)
{
    if (!m_open || keyword.isEmpty() || limit <= 0)
        return {};
    flush();
    return storesql::search(m_db, keyword, limit);
}

void MessageStore::setSearchHook(SearchHook hook)
{
    StoreSearcher::setHook(std::move(hook));
}

void MessageStore::startSearch(const QString &keyword, int limit, QObject *context,
                               std::function<void(const QList<MessageInfo> &)> answer)
{
    const quint64 ask = ++m_lastAsk;
    m_asked.insert(ask, {context, std::move(answer)});
    if (!m_open || keyword.isEmpty() || limit <= 0) {
        answerLater(ask, {});
        return;
    }
    std::shared_ptr<StoreSearcher::Batch> batch;
    if (!m_pending.isEmpty()) {
        const quint64 oldest = storesql::oldestStamp(m_pending, m_nextStamp);
        const int count = int(m_pending.size());
        batch = std::make_shared<StoreSearcher::Batch>(std::exchange(m_pending, {}));
        m_handedOver.append({batch, oldest, count});
    }
    searcher().ask({m_db.databaseName(), ask, keyword, limit, batch});
}

StoreSearcher &MessageStore::searcher()
{
    if (!m_searcher) {
        // Both run on the search thread; the store outlives it.
        m_searcher = std::make_unique<StoreSearcher>(
            [this] {
                QMetaObject::invokeMethod(
                    this, [this] { settleHandedOver(false); }, Qt::QueuedConnection);
            },
            [this](quint64 ask, const QList<MessageInfo> &hits) { answerLater(ask, hits); });
    }
    return *m_searcher;
}

void MessageStore::answerLater(quint64 ask, const QList<MessageInfo> &hits)
{
    QMetaObject::invokeMethod(
        this, [this, ask, hits] { answer(ask, hits); }, Qt::QueuedConnection);
}

void MessageStore::answer(quint64 ask, const QList<MessageInfo> &hits)
{
    const Asked asked = m_asked.take(ask);
    if (asked.context && asked.answer)
        asked.answer(hits);
}

void MessageStore::retireSearches()
{
    if (m_searcher)
        m_searcher->retire();
    // What a search of the closed file found is not for the next; its asker hears nothing found.
    const QHash<quint64, Asked> asked = std::exchange(m_asked, {});
    for (const Asked &one : asked) {
        QMetaObject::invokeMethod(
            this,
            [one] {
                if (one.context && one.answer)
                    one.answer({});
            },
            Qt::QueuedConnection);
    }
}
