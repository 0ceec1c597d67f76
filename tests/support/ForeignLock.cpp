/*
 * Takes a SQLite write lock on a second thread and keeps it until told to let go. The constructor
 * blocks until the attempt is over, so held() is settled from then on and stays true even after
 * the release. Both threads share the flags under one mutex and signal through one condition.
 */
#include "support/ForeignLock.h"

#include <QDeadlineTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

namespace testsupport {

ForeignLock::ForeignLock(const QString &path)
{
    m_thread = QThread::create([this, path] { run(path); });
    m_thread->start();
    QMutexLocker lock(&m_mutex);
    while (!m_tried)
        m_changed.wait(&m_mutex);
}

ForeignLock::~ForeignLock()
{
    release();
    m_thread->wait();
    delete m_thread;
}

bool ForeignLock::held() const
{
    const QMutexLocker lock(&m_mutex);
    return m_held;
}

void ForeignLock::release()
{
    const QMutexLocker lock(&m_mutex);
    m_release = true;
    m_changed.wakeAll();
}

void ForeignLock::releaseAfter(int ms)
{
    const QMutexLocker lock(&m_mutex);
    m_releaseAfterMs = ms;
    m_changed.wakeAll();
}

void ForeignLock::run(const QString &path)
{
    // Connection names are global to the process; the object's address keeps two locks apart.
    const QString name = QStringLiteral("foreign_lock_%1").arg(quintptr(this));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery q(db);
        const bool held = db.open() && q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        {
            QMutexLocker lock(&m_mutex);
            m_held = held;
            m_tried = true;
            m_changed.wakeAll();
            QDeadlineTimer until(QDeadlineTimer::Forever);
            while (!m_release) {
                if (m_releaseAfterMs >= 0) {
                    // The delay counts from this wake-up, and -1 marks it as taken, so a later
                    // releaseAfter() can set a new one.
                    until = QDeadlineTimer(m_releaseAfterMs);
                    m_releaseAfterMs = -1;
                }
                if (!m_changed.wait(&m_mutex, until))
                    break;
            }
        }
        if (held)
            q.exec(QStringLiteral("ROLLBACK"));
        q.finish();
        db.close();
    }
    // The database and query objects must be gone before the connection is removed, hence the
    // inner block.
    QSqlDatabase::removeDatabase(name);
}

} // namespace testsupport
