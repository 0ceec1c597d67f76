#include "im/StoreWorker.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSqlError>

#include <algorithm>
#include <memory>

// A search's slices, read beside the writer while it waits: what the reading connection sees is
// what the writer's own would, every commit of the writer's done and none begun. While nothing
// but checkpoints waits for the writer, the slices follow one another here.

namespace {

// Rows a search reads at a time, newest first; what is asked meanwhile passes between slices.
constexpr int kSearchSliceRows = 2048;

} // namespace

bool StoreWorker::onlyCheckpointsWait() const
{
    return std::all_of(m_jobs.cbegin(), m_jobs.cend(), [](const Job &job) {
        return std::holds_alternative<CheckpointJob>(job.work);
    });
}

bool StoreWorker::readSlice(SearchJob &search)
{
    QMutexLocker lock(&m_mutex);
    m_slice = &search;
    m_sliceChanged.wakeAll();
    // A slice taken is always read to its end: the search it changes is the writer's.
    while (m_slice)
        m_sliceChanged.wait(&m_mutex);
    return m_sliceRead;
}

void StoreWorker::readSlices()
{
    const QString name = QStringLiteral("nuvarin_msg_search_%1").arg(quintptr(this), 0, 16);
    QSqlDatabase db;
    std::unique_ptr<storesql::SearchStatements> statements;
    const auto close = [&] {
        statements.reset();
        if (!db.isValid())
            return;
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    };
    quint64 opened = 0;
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (!m_slice && !m_writerEnded)
            m_sliceChanged.wait(&m_mutex);
        if (!m_slice)
            break;
        SearchJob &search = *m_slice;
        const quint64 opens = m_opens;
        lock.unlock();
        // The writer opened the file again (one made anew, or set aside): this follows it.
        if (opens != opened || !db.isOpen()) {
            close();
            opened = opens;
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            if (db.open()) {
                storesql::applySearchPragmas(db);
                statements = std::make_unique<storesql::SearchStatements>(db);
            } else {
                qWarning().noquote() << "[MessageStore] 搜索连接打开失败:" << db.lastError().text();
                close();
            }
        }
        bool read = false;
        for (;;) {
            read =
                statements && storesql::searchSlice(*statements, m_rules.codec, search.keyword,
                                                    kSearchSliceRows, search.cursor, search.hits);
            lock.relock();
            // The next slice goes on here while nothing else waits for the writer.
            if (!read || search.cursor.end || search.hits.size() >= search.limit ||
                !onlyCheckpointsWait() || m_stopping || search.generation != m_generation)
                break;
            lock.unlock();
        }
        m_sliceRead = read;
        m_slice = nullptr;
        m_sliceChanged.wakeAll();
    }
    lock.unlock();
    close();
}
