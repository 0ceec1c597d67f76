#pragma once

#include "core/Records.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

class QSqlQuery;

// The message table's rows as the store (im/MessageStore.h) writes and reads them, on whichever
// of its connections: the GUI thread's or its search thread's.
namespace storesql {

// A message waiting to be written, and when its key was first queued since its last write.
struct QueuedRow
{
    MessageInfo message;
    quint64 stamp = 0;
};
// By MessageStore::rowKey.
using QueuedRows = QHash<QString, QueuedRow>;
// The smallest stamp among the rows; `none` when there are none.
quint64 oldestStamp(const QueuedRows &rows, quint64 none);

// What became of rows given to writeRows.
struct WriteOutcome
{
    QList<QString> written;
    // Rows that failed on their own; they are not tried again.
    QList<QString> failed;
    // False when the batch was rolled back (or never began): none of `written` is on disk.
    bool committed = false;
};

// The settings every connection to the store's file runs with (write-ahead log, waits for a
// lock held by another).
void applyPragmas(const QSqlDatabase &db);

// Writes the rows in one transaction: all of them, or (sliced, on the GUI thread) as many as the
// turn's budget leaves time for, one at least.
WriteOutcome writeRows(QSqlDatabase db, const QueuedRows &rows, bool sliced);

// A statement reading whole rows (MessageStore::readMessageRow), the local path included: "%1"
// in `pattern` stands for them.
QString readSql(const char *pattern);

// The newest `limit` messages whose search hit text (core/SearchText.h) holds the keyword,
// whatever its case; oldest first.
QList<MessageInfo> search(const QSqlDatabase &db, const QString &keyword, int limit);

} // namespace storesql
