#include "im/MessageStore.h"

#include "core/AtomicFile.h"
#include "im/StoreWorker.h"

#include <QDebug>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

// Deletes and clears: kept in a file beside the store's until the writer applied them, and laid
// over what is read meanwhile.
namespace {

const char *const kDeletesSuffix = "-deletes.json";

// What a delete of each kind (MessageStore::DeleteKind) matches: its values, in order, against
// these columns. The writer's statement and the read overlay's test both come from here.
const std::vector<const char *> kDeleteColumns[] = {
    {"session_id", "id"},
    {"session_id", "sender_id", "id"},
    {"session_id"},
};

// A row's value in one of the columns a delete matches.
QString deleteColumnOf(const MessageInfo &row, const char *column)
{
    if (qstrcmp(column, "session_id") == 0)
        return row.sessionId;
    if (qstrcmp(column, "sender_id") == 0)
        return row.senderId;
    return MessageStore::messageKey(row);
}

// What a delete of the kind matches, as one text: each value led by its length, so no two
// matches read alike.
QString matchOf(int kind, const QStringList &values)
{
    QString match = QString::number(kind);
    for (const QString &value : values)
        match += QLatin1Char('|') + QString::number(value.size()) + QLatin1Char(':') + value;
    return match;
}

// The row's match for a delete of the kind: equal to the delete's when the delete takes it.
QString rowMatchOf(int kind, const MessageInfo &row)
{
    QStringList values;
    for (const char *column : kDeleteColumns[kind])
        values.append(deleteColumnOf(row, column));
    return matchOf(kind, values);
}

} // namespace

QString MessageStore::deleteStatement(DeleteKind kind)
{
    QStringList matches;
    for (const char *column : kDeleteColumns[int(kind)])
        matches << QLatin1String(column) + QLatin1String("=?");
    return QLatin1String("DELETE FROM msg WHERE ") + matches.join(QLatin1String(" AND "));
}

QString MessageStore::deletesFileFor(const QString &databasePath)
{
    return databasePath + QLatin1String(kDeletesSuffix);
}

void MessageStore::queueDelete(const KeptDelete &kept, bool keepInFile)
{
    Unwritten entry;
    entry.stamp = m_nextStamp++;
    entry.deletes = {kept};
    entry.keptInFile = keepInFile ? 1 : 0;
    entry.job = m_worker->remove({{deleteStatement(kept.kind), kept.values}});
    m_unwritten.push_back(entry);
}

bool MessageStore::keepDeletes()
{
    QJsonArray list;
    for (const KeptDelete &kept : std::as_const(m_keptDeletes)) {
        QJsonArray values;
        for (const QVariant &value : kept.values)
            values.append(value.toString());
        list.append(QJsonObject{{QStringLiteral("kind"), int(kept.kind)},
                                {QStringLiteral("values"), values}});
    }
    const QString path = deletesFileFor(folder() + QLatin1Char('/') + fileNameFor(m_account));
    if (list.isEmpty())
        return QFile::remove(path) || !QFile::exists(path);
    if (atomicfile::write(path, QJsonDocument(list).toJson(QJsonDocument::Compact)))
        return true;
    qWarning().noquote() << "[MessageStore] 保存删除与清空失败:" << path;
    return false;
}

void MessageStore::forgetAppliedDeletes(int count)
{
    if (count <= 0)
        return;
    m_keptDeletes.erase(m_keptDeletes.begin(),
                        m_keptDeletes.begin() + std::min<qsizetype>(count, m_keptDeletes.size()));
    if (m_keptDeletes.isEmpty())
        qDebug().noquote() << "[MessageStore] 已应用保存的删除";
    keepDeletes();
}

QList<MessageStore::KeptDelete> MessageStore::readKeptDeletes(const QString &path)
{
    QList<KeptDelete> deletes;
    if (!QFile::exists(path))
        return deletes;
    const atomicfile::JsonRead read = atomicfile::readJson(path, QJsonValue::Array);
    if (read.damaged)
        qWarning().noquote() << "[MessageStore] 保存的删除与清空无法读取, 已另存:" << read.keptAs;
    for (const QJsonValue &entry : read.document.array()) {
        const int kind = entry[QLatin1String("kind")].toInt(-1);
        const QJsonArray values = entry[QLatin1String("values")].toArray();
        if (kind < 0 || kind >= int(std::size(kDeleteColumns)) ||
            values.size() != qsizetype(kDeleteColumns[kind].size()))
            continue;
        KeptDelete kept{DeleteKind(kind), {}};
        for (const QJsonValue &value : values)
            kept.values.append(value.toString());
        deletes.append(kept);
    }
    return deletes;
}

bool MessageStore::deletes(const KeptDelete &kept, const MessageInfo &row)
{
    const std::vector<const char *> &columns = kDeleteColumns[int(kept.kind)];
    for (size_t i = 0; i < columns.size(); ++i) {
        if (deleteColumnOf(row, columns[i]) != kept.values.value(int(i)).toString())
            return false;
    }
    return true;
}

QString MessageStore::conversationOf(const KeptDelete &kept)
{
    const std::vector<const char *> &columns = kDeleteColumns[int(kept.kind)];
    for (size_t i = 0; i < columns.size(); ++i) {
        if (qstrcmp(columns[i], "session_id") == 0)
            return kept.values.value(int(i)).toString();
    }
    return QString();
}

void MessageStore::rememberDelete(const KeptDelete &kept)
{
    if (kept.kind == DeleteKind::Conversation)
        return;
    QStringList values;
    for (const QVariant &value : kept.values)
        values.append(value.toString());
    m_deletedByUser.insert(matchOf(int(kept.kind), values));
}

bool MessageStore::isDeleted(const MessageInfo &row) const
{
    if (m_deletedByUser.isEmpty())
        return false;
    for (const DeleteKind kind : {DeleteKind::AllCopies, DeleteKind::OneSender}) {
        if (m_deletedByUser.contains(rowMatchOf(int(kind), row)))
            return true;
    }
    return false;
}

bool MessageStore::deletedByUser(const MessageInfo &message) const
{
    return onStoreThread("deletedByUser") && isDeleted(message);
}

void MessageStore::deleteMessage(const QString &sessionId, const QString &msgId)
{
    if (!onStoreThread("deleteMessage") || !takesRows())
        return;
    keepAndQueueDelete({DeleteKind::AllCopies, {sessionId, msgId}});
}

void MessageStore::deleteMessage(const QString &sessionId, const QString &senderId,
                                 const QString &msgId)
{
    if (!onStoreThread("deleteMessage") || !takesRows())
        return;
    keepAndQueueDelete({DeleteKind::OneSender, {sessionId, senderId, msgId}});
}

void MessageStore::keepAndQueueDelete(const KeptDelete &kept)
{
    // Kept in the file beside the store's before it is queued, as a clear is: a delete the user
    // saw holds after a restart, whatever becomes of the writer or the move; for the rest of the
    // run it holds over what is queued again.
    rememberDelete(kept);
    m_keptDeletes.append(kept);
    const bool inFile = keepDeletes();
    if (!inFile)
        m_keptDeletes.removeLast();
    dropPending(kept);
    queueDelete(kept, inFile);
}

void MessageStore::dropPending(const KeptDelete &kept)
{
    m_pending.removeIf([&](const std::pair<const QString &, storesql::QueuedRow &> &entry) {
        return deletes(kept, entry.second.message);
    });
}

bool MessageStore::clearSession(const QString &sessionId)
{
    if (!onStoreThread("clearSession") || !takesRows())
        return false;
    // Kept in its file first: a clear the user saw holds after a restart.
    const KeptDelete clear{DeleteKind::Conversation, {sessionId}};
    m_keptDeletes.append(clear);
    if (!keepDeletes()) {
        m_keptDeletes.removeLast();
        return false;
    }
    dropPending(clear);
    queueDelete(clear, true);
    return true;
}
