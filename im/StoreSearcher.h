#pragma once

#include "core/Records.h"
#include "im/MessageStoreSql.h"

#include <QList>
#include <QMutex>
#include <QSqlDatabase>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>

class QThread;

// The message store's keyword searches, on a thread and a database connection of their own, so
// the GUI thread never scans the table. Searches run one after another in the order asked; each
// first writes the rows handed to it, in one transaction, and says so before its query. The
// connection is open only while searches wait.
class StoreSearcher
{
    Q_DISABLE_COPY(StoreSearcher)

public:
    // Rows a search writes before its query. The GUI thread reads `rows` again only once done.
    class Batch
    {
    public:
        explicit Batch(storesql::QueuedRows rows)
            : rows(std::move(rows))
        {}
        const storesql::QueuedRows rows;
        bool isDone();
        // Waits until the rows are written, or given up on; what became of them.
        storesql::WriteOutcome outcome();

    private:
        friend class StoreSearcher;
        void finish(storesql::WriteOutcome outcome);

        QMutex m_mutex;
        QWaitCondition m_finished;
        bool m_done = false;
        storesql::WriteOutcome m_outcome;
    };
    struct Search
    {
        QString path; // the store's file
        quint64 ask = 0;
        QString keyword;
        int limit = 0;
        std::shared_ptr<Batch> batch; // none when nothing was queued
    };
    using Written = std::function<void()>;
    using Answered = std::function<void(quint64 ask, const QList<MessageInfo> &hits)>;
    using Hook = std::function<void(const std::function<bool()> &retired)>;

    // Both run on the search thread: `written` when a batch is done, `answered` with what a
    // search found, never for a retired one.
    StoreSearcher(Written written, Answered answered);
    // Lets the search under way end, and writes the batches still waiting.
    ~StoreSearcher();

    void ask(Search search);
    // The searches asked so far are answered no more. Returns once the thread is idle, their
    // batches written and its connection closed: at most one query still ran.
    void retire();

    // Tests only: runs on the search thread just before each query.
    static void setHook(Hook hook);

private:
    struct Queued
    {
        Search search;
        quint64 generation = 0;
    };

    void run();
    // The next search to run; none once the searcher stops. Closes the connection while none waits.
    bool takeNext(Queued &next);
    void serve(const Queued &queued);
    bool openConnection(const QString &path);
    void closeConnection();

    const Written m_written;
    const Answered m_answered;
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    std::deque<Queued> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::atomic<quint64> m_generation{0};
    // Used on the search thread only.
    QSqlDatabase m_db;
    QThread *m_thread = nullptr;
};
