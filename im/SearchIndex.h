#pragma once

#include <QSqlDatabase>
#include <QString>

// The message search's index beside the table: for each row, the three-character pieces of its
// search text (core/SearchText.h) and of its end, so that a keyword reads the rows holding its
// pieces, or a piece beginning with it, instead of every row's text. The index names rows only and
// may name more than match: a row it gives is always checked against its own text.
namespace searchindex {

// How the index is asked for a folded keyword: by its three-character pieces, all of which a
// row holds, or, for a keyword of one or two characters, by the pieces that begin with it.
// Text SQLite would read otherwise than Qt writes, and no text at all, are not asked.
enum class Road { None, Pieces, Beginnings };
Road road(const QString &foldedKeyword);

// The full-text query for a folded keyword: its distinct three-character pieces, at most
// kPieces of them. Empty unless the keyword's road is Pieces.
QString matchQuery(const QString &foldedKeyword);
constexpr int kPieces = 16;
// Texts longer than this, in characters, are not in the index: every search reads them whole.
constexpr int kLongestIndexed = 4096;

// Makes the index and what keeps it with the table's rows unless the file has both, filled with
// the rows already there in the same transaction: a file holds the whole of it or none. A file
// it cannot be made in is searched row by row; false then.
bool ensure(const QSqlDatabase &db);

// Puts the rows written since it last ran in the index, in one statement: a write's rows go in
// within its transaction. Until they do, a search reads them row by row. True when the file has
// no index; false with the error when a statement failed.
bool catchUp(const QSqlDatabase &db, QString *error = nullptr);

// Takes the index and what keeps it out of the file, for one that failed: rows are written and
// deleted without it, searched row by row, and ensure() makes it anew at the next open.
void drop(const QSqlDatabase &db);

} // namespace searchindex
