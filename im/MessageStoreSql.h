#pragma once

#include "core/Records.h"
#include "im/SearchIndex.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <limits>
#include <memory>

class QSqlQuery;

// The message table's rows as the store (im/MessageStore.h) writes and reads them, on whichever
// of its connections: its worker's, which writes, the one its searches are read on, or the GUI
// thread's, which only reads.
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

// How the store names a row and reads one back (MessageStore::messageKey and readMessageRow):
// every statement goes through them.
struct RowCodec
{
    std::function<QString(const MessageInfo &)> key;
    std::function<MessageInfo(const QSqlQuery &)> read;
};

// What became of rows given to writeRows.
struct WriteOutcome
{
    // False when the batch was rolled back (or never began): none of it is on disk, and it is
    // to be written again.
    bool committed = false;
    // Rows the file did not hold before, once committed.
    QList<QString> fresh;
    // Rows a constraint of the table refuses: they can never be written.
    QList<QString> refused;
    // Why the batch did not commit.
    QString error;
};

// The writer's settings: write-ahead log, a commit synced before it counts, a bounded log, a
// short wait for a lock another process holds (the worker waits again itself).
void applyWriterPragmas(const QSqlDatabase &db);
// The connection the writer's searches are read on, beside it.
void applySearchPragmas(const QSqlDatabase &db);
// The GUI thread's reading connection: it never waits for a lock.
void applyReaderPragmas(const QSqlDatabase &db);

// Whether a failed statement can never succeed with these values (a constraint, a value too
// big or of the wrong type), unlike a lock, a full disk or an I/O error, which pass.
bool refusedForGood(const QSqlError &error);

// Writes the rows in one transaction that takes the write lock first, in the order of their time
// and then of their queueing, so that rows near in time are near on disk. A row the table
// refuses is left out; any other failure rolls the whole batch back.
WriteOutcome writeRows(QSqlDatabase db, const QueuedRows &rows, const RowCodec &codec);

// A statement reading whole rows (MessageStore::readMessageRow), the local path included: "%1"
// in `pattern` stands for them.
QString readSql(const char *pattern);

// Where a keyword search read newest first in slices goes on: before this row in the order of
// seq, then rowid.
struct SearchCursor
{
    qint64 seq = std::numeric_limits<qint64>::max();
    qint64 rowid = std::numeric_limits<qint64>::max();
    // Rows written after the search began have larger rowids: it leaves them out.
    qint64 ceiling = -1;
    bool end = false;
};

// The two statements of one of the search index's roads: how many rows it gives, and the rows.
struct IndexStatements
{
    bool asked = false;
    std::unique_ptr<QSqlQuery> count;
    std::unique_ptr<QSqlQuery> rows;
};

// The statements a search reads its slices with on one connection, prepared at its first slice
// and kept for the next ones, and for the next search, until the connection closes: the
// connection's owner drops them before.
class SearchStatements
{
public:
    explicit SearchStatements(const QSqlDatabase &db);
    ~SearchStatements();
    SearchStatements(const SearchStatements &) = delete;
    SearchStatements &operator=(const SearchStatements &) = delete;

    const QSqlDatabase &database() const { return m_db; }
    // Prepares them unless they are: false when one cannot be.
    bool ready();
    QSqlQuery &sliceEnd() { return *m_sliceEnd; }
    QSqlQuery &slice() { return *m_slice; }
    // The statements that read the search index (im/SearchIndex.h) by a road, prepared at the
    // road's first search: none when the file has no index, asked once for each road.
    IndexStatements *index(searchindex::Road road);

private:
    QSqlDatabase m_db;
    std::unique_ptr<QSqlQuery> m_sliceEnd;
    std::unique_ptr<QSqlQuery> m_slice;
    IndexStatements m_byPieces;
    IndexStatements m_byBeginning;
};

// The search's next slice: at most `rows` rows from the cursor on, newest first, of which those
// whose search hit text holds the keyword are appended to `hits`; the cursor moves past them.
// A row changed or deleted before its slice is read as it is then. False when a query failed.
// The search text is read beside the time in an index of its own: a table row is read for a
// hit alone. A keyword the search index can be asked for, and which at most `rows` rows may
// hold, is answered whole at the first slice from the rows the index gives.
bool searchSlice(SearchStatements &statements, const RowCodec &codec, const QString &keyword,
                 int rows, SearchCursor &cursor, QList<MessageInfo> &hits);

// The newest `limit` messages whose search hit text (core/SearchText.h) holds the keyword,
// whatever its case; oldest first. False in `ok` when the query failed.
QList<MessageInfo> search(const QSqlDatabase &db, const RowCodec &codec, const QString &keyword,
                          int limit, bool *ok = nullptr);

} // namespace storesql
