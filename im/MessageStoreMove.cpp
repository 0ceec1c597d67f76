#include "im/MessageStoreMove.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const char *const kTable = "msg";
// Where a cut-short move left the rows it had set aside.
const char *const kLeftover = "msg_by_id";
// An old-layout `msg` found beside a leftover is set aside under this name while its rows move;
// the name never outlives the move's transaction.
const char *const kSetAside = "msg_set_aside";

const char *const kRenameOld = "ALTER TABLE msg RENAME TO %1";
// By column name, the columns both tables have: what the new table has besides takes its
// default. A row the new table already holds under its key is the later copy and stays. Rows go
// in by time, so that rows near in time are near on disk.
const char *const kCopyOld = "INSERT INTO msg (%1) SELECT %1 FROM %2 WHERE true ORDER BY seq "
                             "ON CONFLICT DO NOTHING";
const char *const kDropOld = "DROP TABLE %1";

QString quoted(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

bool hasTable(QSqlQuery &q, const QString &name)
{
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?"));
    q.addBindValue(name);
    const bool found = q.exec() && q.next();
    q.finish();
    return found;
}

// A table whose rows cannot be moved (a shape no version of ours wrote) is renamed to this
// name and a number, never dropped with its rows.
const char *const kAsidePrefix = "msg_aside_";

struct Column
{
    QString name;
    int keyPosition = 0;
    bool required = false; // NOT NULL without a default
};

QList<Column> columnsOf(QSqlQuery &q, const QString &table)
{
    QList<Column> columns;
    if (q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)))) {
        while (q.next())
            columns.append({q.value(1).toString(), q.value(5).toInt(),
                            q.value(3).toInt() != 0 && q.value(4).isNull()});
    }
    q.finish();
    return columns;
}

// Rows are keyed by conversation, sender and id in that order.
bool currentLayout(const QList<Column> &columns)
{
    const QLatin1String key[] = {QLatin1String("session_id"), QLatin1String("sender_id"),
                                 QLatin1String("id")};
    int matched = 0;
    for (const Column &column : columns) {
        if (column.keyPosition == 0)
            continue;
        if (column.keyPosition > 3 || column.name != key[column.keyPosition - 1])
            return false;
        ++matched;
    }
    return matched == 3;
}

bool exec(QSqlQuery &q, const QString &sql)
{
    if (q.exec(sql))
        return true;
    qWarning().noquote() << "[MessageStore] 升级消息表失败:" << q.lastError().text();
    return false;
}

bool setAside(QSqlQuery &q, const QString &source)
{
    QString name;
    for (int n = 1; name.isEmpty() || hasTable(q, name); ++n)
        name = QLatin1String(kAsidePrefix) + QString::number(n);
    qWarning().noquote() << "[MessageStore] 无法迁移的旧表已另存为" << name;
    return exec(q, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(source), quoted(name)));
}

// Copies a table's rows into `msg` and drops it; its indexes go with it. A table that lacks what
// a row needs, or whose rows do not go in, is set aside whole.
bool drain(QSqlQuery &q, const QString &source, int &moved)
{
    QStringList names;
    QStringList sourceNames;
    for (const Column &column : columnsOf(q, source))
        sourceNames.append(column.name);
    bool complete = true;
    for (const Column &column : columnsOf(q, QLatin1String(kTable))) {
        if (sourceNames.contains(column.name))
            names.append(quoted(column.name));
        else if (column.required)
            complete = false;
    }
    if (!complete || names.isEmpty())
        return setAside(q, source);
    if (!exec(q, QStringLiteral("SAVEPOINT drain")))
        return false;
    if (!q.exec(QString::fromLatin1(kCopyOld).arg(names.join(QLatin1String(", ")), source))) {
        qWarning().noquote() << "[MessageStore] 旧表的行无法迁移:" << q.lastError().text();
        q.finish();
        return exec(q, QStringLiteral("ROLLBACK TO drain")) &&
               exec(q, QStringLiteral("RELEASE drain")) && setAside(q, source);
    }
    moved += q.numRowsAffected();
    return exec(q, QStringLiteral("RELEASE drain")) &&
           exec(q, QString::fromLatin1(kDropOld).arg(source));
}

// A `msg` of an earlier version of the current layout, kept beside a leftover, lacks what was
// added since; the indexes may name it.
bool addMissing(QSqlQuery &q, const QList<storemove::AddedColumn> &added)
{
    QStringList present;
    for (const Column &column : columnsOf(q, QLatin1String(kTable)))
        present.append(column.name);
    for (const storemove::AddedColumn &column : added) {
        if (!present.contains(column.name) && !exec(q, column.statement))
            return false;
    }
    return true;
}

bool moveRows(QSqlQuery &q, const QString &createTable, const QList<storemove::AddedColumn> &added,
              const QStringList &indexes, int &moved)
{
    QStringList sources;
    if (hasTable(q, QLatin1String(kTable)) && !currentLayout(columnsOf(q, QLatin1String(kTable)))) {
        if (!exec(q, QString::fromLatin1(kRenameOld).arg(QLatin1String(kSetAside))))
            return false;
        sources.append(QLatin1String(kSetAside));
    }
    // A leftover is older than any `msg` beside it: that one was made after the leftover.
    if (hasTable(q, QLatin1String(kLeftover)))
        sources.append(QLatin1String(kLeftover));
    if (!exec(q, createTable) || !addMissing(q, added))
        return false;
    for (const QString &source : std::as_const(sources)) {
        if (!drain(q, source, moved))
            return false;
    }
    for (const QString &index : indexes) {
        if (!exec(q, index))
            return false;
    }
    return true;
}

} // namespace

namespace storemove {

bool needed(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (hasTable(q, QLatin1String(kLeftover)))
        return true;
    return hasTable(q, QLatin1String(kTable)) &&
           !currentLayout(columnsOf(q, QLatin1String(kTable)));
}

int run(QSqlDatabase &db, const QString &createTable, const QList<AddedColumn> &added,
        const QStringList &indexes)
{
    QSqlQuery q(db);
    // The write lock is taken first: no other writer can come between the steps.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        qWarning().noquote() << "[MessageStore] 开启事务失败:" << q.lastError().text();
        return -1;
    }
    int moved = 0;
    if (!moveRows(q, createTable, added, indexes, moved)) {
        q.finish();
        q.exec(QStringLiteral("ROLLBACK"));
        return -1;
    }
    if (!q.exec(QStringLiteral("COMMIT"))) {
        qWarning().noquote() << "[MessageStore] 提交事务失败:" << q.lastError().text();
        q.exec(QStringLiteral("ROLLBACK"));
        return -1;
    }
    qDebug().noquote() << "[MessageStore] 消息表已按会话、发送者和消息id重建," << moved << "条";
    return moved;
}

} // namespace storemove
