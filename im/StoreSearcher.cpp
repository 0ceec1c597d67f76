/*
 * Serves queued searches one by one on a single thread, which alone opens, uses and closes the
 * database connection. ask() stamps each search with the current generation; retire() and the
 * destructor raise that number, which makes the earlier searches stale without taking them off the
 * queue. A stale search still has its batch written, but its query is skipped or its hits are
 * dropped. One mutex guards the queue and the busy and stopping flags, while each batch has its
 * own for its result.
 */
#include "im/StoreSearcher.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSqlError>
#include <QThread>

namespace {

const char *const kConnectionName = "nuvarin_msg_search";

QMutex hookMutex;
StoreSearcher::Hook hook;

StoreSearcher::Hook currentHook()
{
    const QMutexLocker lock(&hookMutex);
    return hook;
}

} // namespace

bool StoreSearcher::Batch::isDone()
{
    const QMutexLocker lock(&m_mutex);
    return m_done;
}

storesql::WriteOutcome StoreSearcher::Batch::outcome()
{
    QMutexLocker lock(&m_mutex);
    // Tested in a loop because a wait may wake without cause; a call made after finish() does not
    // wait at all.
    while (!m_done)
        m_finished.wait(&m_mutex);
    return m_outcome;
}

void StoreSearcher::Batch::finish(storesql::WriteOutcome outcome)
{
    const QMutexLocker lock(&m_mutex);
    m_outcome = std::move(outcome);
    m_done = true;
    m_finished.wakeAll();
}

StoreSearcher::StoreSearcher(Written written, Answered answered)
    : m_written(std::move(written))
    , m_answered(std::move(answered))
{
    m_thread = QThread::create([this] { run(); });
    m_thread->start();
}

StoreSearcher::~StoreSearcher()
{
    {
        const QMutexLocker lock(&m_mutex);
        // Raised before the thread is told to stop, so the searches still queued only write their
        // batches and run no query.
        ++m_generation;
        m_stopping = true;
        m_wake.wakeAll();
    }
    m_thread->wait();
    delete m_thread;
}

void StoreSearcher::setHook(Hook replacement)
{
    const QMutexLocker lock(&hookMutex);
    hook = std::move(replacement);
}

void StoreSearcher::ask(Search search)
{
    const QMutexLocker lock(&m_mutex);
    // A search stamped 0 is stale once retire() has made the generation 1; one asked after that is
    // stamped 1 and gets its answer.
    m_queue.push_back({std::move(search), m_generation.load()});
    m_wake.wakeAll();
}

void StoreSearcher::retire()
{
    QMutexLocker lock(&m_mutex);
    ++m_generation;
    // Both are needed: the queue is already empty while the last search is being served, and
    // m_busy stays true until the connection is closed.
    while (m_busy || !m_queue.empty())
        m_idle.wait(&m_mutex);
}

void StoreSearcher::run()
{
    Queued next;
    while (takeNext(next))
        serve(next);
    closeConnection();
}

bool StoreSearcher::takeNext(Queued &next)
{
    QMutexLocker lock(&m_mutex);
    if (m_queue.empty()) {
        // No connection is left on a file the store may close meanwhile.
        lock.unlock();
        // Closed with the mutex free, so ask() is not held up; a search that comes in meanwhile is
        // seen by the loop below, which then does not wait.
        closeConnection();
        lock.relock();
        m_busy = false;
        m_idle.wakeAll();
        while (m_queue.empty() && !m_stopping)
            m_wake.wait(&m_mutex);
        // Stopping alone does not end the thread: it goes on until the queue is empty, so that no
        // batch is left unfinished.
        if (m_queue.empty())
            return false;
    }
    next = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    return true;
}

void StoreSearcher::serve(const Queued &queued)
{
    const Search &search = queued.search;
    const auto retired = [this, generation = queued.generation] {
        return m_generation.load() != generation;
    };
    const bool open = openConnection(search.path);
    if (search.batch) {
        // Finished even when the file did not open or the search is stale, since outcome() would
        // otherwise wait forever.
        search.batch->finish(open ? storesql::writeRows(m_db, search.batch->rows, false)
                                  : storesql::WriteOutcome());
        m_written();
    }
    if (const Hook hooked = currentHook())
        hooked(retired);
    // Asked before the query to spare its cost, and again after it because retire() may be called
    // while it runs.
    if (retired())
        return;
    const QList<MessageInfo> hits =
        open ? storesql::search(m_db, search.keyword, search.limit) : QList<MessageInfo>();
    if (!retired())
        m_answered(search.ask, hits);
}

bool StoreSearcher::openConnection(const QString &path)
{
    // Searches that follow one another on the same file share the connection; another path closes
    // it first.
    if (m_db.isOpen() && m_db.databaseName() == path)
        return true;
    closeConnection();
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnectionName));
    m_db.setDatabaseName(path);
    if (!m_db.open()) {
        qWarning().noquote() << "[StoreSearcher] 打开本地消息库失败:" << m_db.lastError().text();
        closeConnection();
        return false;
    }
    storesql::applyPragmas(m_db);
    return true;
}

void StoreSearcher::closeConnection()
{
    if (!m_db.isValid())
        return;
    m_db.close();
    // The member is a handle to the connection too, so it is emptied before the name is removed.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(kConnectionName));
}
