/*
 * Counts a conversation's row reads by thread, and can stall those off the GUI thread, from inside
 * SQLite's statement trace. watch() registers load() for new connections, load() installs traced()
 * on each, and traced() compares every statement with the conversation the live PageReads object
 * has set. The object itself holds no data: everything is in one State shared under its mutex.
 */
#include "support/PageReads.h"

#include "support/HangLimit.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <sqlite3.h>

#include <cstring>

namespace testsupport {

namespace {

// The mutex guards every other field, as traced() runs on whichever thread executes the statement.
struct State
{
    QByteArray match;
    int onGui = 0;
    int offGui = 0;
    bool holding = false;
    bool waiting = false;
    bool timedOut = false;
    QMutex mutex;
    QWaitCondition changed;
};

State &state()
{
    static State reads;
    return reads;
}

int traced(unsigned, void *, void *statement, void *sql)
{
    if (!sql || !std::strstr(static_cast<const char *>(sql), "FROM msg WHERE session_id="))
        return 0;
    // The SQL passed in still has its placeholders; only the expanded text shows the bound session
    // id to match. SQLite allocates that text, so it is copied and freed.
    char *expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
    const QByteArray text(expanded);
    sqlite3_free(expanded);
    State &s = state();
    QMutexLocker lock(&s.mutex);
    if (s.match.isEmpty() || !text.contains(s.match))
        return 0;
    // A read on the GUI thread is counted but never held, as blocking there would stop the event
    // loop.
    if (QThread::currentThread() == qApp->thread()) {
        ++s.onGui;
        return 0;
    }
    ++s.offGui;
    const QDeadlineTimer until(kTryLimitMs);
    s.waiting = s.holding;
    // The wait gives up the mutex, so release() can get in. The loop checks `holding` again after
    // each wake-up; if it is still set at the end, the time limit ended the wait.
    while (s.holding && !until.hasExpired())
        s.changed.wait(&s.mutex, until);
    s.timedOut = s.timedOut || s.holding;
    s.waiting = false;
    return 0;
}

int load(sqlite3 *db, char **, const void *)
{
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, &traced, nullptr);
    return SQLITE_OK;
}

} // namespace

void PageReads::watch()
{
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&load));
}

PageReads::PageReads(const QString &conversation)
{
    State &s = state();
    const QMutexLocker lock(&s.mutex);
    s.match = QStringLiteral("session_id='%1'").arg(conversation).toUtf8();
    s.onGui = s.offGui = 0;
    s.holding = s.timedOut = false;
}

PageReads::~PageReads()
{
    // Frees a waiting reader first. release() takes the mutex itself, so it has to run before the
    // lock below, as the mutex is not recursive.
    release();
    const QMutexLocker lock(&state().mutex);
    state().match.clear();
}

void PageReads::hold()
{
    const QMutexLocker lock(&state().mutex);
    state().holding = true;
}

void PageReads::release()
{
    State &s = state();
    const QMutexLocker lock(&s.mutex);
    s.holding = false;
    s.changed.wakeAll();
}

int PageReads::onGuiThread() const
{
    const QMutexLocker lock(&state().mutex);
    return state().onGui;
}

int PageReads::offGuiThread() const
{
    const QMutexLocker lock(&state().mutex);
    return state().offGui;
}

bool PageReads::writerHeld() const
{
    const QMutexLocker lock(&state().mutex);
    return state().waiting;
}

bool PageReads::timedOut() const
{
    const QMutexLocker lock(&state().mutex);
    return state().timedOut;
}

} // namespace testsupport
