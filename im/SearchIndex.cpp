#include "im/SearchIndex.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace {

// Rows only (the text stays in the table), without positions: the pieces a row holds, in the
// case the search text was folded to.
const char *const kCreateIndex =
    "CREATE VIRTUAL TABLE msg_search USING fts5(search_text, content='', detail=none, "
    "columnsize=0, tokenize='trigram case_sensitive 1')";

// An index without its text is told exactly what a row held when the row goes or changes.
const char *const kKeepers[] = {
    "CREATE TRIGGER msg_search_added AFTER INSERT ON msg WHEN new.search_text IS NOT NULL BEGIN "
    "INSERT INTO msg_search(rowid, search_text) VALUES (new.rowid, new.search_text); END",
    "CREATE TRIGGER msg_search_removed AFTER DELETE ON msg WHEN old.search_text IS NOT NULL BEGIN "
    "INSERT INTO msg_search(msg_search, rowid, search_text) VALUES ('delete', old.rowid, "
    "old.search_text); END",
    "CREATE TRIGGER msg_search_changed AFTER UPDATE OF search_text ON msg WHEN old.search_text IS "
    "NOT new.search_text BEGIN INSERT INTO msg_search(msg_search, rowid, search_text) SELECT "
    "'delete', old.rowid, old.search_text WHERE old.search_text IS NOT NULL; INSERT INTO "
    "msg_search(rowid, search_text) SELECT new.rowid, new.search_text WHERE new.search_text IS "
    "NOT NULL; END",
};

const char *const kParts =
    "SELECT count(*) FROM sqlite_master WHERE name IN ('msg_search', 'msg_search_added', "
    "'msg_search_removed', 'msg_search_changed')";

// A table moved to a newer layout leaves the index behind without what kept it.
const char *const kDropParts[] = {
    "DROP TRIGGER IF EXISTS msg_search_added",
    "DROP TRIGGER IF EXISTS msg_search_removed",
    "DROP TRIGGER IF EXISTS msg_search_changed",
    "DROP TABLE IF EXISTS msg_search",
};

const char *const kFill = "INSERT INTO msg_search(rowid, search_text) SELECT rowid, search_text "
                          "FROM msg WHERE search_text IS NOT NULL";

constexpr int kAllParts = 4;

QString quoted(const QString &piece)
{
    QString text = piece;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool build(QSqlQuery &q)
{
    for (const char *statement : kDropParts) {
        if (!q.exec(QLatin1String(statement)))
            return false;
    }
    if (!q.exec(QLatin1String(kCreateIndex)))
        return false;
    for (const char *statement : kKeepers) {
        if (!q.exec(QLatin1String(statement)))
            return false;
    }
    return q.exec(QLatin1String(kFill));
}

} // namespace

namespace searchindex {

QString matchQuery(const QString &foldedKeyword)
{
    // Text SQLite would read otherwise than Qt writes it is matched row by row.
    if (!foldedKeyword.isValidUtf16() || foldedKeyword.contains(QChar(0)))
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

} // namespace searchindex
