#include "im/SearchIndex.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// Rows only (the text stays in the table), without positions: the pieces a row holds, in the
// case the search text was folded to. Each text goes in with two characters past its end
// (`char(1, 1)` in every statement below, in the catch-up and in the keepers alike), so that
// each of its characters begins a piece: a keyword of one or two characters is asked for the
// pieces that begin with it.
const char *const kCreateIndex =
    "CREATE VIRTUAL TABLE msg_search USING fts5(search_text, content='', detail=none, "
    "columnsize=0, tokenize='trigram case_sensitive 1')";
// The rows up to `upto` are in the index; those after it are put in by catchUp, all at once:
// the index written a row at a time, as each is written, costs a write of its own for each.
// What keeps the index bears its layout's names: a file whose index was made by an earlier
// layout (its texts put in as they are) keeps that index's own keepers, which nothing here
// reads or feeds, until ensure() makes it anew.
const char *const kCreateState = "CREATE TABLE msg_search_upto (upto INTEGER NOT NULL)";
const char *const kStartState = "INSERT INTO msg_search_upto (upto) VALUES (0)";

// A row whose text is longer than searchindex::kLongestIndexed ("%1" below) is listed here
// instead, and read whole by every search: its pieces would cost the writer and the file far
// more than its text does.
const char *const kCreateLong = "CREATE TABLE msg_search_long (rowid INTEGER PRIMARY KEY)";

// An index without its text is told exactly what a row held when the row goes or changes. The
// newest rows deleted take `upto` down with them: a new row takes the place of the last one in
// the file, and catchUp puts it in.
const char *const kKeepers[] = {
    "CREATE TRIGGER msg_search_row_gone AFTER DELETE ON msg WHEN old.rowid <= (SELECT upto FROM "
    "msg_search_upto) BEGIN INSERT INTO msg_search(msg_search, rowid, search_text) SELECT "
    "'delete', old.rowid, old.search_text || char(1, 1) WHERE length(old.search_text) <= %1; "
    "DELETE FROM msg_search_long WHERE rowid = old.rowid; UPDATE msg_search_upto SET upto = "
    "(SELECT coalesce(max(rowid), 0) FROM msg) WHERE upto > (SELECT coalesce(max(rowid), 0) FROM "
    "msg); END",
    "CREATE TRIGGER msg_search_row_edited AFTER UPDATE OF search_text ON msg WHEN "
    "old.search_text IS NOT new.search_text AND old.rowid <= (SELECT upto FROM msg_search_upto) "
    "BEGIN INSERT INTO msg_search(msg_search, rowid, search_text) SELECT 'delete', old.rowid, "
    "old.search_text || char(1, 1) WHERE length(old.search_text) <= %1; DELETE FROM "
    "msg_search_long WHERE rowid = old.rowid; INSERT INTO msg_search(rowid, search_text) SELECT "
    "new.rowid, new.search_text || char(1, 1) WHERE length(new.search_text) <= %1; INSERT INTO "
    "msg_search_long(rowid) SELECT new.rowid WHERE length(new.search_text) > %1; END",
};

const char *const kParts =
    "SELECT count(*) FROM sqlite_master WHERE name IN ('msg_search', 'msg_search_upto', "
    "'msg_search_long', 'msg_search_row_gone', 'msg_search_row_edited')";

// A table moved to a newer layout leaves the index behind without what kept it; an index of
// the earlier layout goes with its keepers.
const char *const kDropParts[] = {
    "DROP TRIGGER IF EXISTS msg_search_row_gone", "DROP TRIGGER IF EXISTS msg_search_row_edited",
    "DROP TRIGGER IF EXISTS msg_search_removed",  "DROP TRIGGER IF EXISTS msg_search_changed",
    "DROP TABLE IF EXISTS msg_search_upto",       "DROP TABLE IF EXISTS msg_search_state",
    "DROP TABLE IF EXISTS msg_search_long",       "DROP TABLE IF EXISTS msg_search",
};

const char *const kCatchUp[] = {
    "INSERT INTO msg_search(rowid, search_text) SELECT rowid, search_text || char(1, 1) FROM msg "
    "WHERE rowid > (SELECT upto FROM msg_search_upto) AND length(search_text) <= %1",
    "INSERT INTO msg_search_long(rowid) SELECT rowid FROM msg WHERE rowid > (SELECT upto FROM "
    "msg_search_upto) AND length(search_text) > %1",
    "UPDATE msg_search_upto SET upto = (SELECT max(rowid) FROM msg) WHERE upto < (SELECT "
    "coalesce(max(rowid), 0) FROM msg)",
};

constexpr int kAllParts = 5;

const char *const kHasState = "SELECT 1 FROM sqlite_master WHERE name = 'msg_search_upto'";

QString sql(const char *statement)
{
    const QString text = QString::fromLatin1(statement);
    return text.contains(QLatin1String("%1")) ? text.arg(searchindex::kLongestIndexed) : text;
}

QString quoted(const QString &piece)
{
    QString text = piece;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool runCatchUp(QSqlQuery &q)
{
    for (const char *statement : kCatchUp) {
        if (!q.exec(sql(statement)))
            return false;
    }
    return true;
}

bool dropParts(QSqlQuery &q)
{
    for (const char *statement : kDropParts) {
        if (!q.exec(QLatin1String(statement)))
            return false;
    }
    return true;
}

bool build(QSqlQuery &q)
{
    if (!dropParts(q))
        return false;
    for (const char *statement : {kCreateIndex, kCreateState, kStartState, kCreateLong}) {
        if (!q.exec(QLatin1String(statement)))
            return false;
    }
    for (const char *statement : kKeepers) {
        if (!q.exec(sql(statement)))
            return false;
    }
    return runCatchUp(q);
}

} // namespace

namespace searchindex {

Road road(const QString &foldedKeyword)
{
    // Text SQLite would read otherwise than Qt writes is matched row by row.
    if (foldedKeyword.isEmpty() || !foldedKeyword.isValidUtf16() ||
        foldedKeyword.contains(QChar(0)))
        return Road::None;
    return foldedKeyword.toUcs4().size() < 3 ? Road::Beginnings : Road::Pieces;
}

QString matchQuery(const QString &foldedKeyword)
{
    if (road(foldedKeyword) != Road::Pieces)
        return {};
    const QList<uint> points = foldedKeyword.toUcs4();
    QStringList pieces;
    for (qsizetype i = 0; i + 3 <= points.size() && pieces.size() < kPieces; ++i) {
        const QString piece = quoted(
            QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()) + i, 3));
        if (!pieces.contains(piece))
            pieces.append(piece);
    }
    return pieces.join(QLatin1String(" AND "));
}

bool ensure(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    if (q.exec(QLatin1String(kParts)) && q.next() && q.value(0).toInt() == kAllParts)
        return true;
    q.finish();
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        qWarning().noquote() << "[MessageStore] 搜索索引无法建立:" << q.lastError().text();
        return false;
    }
    if (build(q) && q.exec(QStringLiteral("COMMIT")))
        return true;
    qWarning().noquote() << "[MessageStore] 搜索索引无法建立:" << q.lastError().text();
    q.exec(QStringLiteral("ROLLBACK"));
    return false;
}

void drop(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    const bool dropped = q.exec(QStringLiteral("BEGIN IMMEDIATE")) && dropParts(q) &&
                         q.exec(QStringLiteral("COMMIT"));
    if (dropped) {
        qWarning().noquote() << "[MessageStore] 搜索索引已移除, 下次打开时重建";
        return;
    }
    qWarning().noquote() << "[MessageStore] 搜索索引无法移除:" << q.lastError().text();
    q.exec(QStringLiteral("ROLLBACK"));
}

bool catchUp(const QSqlDatabase &db, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(QLatin1String(kHasState)) && !q.next())
        return true;
    q.finish();
    if (runCatchUp(q))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

} // namespace searchindex
