#pragma once

#include "core/Records.h"
#include "im/MessageStoreSql.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <variant>
#include <vector>

class QThread;

// The message store's one writer: a thread with one connection to the store's file and one
// queue, run in the order asked. Batches of rows (one transaction each), deletes, the move of a
// file of an older layout, the search-text fill and keyword searches (each a slice at a time,
// behind what was asked meanwhile, so a write or a close waits for one slice at the most) and
// checkpoints of the write-ahead log. A keyword search finds what was written before it and no
// row written after it; a row changed or deleted meanwhile it reads as it is when its slice comes.
// What the writer does after a write for itself (checkpoints, freeing the rows let go of) never
// holds up an ask: a search or a read passes the checkpoints queued before it, and the rows are
// freed a piece at a time while nothing waits. The writer's thread runs beneath the window's;
// a search's slice, which the user waits for, is read at the window's own priority by a thread
// beside it, on a reading connection of that thread's, while the writer waits for it.
//
// A statement that fails for any reason but the values themselves is tried again, with a pause
// that grows, until it passes: nothing behind it runs meanwhile, so nothing behind it is
// reported done. Results come back on the thread that made the worker, through finished().
class StoreWorker : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(StoreWorker)

public:
    // What the worker needs of the store's own rules.
    struct Rules
    {
        storesql::RowCodec codec;
        std::function<bool(QSqlDatabase &)> ensureSchema;
        // Moves the rows of an older layout into the current one: the rows moved, -1 on failure.
        std::function<int(QSqlDatabase &)> move;
    };
    enum class Opening { Failed, Open, Moving };
    struct Statement
    {
        QString sql;
        QVariantList values;
    };
    // What a job came to. Jobs (the open, the move, writes and deletes) are done in the order
    // asked; asks (searches and reads) are answered when their last slice is done. Both are
    // numbered in one count.
    struct Done
    {
        quint64 job = 0;
        bool ok = true;
        // A write's rows the file did not hold before.
        QStringList fresh;
    };
    // What a search or a read found; nothing when it failed.
    struct Answer
    {
        quint64 ask = 0;
        QList<MessageInfo> hits;
    };
    // A change in how the writer fares, told in order with what it did.
    struct Fare
    {
        enum class Change {
            Failing,     // the tries have failed kFailingAfter times in a row
            LongFailing, // ... and kToldAfter times
            Passed,      // a try passed after the writer counted as failing
            Remade,      // the file was found gone or replaced after a commit and made again
            SetAside,    // the check after the open set a damaged file aside (setAsideAs())
        };
        Change change = Change::Failing;
        // Why the tries fail (Failing, LongFailing); where the file was set aside (SetAside).
        QString detail;
    };
    using Outcome = std::variant<Done, Answer, Fare>;

    // The path is the store's file; the thread starts at once.
    StoreWorker(const QString &path, Rules rules, QObject *parent = nullptr);
    // Ends the thread: what is still queued is given up, never reported done.
    ~StoreWorker() override;

    // Opens the file on the worker's thread and waits for that, which reads the file's schema
    // alone: a file that is not a database, or whose schema cannot be read, is set aside beside
    // itself and a fresh one made. The open job (lastAsked() then) goes on without anyone waiting
    // and before anything asked after it: Failed, the open is tried again, the pause growing as a
    // failing write's, until it passes or the worker is let go; then the whole file is checked
    // (one that fails is set aside, setAsideAs() tells, and a fresh one made) and a file of an
    // older layout moved (Moving). The job is done, ok, once the file is open, checked and in
    // shape; not ok when the open was given up or the move failed: then nothing is written.
    Opening open();

    // Each returns the job's number; done in that order. A write that brings the rows changed
    // since the last checkpoint to kCheckpointRows is followed by a checkpoint, a job of its own
    // (lastAsked() then); one of kTruncateRows rows or more by one that empties the log.
    quint64 write(storesql::QueuedRows rows);
    quint64 remove(QList<Statement> statements);
    quint64 search(const QString &keyword, int limit);
    // A read on the writer's connection, after what was asked before it: answered as a search
    // is, under the number it returns, with the rows `read` gives (none when it fails).
    quint64 read(std::function<QList<MessageInfo>(const QSqlDatabase &)> read);
    // The search-text fill of rows written before it was kept, a slice at a time.
    void fillSearchTexts();
    // Searches asked so far are answered no more.
    void retireSearches();
    // Rows the owner is done with: freed on the writer's thread while nothing waits, as the
    // writer's own jobs are. A large write's rows take a while to free.
    void letGo(storesql::QueuedRows rows);

    // Waits until every job up to `job` is done, or until the writer has been failing for
    // `failingMs` (never, when negative), or `withinMs` went by (never, when negative): false
    // then. A writer that writes is waited for, up to `withinMs`.
    bool waitFor(quint64 job, int failingMs, int withinMs = -1);
    // The owner lets go: the writer does what was asked of it but searches and the fill, on its
    // own thread, and its thread ends then; nothing more is asked of it.
    void retire();
    quint64 lastAsked() const;
    // What came of the jobs done and the asks answered since the last call, in order.
    QList<Outcome> takeDone();

    // Where open() set a damaged file aside; empty when it did not.
    QString setAsideAs() const;
    // Why the open or the statement now failing failed; empty when nothing failed.
    QString failure() const;

    // Tries that fail in a row before the writer counts as failing: the first and its retry.
    static constexpr int kFailingAfter = 2;
    // Tries that fail in a row before the user is told: some three seconds of the growing pause.
    static constexpr int kToldAfter = 7;
    // Tries of the statement now at the head of the queue that failed in a row; 0 while it
    // writes. A Fare is told when it reaches kFailingAfter and kToldAfter, and when a try passes
    // again.
    int failuresInARow() const;

    // Rows changed between two checkpoints of the write-ahead log; a write of the larger count
    // truncates the log after it.
    static constexpr int kCheckpointRows = 1000;
    static constexpr int kTruncateRows = 5000;

    // The suffix of a damaged file set aside.
    static QString setAsideSuffix();

signals:
    // Jobs were done: takeDone() tells which.
    void finished();

private:
    // The file a path names, as the system knows it (device and inode where there are such).
    struct FileIdentity
    {
        bool known = false;
        bool missing = false;
        quint64 device = 0;
        quint64 inode = 0;
        bool same(const FileIdentity &other) const
        {
            return device == other.device && inode == other.inode;
        }
    };
    static FileIdentity identityOf(const QString &path);
    // The kinds of work, each with what it needs. An ask keeps the generation it was asked in:
    // one asked before retireSearches() or retire() is answered no more.
    struct OpenJob
    {};
    struct WriteJob
    {
        storesql::QueuedRows rows;
    };
    struct RemoveJob
    {
        QList<Statement> statements;
    };
    struct SearchJob
    {
        QString keyword;
        int limit = 0;
        quint64 generation = 0;
        // A search goes on a slice at a time, behind what was asked meanwhile.
        storesql::SearchCursor cursor;
        QList<MessageInfo> hits;
    };
    struct ReadJob
    {
        std::function<QList<MessageInfo>(const QSqlDatabase &)> read;
        quint64 generation = 0;
    };
    struct FillJob
    {};
    // Numbered when asked with a write, which waiting for the write waits for too; 0 when the
    // writer queues it after a delete or the fill.
    struct CheckpointJob
    {
        bool truncate = false;
    };
    using Work =
        std::variant<OpenJob, WriteJob, RemoveJob, SearchJob, ReadJob, FillJob, CheckpointJob>;
    struct Job
    {
        // In the one count of jobs and asks; 0 for the fill, which nobody waits for.
        quint64 number = 0;
        Work work;
    };

    // Numbers an ask (a search or a read) and queues it.
    template<typename Ask>
    quint64 pushAsk(Ask ask);
    // Numbers the job and queues it; queue() under the mutex.
    quint64 push(Work work);
    quint64 queue(Work work);
    // Queues the rest of a job behind what was asked meanwhile.
    void requeue(Job job);
    void run();
    // The thread that reads searches' slices, until the writer's thread ends.
    void readSlices();
    // Has that thread read the search's next slice, and the ones after it while nothing it would
    // let pass is asked, and waits for it.
    bool readSlice(SearchJob &search);
    // Nothing but checkpoints, which an ask passes, waits in the queue; under the lock.
    bool onlyCheckpointsWait() const;
    // The next job: the first asked, but that an ask goes before the checkpoints queued ahead of
    // it. What `served` holds, and the rows let go of, are freed while no job waits, a piece at
    // a time.
    bool takeNext(Job &job, std::vector<Job> &served);
    // Frees what `served` holds and some of the rows let go of, the rest kept for the next
    // time; called and returns under the lock.
    void freeSome(std::vector<Job> &served, QMutexLocker<QMutex> &lock);
    void serve(Job &job);
    void serve(quint64 number, OpenJob &open);
    void serve(quint64 number, WriteJob &write);
    void serve(quint64 number, RemoveJob &remove);
    // One slice of a search: answered after the last, else queued again.
    void serve(quint64 number, SearchJob &search);
    void serve(quint64 number, ReadJob &ask);
    void serve(quint64 number, FillJob &fill);
    void serve(quint64 number, CheckpointJob &checkpoint);
    // Runs `attempt` until it passes or the worker stops; the pause between tries grows.
    bool untilDone(const char *what, const std::function<QString()> &attempt);
    // Counts a failed try and waits out `pause` by the waits' clock (core/Deadline), which grows
    // for the next; false when the worker stops meanwhile, or is let go and `endsWhenLetGo`.
    bool pauseAfterFailure(const QString &what, QString error, int &pause, bool endsWhenLetGo);
    // A try passed: the run of failures ends.
    void notePassed();
    Opening openFile();
    // The open tried again until it passes or the worker is let go: Failed then.
    Opening openAgain();
    // The whole file's check: one that fails it is set aside and a fresh one opened; false when
    // that cannot be.
    bool checkFile();
    bool moveFile();
    bool openConnection();
    void setAside(const QString &why);
    // Whether the file open is still the one at the path; false when it was removed or replaced.
    bool stillAtPath();
    void reopenConnection();
    // Makes the file at the path again, what the connection reached of the one that went copied
    // into it first.
    void remakeFile();
    // What the connection reaches of a file removed or replaced, the rows called kept included,
    // copied out before the connection closes (m_goneCopy).
    void copyWhatWent();
    // That copy's rows written into the file open now, and the copy removed; kept for the next
    // connection when they cannot be.
    void takeBackWhatWent();
    void noteOpenFailure(const QString &error);
    void closeConnection();
    void report(Outcome outcome);
    // report() under the mutex.
    void tell(Outcome outcome);
    // finished() goes to the owner once until it takes what was done. Under the mutex.
    void wakeOwner();
    bool writeBatch(const storesql::QueuedRows &rows, QStringList &fresh);
    // The error that rolled them back; null when they are on disk.
    QString runStatements(const QList<Statement> &statements, int &changed);
    bool fillSlice(bool &more);
    // Counts rows a delete or the fill changed: past kCheckpointRows, a checkpoint is queued
    // behind what waits.
    void noteChanged(int rows);
    void checkpoint(bool truncate);
    void logFailure(const QString &what, const QString &error);

    const QString m_path;
    const Rules m_rules;
    mutable QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_progress;
    std::deque<Job> m_jobs;
    std::vector<storesql::QueuedRows> m_spentRows;
    // The number of the last job asked, and of the last job done in order (what waitFor waits
    // for): a job's number is above every ask before it.
    quint64 m_lastAsked = 0;
    quint64 m_lastDone = 0;
    quint64 m_generation = 0;
    bool m_stopping = false;
    bool m_retiring = false;
    bool m_fillQueued = false;
    // Rows changed or asked to be written since the last checkpoint was queued.
    int m_sinceCheckpoint = 0;
    Opening m_opening = Opening::Failed;
    // The open's first try is done: open() returns.
    bool m_openTried = false;
    QList<Outcome> m_done;
    bool m_told = false;
    // When the writer's present run of failures began, by the waits' clock; -1 while it writes.
    qint64 m_failingSinceMs = -1;
    int m_failures = 0;
    QString m_setAsideAs;
    QString m_failure;
    QThread *m_thread = nullptr;
    QThread *m_slicer = nullptr;
    QWaitCondition m_sliceChanged;
    // The search whose next slice the writer waits for; its outcome.
    SearchJob *m_slice = nullptr;
    bool m_sliceRead = false;
    // The writer's thread ended: the slices' thread ends too.
    bool m_writerEnded = false;
    // Counts the writer's opens of the file: the slices' connection follows each.
    quint64 m_opens = 0;
    // On the worker's thread only.
    QSqlDatabase m_db;
    FileIdentity m_identity;
    QString m_goneCopy;
    // The open was given up or the move failed: nothing is written.
    bool m_givenUp = false;
    // The failure logged last, what failed with why, and how often it repeated since.
    QString m_loggedFailure;
    int m_failureRepeats = 0;
    qint64 m_failureLoggedMs = 0;
};
