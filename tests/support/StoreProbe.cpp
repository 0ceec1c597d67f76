#include "support/StoreProbe.h"

#include "im/MessageStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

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
    int count = -1;
    {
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

QStringList rowsWithId(const QString &account, const QString &msgId)
{
    QStringList rows;
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase("QSQLITE", "probe");
        probe.setDatabaseName(storeFilePath(account));
        if (probe.open()) {
            QSqlQuery q(probe);
            q.prepare("SELECT session_id, sender_id, content FROM msg WHERE id=?");
            q.addBindValue(msgId);
            if (q.exec()) {
                while (q.next()) {
                    rows.append(q.value(0).toString() + '|' + q.value(1).toString() + '|' +
                                q.value(2).toString());
                }
            }
        }
    }
    QSqlDatabase::removeDatabase("probe");
    rows.sort();
    return rows;
}

QStringList ids(const QList<MessageInfo> &list)
{
    QStringList out;
    for (const MessageInfo &m : list)
        out.append(m.msgId);
    return out;
}

} // namespace testsupport
