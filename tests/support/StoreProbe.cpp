#include "support/StoreProbe.h"

#include "im/MessageStore.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace testsupport {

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
