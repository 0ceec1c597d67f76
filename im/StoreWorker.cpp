#include "im/StoreWorker.h"

#include "core/Deadline.h"
#include "core/MessageKind.h"
#include "core/SearchText.h"
#include "im/MessageStoreMove.h"
#include "platform/os/ThreadPriority.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

// Jobs and asks are numbered in one count that every writer of the run shares: the answer of a
// writer retired at a sign-out may be taken after the next account's writer was asked, and the
// store finds its asker by that number.
std::atomic<quint64> lastNumber{0};

constexpr int kFirstPauseMs = 50;
constexpr int kLongestPauseMs = 5000;
// A failure that repeats is logged once in this time, with its count.
constexpr qint64 kFailureLogMs = 60 * 1000;
// Rows read at a time while the search texts of an older file are filled in; each slice is a
// job of its own, so what is asked meanwhile passes it.
constexpr int kSearchTextBatch = 256;
// Rows let go of that are freed at a time while nothing waits: a large write's take a while.
constexpr qsizetype kFreedAtOnce = 2000;
// How often a wait for the writer looks whether it has been failing too long, and the writer's
// pause whether its time is up: both go by the waits' clock (core/Deadline).
constexpr int kWaitCheckMs = 50;

const char *const kUnsearched =
    "SELECT rowid, content, msg_type FROM msg WHERE search_text IS NULL LIMIT :n";
const char *const kSetSearchText = "UPDATE msg SET search_text=:t WHERE rowid=:r";

} // namespace

StoreWorker::StoreWorker(const QString &path, Rules rules, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_rules(std::move(rules))
{
    m_thread = QThread::create([this] { run(); });
    m_thread->setObjectName(QStringLiteral("msg-writer"));
    // Made here, not on the writer's thread, whose lower priority a thread it made would share.
    m_slicer = QThread::create([this] { readSlices(); });
    m_slicer->setObjectName(QStringLiteral("msg-search"));
    m_thread->start();
    m_slicer->start();
}

StoreWorker::~StoreWorker()
{
    {
        const QMutexLocker lock(&m_mutex);
        m_stopping = true;
        ++m_generation;
        m_wake.wakeAll();
    }
    m_thread->wait();
    delete m_thread;
    m_slicer->wait();
    delete m_slicer;
}

StoreWorker::Opening StoreWorker::open()
{
    QMutexLocker lock(&m_mutex);
    queue(OpenJob{});
    while (!m_openTried && !m_stopping)
        m_progress.wait(&m_mutex);
    return m_opening;
}

quint64 StoreWorker::write(storesql::QueuedRows rows)
{
    const int count = int(rows.size());
    const QMutexLocker lock(&m_mutex);
    const quint64 job = queue(WriteJob{std::move(rows)});
    // Asked with the write, the checkpoint is waited for with it; an ask asked after the write
    // passes it.
    m_sinceCheckpoint += count;
    if (count >= kTruncateRows || m_sinceCheckpoint >= kCheckpointRows) {
        queue(CheckpointJob{count >= kTruncateRows});
        m_sinceCheckpoint = 0;
    }
    return job;
}

quint64 StoreWorker::remove(QList<Statement> statements)
{
    return push(RemoveJob{std::move(statements)});
}

quint64 StoreWorker::push(Work work)
{
    const QMutexLocker lock(&m_mutex);
    return queue(std::move(work));
}

quint64 StoreWorker::queue(Work work)
{
    m_lastAsked = ++lastNumber;
    m_jobs.push_back({m_lastAsked, std::move(work)});
    m_wake.wakeAll();
    return m_lastAsked;
}

void StoreWorker::requeue(Job job)
{
    const QMutexLocker lock(&m_mutex);
    m_jobs.push_back(std::move(job));
    m_wake.wakeAll();
}

template<typename Ask>
quint64 StoreWorker::pushAsk(Ask ask)
{
    const QMutexLocker lock(&m_mutex);
    ask.generation = m_generation;
    const quint64 number = ++lastNumber;
    m_jobs.push_back({number, std::move(ask)});
    m_wake.wakeAll();
    return number;
}

quint64 StoreWorker::search(const QString &keyword, int limit)
{
    SearchJob search;
    search.keyword = keyword;
    search.limit = limit;
    return pushAsk(std::move(search));
}

quint64 StoreWorker::read(std::function<QList<MessageInfo>(const QSqlDatabase &)> read)
{
    ReadJob ask;
    ask.read = std::move(read);
    return pushAsk(std::move(ask));
}

void StoreWorker::fillSearchTexts()
{
    const QMutexLocker lock(&m_mutex);
    if (m_fillQueued)
        return;
    m_fillQueued = true;
    m_jobs.push_back({0, FillJob{}});
    m_wake.wakeAll();
}

void StoreWorker::letGo(storesql::QueuedRows rows)
{
    const QMutexLocker lock(&m_mutex);
    m_spentRows.push_back(std::move(rows));
    m_wake.wakeAll();
}

void StoreWorker::retireSearches()
{
    const QMutexLocker lock(&m_mutex);
    ++m_generation;
}

bool StoreWorker::waitFor(quint64 job, int failingMs, int withinMs)
{
    const QDeadlineTimer within =
        withinMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(withinMs);
    QMutexLocker lock(&m_mutex);
    while (m_lastDone < job && !m_stopping && !within.hasExpired()) {
        if (failingMs >= 0 && m_failingSinceMs >= 0 &&
            deadline::nowMs() - m_failingSinceMs >= failingMs)
            break;
        const qint64 step = within.isForever()
                                ? kWaitCheckMs
                                : std::min<qint64>(kWaitCheckMs, within.remainingTime());
        m_progress.wait(&m_mutex, QDeadlineTimer(step));
    }
    return m_lastDone >= job;
}

void StoreWorker::retire()
{
    const QMutexLocker lock(&m_mutex);
    m_retiring = true;
    ++m_generation;
    m_wake.wakeAll();
}

quint64 StoreWorker::lastAsked() const
{
    const QMutexLocker lock(&m_mutex);
    return m_lastAsked;
}

QList<StoreWorker::Outcome> StoreWorker::takeDone()
{
    const QMutexLocker lock(&m_mutex);
    m_told = false;
    return std::exchange(m_done, {});
}

void StoreWorker::report(Outcome outcome)
{
    const QMutexLocker lock(&m_mutex);
    tell(std::move(outcome));
}

void StoreWorker::tell(Outcome outcome)
{
    if (const auto *done = std::get_if<Done>(&outcome))
        m_lastDone = done->job;
    m_done.append(std::move(outcome));
    m_progress.wakeAll();
    wakeOwner();
}

void StoreWorker::wakeOwner()
{
    if (m_told)
        return;
    m_told = true;
    QMetaObject::invokeMethod(this, &StoreWorker::finished, Qt::QueuedConnection);
}

QString StoreWorker::setAsideAs() const
{
    const QMutexLocker lock(&m_mutex);
    return m_setAsideAs;
}

QString StoreWorker::failure() const
{
    const QMutexLocker lock(&m_mutex);
    return m_failure;
}

int StoreWorker::failuresInARow() const
{
    const QMutexLocker lock(&m_mutex);
    return m_failures;
}

void StoreWorker::run()
{
    // A burst's writes wait for a frame of the window, never the window for them.
    osinfo::runBeneathInteractive();
    std::vector<Job> served;
    Job job;
    while (takeNext(job, served)) {
        serve(job);
        served.push_back(std::move(job));
    }
    closeConnection();
    const QMutexLocker lock(&m_mutex);
    m_writerEnded = true;
    m_sliceChanged.wakeAll();
    m_progress.wakeAll();
}

bool StoreWorker::takeNext(Job &job, std::vector<Job> &served)
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        if (m_jobs.empty() && !m_stopping && (!served.empty() || !m_spentRows.empty())) {
            freeSome(served, lock);
            continue;
        }
        if (m_jobs.empty() && !m_stopping && !m_retiring) {
            m_wake.wait(&m_mutex);
            continue;
        }
        if (m_stopping || m_jobs.empty())
            return false;
        // An ask passes the checkpoints before it: they change nothing it reads.
        auto next = m_jobs.begin();
        while (std::next(next) != m_jobs.end() && std::holds_alternative<CheckpointJob>(next->work))
            ++next;
        if (!std::holds_alternative<SearchJob>(next->work) &&
            !std::holds_alternative<ReadJob>(next->work))
            next = m_jobs.begin();
        job = std::move(*next);
        m_jobs.erase(next);
        const bool fill = std::holds_alternative<FillJob>(job.work);
        if (fill)
            m_fillQueued = false;
        // A retired writer only finishes what it was asked to keep.
        if (!m_retiring || !fill)
            break;
    }
    // Retired asks: answered no more.
    if (auto *search = std::get_if<SearchJob>(&job.work);
        search && search->generation != m_generation)
        search->keyword.clear();
    if (auto *ask = std::get_if<ReadJob>(&job.work); ask && ask->generation != m_generation)
        ask->read = nullptr;
    return true;
}

void StoreWorker::freeSome(std::vector<Job> &served, QMutexLocker<QMutex> &lock)
{
    // Outside the lock, and never long before an ask that waits.
    std::vector<storesql::QueuedRows> rows = std::exchange(m_spentRows, {});
    lock.unlock();
    for (Job &done : served) {
        if (auto *write = std::get_if<WriteJob>(&done.work))
            rows.push_back(std::move(write->rows));
    }
    served.clear();
    qsizetype budget = kFreedAtOnce;
    for (storesql::QueuedRows &some : rows) {
        // Rows the owner still holds cost nothing to let go of here.
        if (!some.isDetached()) {
            some = {};
            continue;
        }
        for (auto it = some.begin(); budget > 0 && it != some.end(); --budget)
            it = some.erase(it);
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [](const storesql::QueuedRows &some) { return some.isEmpty(); }),
               rows.end());
    lock.relock();
    for (storesql::QueuedRows &rest : rows)
        m_spentRows.push_back(std::move(rest));
}

void StoreWorker::serve(Job &job)
{
    std::visit([this, number = job.number](auto &work) { serve(number, work); }, job.work);
}

void StoreWorker::serve(quint64 number, OpenJob &)
{
    Opening opening = openFile();
    {
        // open() returns here: the check and the move go on while the window does.
        const QMutexLocker lock(&m_mutex);
        m_opening = opening;
        m_openTried = true;
        m_progress.wakeAll();
    }
    if (opening == Opening::Failed)
        opening = openAgain();
    bool ok = opening != Opening::Failed && checkFile();
    if (ok && storemove::needed(m_db))
        ok = moveFile();
    m_givenUp = !ok;
    report(Done{number, ok, {}});
}

void StoreWorker::serve(quint64 number, WriteJob &write)
{
    Done done{number, true, {}};
    done.ok = !m_givenUp && writeBatch(write.rows, done.fresh);
    report(std::move(done));
}

void StoreWorker::serve(quint64 number, RemoveJob &remove)
{
    int changed = 0;
    const bool ok = !m_givenUp &&
                    untilDone("删消息", [&] { return runStatements(remove.statements, changed); });
    noteChanged(changed);
    report(Done{number, ok, {}});
}

void StoreWorker::serve(quint64 number, SearchJob &search)
{
    if (search.keyword.isEmpty())
        return;
    const bool ok = m_db.isOpen() && !m_givenUp && readSlice(search);
    if (ok && !search.cursor.end && search.hits.size() < search.limit) {
        requeue({number, std::move(search)});
        return;
    }
    Answer answer{number, {}};
    if (ok) {
        if (search.hits.size() > search.limit)
            search.hits.resize(search.limit);
        std::reverse(search.hits.begin(), search.hits.end());
        answer.hits = std::move(search.hits);
    }
    report(std::move(answer));
}

void StoreWorker::serve(quint64 number, ReadJob &ask)
{
    if (!ask.read)
        return;
    Answer answer{number, {}};
    if (m_db.isOpen() && !m_givenUp)
        answer.hits = ask.read(m_db);
    report(std::move(answer));
}

void StoreWorker::serve(quint64, FillJob &)
{
    bool more = false;
    if (!m_givenUp && m_db.isOpen() && fillSlice(more) && more)
        fillSearchTexts();
}

void StoreWorker::serve(quint64 number, CheckpointJob &job)
{
    if (!m_givenUp && m_db.isOpen())
        checkpoint(job.truncate);
    if (number != 0)
        report(Done{number, true, {}});
}

bool StoreWorker::untilDone(const char *what, const std::function<QString()> &attempt)
{
    int pause = kFirstPauseMs;
    for (;;) {
        QString error = m_db.isOpen() ? attempt() : QStringLiteral("not open");
        if (error.isNull() && !stillAtPath()) {
            // Written into a file that is no longer the store's: the job goes again, whole, into
            // the file made at the path, and is reported done only then.
            remakeFile();
            continue;
        }
        if (error.isNull()) {
            notePassed();
            return true;
        }
        if (!pauseAfterFailure(QString::fromUtf8(what), error, pause, false))
            return false;
        // A connection that keeps failing may never pass again (one that found the folder
        // read-only stays so): the next try starts on a fresh one.
        if (failuresInARow() >= kFailingAfter)
            reopenConnection();
    }
}

void StoreWorker::notePassed()
{
    const QMutexLocker lock(&m_mutex);
    m_failingSinceMs = -1;
    m_failure.clear();
    if (std::exchange(m_failures, 0) >= kFailingAfter)
        tell(Fare{Fare::Change::Passed, {}});
}

bool StoreWorker::pauseAfterFailure(const QString &what, QString error, int &pause,
                                    bool endsWhenLetGo)
{
    // The pause counts from the failed try, however long its log line takes to get out.
    const qint64 failedAtMs = deadline::nowMs();
    if (error.isEmpty())
        error = QStringLiteral("unknown error");
    logFailure(what, error);
    QMutexLocker lock(&m_mutex);
    m_failure = error;
    if (m_failingSinceMs < 0)
        m_failingSinceMs = failedAtMs;
    ++m_failures;
    if (m_failures == kFailingAfter)
        tell(Fare{Fare::Change::Failing, m_failure});
    else if (m_failures == kToldAfter)
        tell(Fare{Fare::Change::LongFailing, m_failure});
    // A job asked meanwhile does not cut the pause short: only the stop does.
    const qint64 dueMs = failedAtMs + pause;
    const auto over = [&] { return m_stopping || (endsWhenLetGo && m_retiring); };
    for (qint64 leftMs = pause; !over() && leftMs > 0; leftMs = dueMs - deadline::nowMs())
        m_wake.wait(&m_mutex, QDeadlineTimer(std::min<qint64>(leftMs, kWaitCheckMs)));
    pause = std::min(pause * 2, kLongestPauseMs);
    return !over();
}

bool StoreWorker::writeBatch(const storesql::QueuedRows &rows, QStringList &fresh)
{
    storesql::WriteOutcome outcome;
    const bool written = untilDone("写入", [&] {
        outcome = storesql::writeRows(m_db, rows, m_rules.codec);
        if (outcome.committed)
            return QString();
        return outcome.error.isEmpty() ? QStringLiteral("rolled back") : outcome.error;
    });
    if (!written)
        return false;
    fresh = outcome.fresh;
    const int count = int(rows.size());
    if (count > 32)
        qDebug().noquote() << "[MessageStore] 落库" << count - outcome.refused.size() << "条";
    return true;
}

QString StoreWorker::runStatements(const QList<Statement> &statements, int &changed)
{
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return q.lastError().text() + QStringLiteral(" (begin)");
    changed = 0;
    for (const Statement &statement : statements) {
        q.prepare(statement.sql);
        for (const QVariant &value : statement.values)
            q.addBindValue(value);
        if (!q.exec()) {
            const QString error = q.lastError().text() + QStringLiteral(" (delete)");
            q.finish();
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
            return error;
        }
        changed += q.numRowsAffected();
    }
    q.finish();
    if (q.exec(QStringLiteral("COMMIT")))
        return {};
    const QString error = q.lastError().text() + QStringLiteral(" (commit)");
    QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    return error;
}

bool StoreWorker::fillSlice(bool &more)
{
    QSqlQuery read(m_db);
    QSqlQuery write(m_db);
    bool ok = read.exec(QStringLiteral("BEGIN IMMEDIATE")) &&
              read.prepare(QLatin1String(kUnsearched)) &&
              write.prepare(QLatin1String(kSetSearchText));
    QList<std::pair<qint64, MessageInfo>> rows;
    if (ok) {
        read.bindValue(QStringLiteral(":n"), kSearchTextBatch);
        ok = read.exec();
        while (ok && read.next()) {
            MessageInfo m;
            m.content = read.value(1).toString();
            m.kind = messagekind::decide(read.value(2).toString(), m.content);
            rows.append({read.value(0).toLongLong(), m});
        }
        read.finish();
    }
    for (const auto &[rowid, m] : std::as_const(rows)) {
        if (!ok)
            break;
        write.bindValue(QStringLiteral(":t"), searchtext::folded(searchtext::hitText(m)));
        write.bindValue(QStringLiteral(":r"), rowid);
        ok = write.exec();
    }
    write.finish();
    if (!ok || !read.exec(QStringLiteral("COMMIT"))) {
        // Tried again at the next open: a failing row must not spin.
        qWarning().noquote() << "[MessageStore] 补写搜索文本失败:"
                             << read.lastError().text() + write.lastError().text();
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    more = rows.size() == kSearchTextBatch;
    noteChanged(int(rows.size()));
    if (!more && !rows.isEmpty())
        qDebug().noquote() << "[MessageStore] 搜索文本已补齐";
    return true;
}

void StoreWorker::noteChanged(int rows)
{
    const QMutexLocker lock(&m_mutex);
    m_sinceCheckpoint += rows;
    if (m_sinceCheckpoint < kCheckpointRows)
        return;
    m_sinceCheckpoint = 0;
    m_jobs.push_back({0, CheckpointJob{false}});
}

void StoreWorker::checkpoint(bool truncate)
{
    QSqlQuery q(m_db);
    const QString sql = truncate ? QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")
                                 : QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)");
    if (!q.exec(sql))
        logFailure(QStringLiteral("检查点"), q.lastError().text());
}

void StoreWorker::logFailure(const QString &what, const QString &error)
{
    const QString failure = what + QLatin1Char('|') + error;
    const qint64 now = deadline::nowMs();
    if (failure == m_loggedFailure && now - m_failureLoggedMs < kFailureLogMs) {
        ++m_failureRepeats;
        return;
    }
    if (m_failureRepeats > 0 && failure == m_loggedFailure)
        qWarning().noquote() << "[MessageStore]" << what + QStringLiteral("失败:") << error
                             << QStringLiteral("(一分钟内重复 %1 次)").arg(m_failureRepeats);
    else
        qWarning().noquote() << "[MessageStore]" << what + QStringLiteral("失败:") << error;
    m_loggedFailure = failure;
    m_failureRepeats = 0;
    m_failureLoggedMs = now;
}
