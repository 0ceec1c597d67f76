#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

class LogCapture;

// The message store's database file of `account`.
QString storeFilePath(const QString &account);

// Counts the "msg" rows in the store file of `account` through a connection of its own, so the
// store's queue is not flushed; -1 when the file cannot be read.
int rowsOnDisk(const QString &account);

// The rows of `account`'s store file that carry the message id, each "session|sender|content",
// sorted; read through a connection of its own, so the store's queue is not flushed.
QStringList rowsWithId(const QString &account, const QString &msgId);

// The rows the account sent in `sessionId`, each "id|status|local_path", sorted, read from the
// store file at `path` through a connection of its own (another process may be writing it).
QStringList ownRowsIn(const QString &path, const QString &sessionId);

// The ids of the messages `sender` wrote in `sessionId`, sorted, read from the store file at
// `path` through a connection of its own; empty when the file cannot be read.
QStringList idsFrom(const QString &path, const QString &sessionId, const QString &sender);

// The `msg` table as files written before rows were keyed by conversation and sender have it:
// its id alone is the key.
extern const char *const kOldLayoutTable;

// The time in which the store's writer logs a repeated failure once, longer than its longest
// pause between tries.
constexpr qint64 kFailureLogMs = 60 * 1000;

// The store writer's failed tries of a write in `log`: each is seen when the waits' clock moved
// kFailureLogMs on before it.
int failedWrites(const LogCapture &log);

// The message ids of `list`, in its order.
QStringList ids(const QList<MessageInfo> &list);

} // namespace testsupport
