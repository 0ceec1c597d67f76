/*
 * Runs a passive checkpoint of a database file on a short-lived thread that opens and removes its
 * own connection. start() turns a request down while the last thread runs; otherwise it clears
 * that thread away and makes the next. The destructor waits too, so no thread outlives its owner.
 * The test hook is shared by all instances, under a mutex.
 */
#include "im/StoreCheckpointer.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

const char *const kConnectionName = "nuvarin_msg_checkpoint";

QMutex hookMutex;
std::function<void()> hook;

std::function<void()> currentHook()
{
    // Returns a copy, so that the hook runs with the mutex free and a slow one does not block
    // setHook().
    const QMutexLocker lock(&hookMutex);
    return hook;
}

void checkpoint(const QString &path)
{
    if (const std::function<void()> hooked = currentHook())
        hooked();
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnectionName));
        db.setDatabaseName(path);
        if (!db.open()) {
            qWarning().noquote() << "[MessageStore] 检查点打开本地消息库失败:"
                                 << db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)")))
                qWarning().noquote() << "[MessageStore] 检查点失败:" << q.lastError().text();
        }
        db.close();
    }
    // Qt wants no handle or query left on a connection when it is removed; the block above ends
    // their lives first.
    QSqlDatabase::removeDatabase(QLatin1String(kConnectionName));
}

} // namespace

StoreCheckpointer::~StoreCheckpointer()
{
    wait();
}

bool StoreCheckpointer::start(const QString &path)
{
    if (m_thread && !m_thread->isFinished())
        return false;
    // The thread has finished or was never made, so this hardly waits: it frees the old object
    // before the pointer is overwritten.
    wait();
    m_thread = QThread::create([path] { checkpoint(path); });
    m_thread->start();
    return true;
}

void StoreCheckpointer::wait()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void StoreCheckpointer::setHook(std::function<void()> replacement)
{
    const QMutexLocker lock(&hookMutex);
    hook = std::move(replacement);
}
