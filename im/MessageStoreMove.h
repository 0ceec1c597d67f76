#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Store files written when a message row was keyed by its id alone keep their rows in a `msg`
// table of that layout; a move into the current layout that was cut short left them in
// `msg_by_id`, beside no `msg`, an old-layout one, or a current one holding part of the rows.
namespace storemove {

// Whether the file's rows need moving: an old-layout `msg`, or a `msg_by_id` left beside any
// `msg`. Reads the schema only.
bool needed(const QSqlDatabase &db);

// A column later versions added to `msg`, and the statement that adds it to a table made before.
struct AddedColumn
{
    QString name;
    QString statement;
};

// Moves every row into a `msg` table made by `createTable`, gives it the `added` columns it
// lacks and makes its `indexes`, all in one transaction, from whichever point an earlier move
// stopped at. Tables are emptied newest first, so a row stored again later wins over its older
// copy. The rows moved, or -1 when the move failed and the file is as it was.
int run(QSqlDatabase &db, const QString &createTable, const QList<AddedColumn> &added,
        const QStringList &indexes);

} // namespace storemove
