/*
 * Reads a message store's SQLite file through a short-lived connection named "probe", apart from
 * the store's own. The row readers share rowsFound(), which binds the values, joins the columns
 * and sorts, so a test can compare whole lists. They give an empty list both for an unreadable
 * file and for no match; rowsOnDisk() tells these apart with -1 and 0.
 */
#include "support/StoreProbe.h"

#include "im/MessageStore.h"
#include "support/LogCapture.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

namespace testsupport {

const char *const kOldLayoutTable =
    "CREATE TABLE msg ( id TEXT PRIMARY KEY, session_id TEXT NOT NULL, seq INTEGER NOT NULL, "
    "sender_id TEXT NOT NULL DEFAULT '', receiver_id TEXT NOT NULL DEFAULT '', content TEXT NOT "
    "NULL DEFAULT '', msg_type TEXT NOT NULL DEFAULT 'text', is_self INTEGER NOT NULL DEFAULT 0, "
    "duration INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'received', effect TEXT "
    "NOT NULL DEFAULT '', reply_id TEXT NOT NULL DEFAULT '', reply_from TEXT NOT NULL DEFAULT '', "
    "reply_content TEXT NOT NULL DEFAULT '', mentioned TEXT NOT NULL DEFAULT '', is_mention_all "
    "INTEGER NOT NULL DEFAULT 0)";

QString storeFilePath(const QString &account)
{
    return MessageStore::folder() + "/" + MessageStore::fileNameFor(account);
}

int rowsOnDisk(const QString &account)
{
    // Stays -1 when the open or the query fails, for instance when the file has no msg table; an
    // empty table gives 0.
    int count = -1;
    {
        // The inner block ends the life of the query and the handle before removeDatabase() below;
        // Qt warns about a connection removed while still in use.
        QSqlDatabase probe = QSqlDatabase::addDatabase("QSQLITE", "probe");
        probe.setDatabaseName(storeFilePath(account));
        if (probe.open()) {
            QSqlQuery q(probe);
            if (q.exec("SELECT COUNT(*) FROM msg") && q.next())
                count = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("probe");
    return count;
}

namespace {

// Each row `select` finds with `values` bound, its columns joined by '|', sorted.
QStringList rowsFound(const QString &path, const char *select, const QVariantList &values)
{
    QStringList rows;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase("QSQLITE", "probe");
        probe.setDatabaseName(path);
        if (probe.open()) {
            QSqlQuery q(probe);
            q.prepare(select);
            // Values fill the ? marks by position, so their order must follow the statement's.
            for (const QVariant &value : values)
                q.addBindValue(value);
            if (q.exec()) {
                while (q.next()) {
                    QStringList columns;
                    for (int i = 0; i < q.record().count(); ++i)
                        columns.append(q.value(i).toString());
                    // A NULL column becomes an empty string and its separator stays: id m1, status
                    // sent and no path give "m1|sent|".
                    rows.append(columns.join('|'));
                }
            }
        }
    }
    QSqlDatabase::removeDatabase("probe");
    // The statements have no ORDER BY, so sorting makes the result independent of the table's
    // order. It compares text: "m10" comes before "m2".
    rows.sort();
    return rows;
}

} // namespace

QStringList rowsWithId(const QString &account, const QString &msgId)
{
    return rowsFound(storeFilePath(account),
                     "SELECT session_id, sender_id, content FROM msg WHERE id=?", {msgId});
}

QStringList ownRowsIn(const QString &path, const QString &sessionId)
{
    return rowsFound(path,
                     "SELECT id, status, local_path FROM msg WHERE is_self=1 AND session_id=?",
                     {sessionId});
}

QStringList idsFrom(const QString &path, const QString &sessionId, const QString &sender)
{
    return rowsFound(path, "SELECT id FROM msg WHERE session_id=? AND sender_id=?",
                     {sessionId, sender});
}

int failedWrites(const LogCapture &log)
{
    const QStringList lines = log.offGuiThread();
    // Counts only lines logged off the GUI thread that begin with this prefix, so a change to the
    // store's log text must be made here too.
    return int(std::count_if(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.startsWith(QStringLiteral("[MessageStore] 写入失败:"));
    }));
}

QStringList ids(const QList<MessageInfo> &list)
{
    QStringList out;
    for (const MessageInfo &m : list)
        out.append(m.msgId);
    return out;
}

} // namespace testsupport
