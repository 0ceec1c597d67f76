#include "im/MessageStore.h"

#include "core/AtomicFile.h"
#include "core/MessageKind.h"
#include "core/Paths.h"
#include "core/SearchText.h"
#include "core/TurnBudget.h"
#include "im/MessageStoreMove.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace {

const char *const kConnectionName = "nuvarin_msg";
const char *const kMoveConnectionName = "nuvarin_msg_move";
constexpr int kAccountPrefixLength = 24;
constexpr int kQuietBatchSize = 32;
// Rows changed between two checkpoints of the write-ahead log, each on a thread of its own.
constexpr int kCheckpointRows = 1000;
// Rows read at a time while the search texts of an older file are filled in.
constexpr int kSearchTextBatch = 64;

// The file an own message's user picked, kept on this machine only.
const char *const kAddLocalPath = "ALTER TABLE msg ADD COLUMN local_path TEXT NOT NULL DEFAULT ''";

// Senders choose their message ids, so a row is the message of one sender in one conversation:
// another sender's message under the same id is a row of its own.
const char *const kCreateTable =
    "CREATE TABLE IF NOT EXISTS msg ( id TEXT NOT NULL, session_id TEXT NOT NULL, seq INTEGER "
    "NOT NULL, sender_id TEXT NOT NULL DEFAULT '', receiver_id TEXT NOT NULL DEFAULT '', content "
    "TEXT NOT NULL DEFAULT '', msg_type TEXT NOT NULL DEFAULT 'text', is_self INTEGER NOT NULL "
    "DEFAULT 0, duration INTEGER NOT NULL DEFAULT 0, status TEXT NOT NULL DEFAULT 'received', "
    "effect TEXT NOT NULL DEFAULT '', reply_id TEXT NOT NULL DEFAULT '', reply_from TEXT NOT NULL "
    "DEFAULT '', reply_content TEXT NOT NULL DEFAULT '', mentioned TEXT NOT NULL DEFAULT '', "
    "is_mention_all INTEGER NOT NULL DEFAULT 0, local_path TEXT NOT NULL DEFAULT '', search_text "
    "TEXT, PRIMARY KEY (session_id, sender_id, id))";

// What a search hit shows of the row (core/SearchText.h), folded; the search matches it alone.
// NULL in rows of a file written before it was kept, until they are filled in.
const char *const kAddSearchText = "ALTER TABLE msg ADD COLUMN search_text TEXT";
const char *const kUnsearched =
    "SELECT rowid, content, msg_type FROM msg WHERE search_text IS NULL LIMIT :n";
const char *const kSetSearchText = "UPDATE msg SET search_text=:t WHERE rowid=:r";

// (session_id, seq) serves pages and the last message of each session; seq alone lets the
// newest-first keyword search stop after its limit instead of sorting the whole table.
const char *const kCreateIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ix_msg_session_seq ON msg(session_id, seq)",
    "CREATE INDEX IF NOT EXISTS ix_msg_seq ON msg(seq)",
    // The few own messages still waiting for an answer, read at each IM sign-in.
    "CREATE INDEX IF NOT EXISTS ix_msg_sending ON msg(seq) WHERE status='sending'",
    // The rows whose search text is still to be filled in; empty once they are.
    "CREATE INDEX IF NOT EXISTS ix_msg_unsearched ON msg(seq) WHERE search_text IS NULL",
};

// What a delete kept beside a moving file does, by its kind (MessageStore::DeleteKind).
const char *const kDeleteStatements[] = {
    "DELETE FROM msg WHERE session_id=? AND id=?",
    "DELETE FROM msg WHERE session_id=? AND sender_id=? AND id=?",
    "DELETE FROM msg WHERE session_id=?",
};
const int kDeleteValueCounts[] = {2, 3, 1};
const char *const kDeletesSuffix = "-deletes.json";

QString hashHex(const QString &text)
{
    return QStringLiteral("%1").arg(quint64(qHash(text, 0)), 8, 16, QLatin1Char('0'));
}

// An own file record of an earlier version kept its picked path in the attachment; what that
// version sent on by address had a "url" and is left alone.
void takeOwnFilePath(MessageInfo &m)
{
    if (!m.isSelf || !messagekind::is(m, MessageKind::File) || !m.localPath.isEmpty() ||
        !m.content.startsWith(QLatin1Char('{')))
        return;
    QJsonObject attachment = QJsonDocument::fromJson(m.content.toUtf8()).object();
    const QJsonValue path = attachment.value(QLatin1String("path"));
    if (!path.isString() || attachment.contains(QLatin1String("url")))
        return;
    m.localPath = path.toString();
    attachment.remove(QLatin1String("path"));
    m.content = QString::fromUtf8(QJsonDocument(attachment).toJson(QJsonDocument::Compact));
}

QString lengthPrefixed(const QString &part)
{
    return QString::number(part.size()) + QLatin1Char(':') + part;
}

bool hasColumn(QSqlQuery &q, QLatin1String name)
{
    if (!q.exec(QStringLiteral("PRAGMA table_info(msg)")))
        return false;
    while (q.next()) {
        if (q.value(1).toString() == name)
            return true;
    }
    return false;
}

// A message queued again before it was written: it stands for its earlier queueing too, and keeps
// what only the earlier copy knew.
void follow(storesql::QueuedRow &newer, const storesql::QueuedRow &older)
{
    MessageStore::keepSendStatus(newer.message, older.message);
    if (newer.message.localPath.isEmpty())
        newer.message.localPath = older.message.localPath;
    newer.stamp = std::min(newer.stamp, older.stamp);
}

QList<MessageInfo> reversed(QList<MessageInfo> list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

MessageStore &MessageStore::instance()
{
    static MessageStore store;
    return store;
}

MessageStore::MessageStore() = default;

MessageStore::~MessageStore()
{
    m_searcher.reset();
    if (m_mover) {
        m_mover->wait();
        delete m_mover;
    }
}

QString MessageStore::messageKey(const MessageInfo &message)
{
    if (!message.msgId.isEmpty())
        return message.msgId;
    return QStringLiteral("t%1_%2")
        .arg(message.time.toMSecsSinceEpoch())
        .arg(hashHex(message.content + message.senderId));
}

QString MessageStore::rowKey(const MessageInfo &message)
{
    return lengthPrefixed(message.sessionId) + lengthPrefixed(message.senderId) +
           messageKey(message);
}

QString MessageStore::folder()
{
    return paths::appDataDir();
}

QString MessageStore::fileNameFor(const QString &account)
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
    QString prefix = account;
    prefix.replace(unsafe, QStringLiteral("_"));
    prefix.truncate(kAccountPrefixLength);
    return QStringLiteral("%1_%2.db").arg(prefix, hashHex(account));
}

bool MessageStore::open(const QString &account)
{
    if (account.isEmpty())
        return false;
    if (m_open || m_moving) {
        if (account == m_account)
            return m_open;
        close();
    }
    m_moveFailed = false;
    const QString dir = folder();
    QDir().mkpath(dir);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnectionName));
    m_db.setDatabaseName(dir + QLatin1Char('/') + fileNameFor(account));
    if (!m_db.open()) {
        qWarning().noquote() << "[MessageStore] 打开本地消息库失败:" << m_db.lastError().text();
        dropConnection();
        return false;
    }
    storesql::applyPragmas(m_db);
    // Checkpoints run on a thread of their own (noteChanged).
    QSqlQuery(m_db).exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
    if (storemove::needed(m_db)) {
        startMove(account);
        return false;
    }
    if (!ensureSchema()) {
        qWarning().noquote() << "[MessageStore] 建表失败，本地消息库不可用";
        m_db.close();
        dropConnection();
        return false;
    }
    m_account = account;
    m_open = true;
    qDebug().noquote() << "[MessageStore] 本地消息库已打开, 账号:" << account;
    applyKeptDeletes();
    scheduleSearchTexts();
    return true;
}

void MessageStore::dropConnection()
{
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(kConnectionName));
}

bool MessageStore::ensureSchema()
{
    QSqlQuery q(m_db);
    if (!q.exec(QLatin1String(kCreateTable))) {
        qWarning().noquote() << "[MessageStore] 建表错误:" << q.lastError().text();
        return false;
    }
    if (!hasColumn(q, QLatin1String("local_path")) && !q.exec(QLatin1String(kAddLocalPath))) {
        qWarning().noquote() << "[MessageStore] 加列错误:" << q.lastError().text();
        return false;
    }
    if (!hasColumn(q, QLatin1String("search_text")) && !q.exec(QLatin1String(kAddSearchText))) {
        qWarning().noquote() << "[MessageStore] 加搜索列失败:" << q.lastError().text();
        return false;
    }
    for (const char *index : kCreateIndexes) {
        if (!q.exec(QLatin1String(index))) {
            qWarning().noquote() << "[MessageStore] 建索引错误:" << q.lastError().text();
            return false;
        }
    }
    return true;
}

// The move runs on a connection of its own on a thread of its own: a file of many thousand rows
// takes about a second, far more than a frame.
void MessageStore::startMove(const QString &account)
{
    const QString path = m_db.databaseName();
    QStringList indexes;
    for (const char *index : kCreateIndexes)
        indexes.append(QLatin1String(index));
    const QList<storemove::AddedColumn> added = {
        {QStringLiteral("local_path"), QLatin1String(kAddLocalPath)},
        {QStringLiteral("search_text"), QLatin1String(kAddSearchText)},
    };
    m_moved = std::make_shared<int>(-1);
    m_mover = QThread::create([path, added, indexes, moved = m_moved] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                        QLatin1String(kMoveConnectionName));
            db.setDatabaseName(path);
            if (db.open()) {
                storesql::applyPragmas(db);
                *moved = storemove::run(db, QLatin1String(kCreateTable), added, indexes);
                db.close();
            } else {
                qWarning().noquote()
                    << "[MessageStore] 打开本地消息库失败:" << db.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(QLatin1String(kMoveConnectionName));
    });
    const int run = ++m_moveRun;
    connect(m_mover, &QThread::finished, this, [this, run] {
        if (m_moving && run == m_moveRun)
            finishMove(true);
    });
    m_account = account;
    m_moving = true;
    m_deletesAfterMove = readKeptDeletes(deletesFileFor(path));
    qDebug().noquote() << "[MessageStore] 旧版消息表迁移中, 账号:" << account;
    m_mover->start();
}

void MessageStore::finishMove(bool announce)
{
    m_mover->wait();
    delete m_mover;
    m_mover = nullptr;
    m_moving = false;
    m_deletesAfterMove.clear();
    if (*m_moved < 0 || !ensureSchema()) {
        // The deletes stay in their file for the next try; what waited in memory was never
        // reported kept.
        qWarning().noquote() << "[MessageStore] 建表失败，本地消息库不可用";
        m_pending.clear();
        m_keptWaiters.clear();
        m_moveFailed = true;
        m_db.close();
        dropConnection();
        m_account.clear();
        return;
    }
    m_open = true;
    qDebug().noquote() << "[MessageStore] 本地消息库已打开, 账号:" << m_account;
    // What was queued before a delete was dropped from the queue then; what came after it
    // follows it.
    applyKeptDeletes();
    if (!m_pending.isEmpty())
        scheduleFlush();
    releaseKept();
    scheduleSearchTexts();
    if (announce)
        emit opened();
}

QString MessageStore::deletesFileFor(const QString &databasePath)
{
    return databasePath + QLatin1String(kDeletesSuffix);
}

bool MessageStore::execDelete(DeleteKind kind, const QVariantList &values)
{
    const KeptDelete kept{kind, values};
    if (m_moving) {
        m_deletesAfterMove.append(kept);
        if (keepDeletes())
            return true;
        m_deletesAfterMove.removeLast();
        return false;
    }
    const bool done = runDelete(kept);
    releaseKept();
    return done;
}

bool MessageStore::runDelete(const KeptDelete &kept)
{
    QSqlQuery q(m_db);
    q.prepare(QLatin1String(kDeleteStatements[int(kept.kind)]));
    for (const QVariant &value : kept.values)
        q.addBindValue(value);
    if (q.exec()) {
        noteChanged(q.numRowsAffected());
        return true;
    }
    qWarning().noquote() << "[MessageStore] 删消息失败:" << q.lastError().text();
    return false;
}

bool MessageStore::keepDeletes()
{
    QJsonArray list;
    for (const KeptDelete &kept : std::as_const(m_deletesAfterMove)) {
        QJsonArray values;
        for (const QVariant &value : kept.values)
            values.append(value.toString());
        list.append(QJsonObject{{QStringLiteral("kind"), int(kept.kind)},
                                {QStringLiteral("values"), values}});
    }
    const QString path = deletesFileFor(m_db.databaseName());
    if (atomicfile::write(path, QJsonDocument(list).toJson(QJsonDocument::Compact)))
        return true;
    qWarning().noquote() << "[MessageStore] 保存迁移期间的删除失败:" << path;
    return false;
}

bool MessageStore::applyKeptDeletes()
{
    const QString path = deletesFileFor(m_db.databaseName());
    if (!QFile::exists(path))
        return true;
    const QList<KeptDelete> deletes = readKeptDeletes(path);
    bool ok = m_db.transaction();
    for (const KeptDelete &kept : deletes) {
        if (!ok)
            break;
        ok = runDelete(kept);
    }
    if (!ok || !m_db.commit()) {
        // Tried again at the next open.
        m_db.rollback();
        qWarning().noquote() << "[MessageStore] 应用迁移期间的删除失败:" << path;
        return false;
    }
    QFile::remove(path);
    if (!deletes.isEmpty())
        qDebug().noquote() << "[MessageStore] 已应用迁移期间的删除" << deletes.size() << "条";
    return true;
}

QList<MessageStore::KeptDelete> MessageStore::readKeptDeletes(const QString &path)
{
    QList<KeptDelete> deletes;
    if (!QFile::exists(path))
        return deletes;
    const atomicfile::JsonRead read = atomicfile::readJson(path, QJsonValue::Array);
    if (read.damaged)
        qWarning().noquote() << "[MessageStore] 迁移期间的删除无法读取, 已另存:" << read.keptAs;
    for (const QJsonValue &entry : read.document.array()) {
        const int kind = entry[QLatin1String("kind")].toInt(-1);
        const QJsonArray values = entry[QLatin1String("values")].toArray();
        if (kind < 0 || kind >= int(std::size(kDeleteValueCounts)) ||
            values.size() != kDeleteValueCounts[kind])
            continue;
        KeptDelete kept{DeleteKind(kind), {}};
        for (const QJsonValue &value : values)
            kept.values.append(value.toString());
        deletes.append(kept);
    }
    return deletes;
}

void MessageStore::whenKept(std::function<void()> kept)
{
    // After a failed move nothing is kept until the next start moves the file again: what
    // arrives meanwhile stays unacknowledged, so the IM server sends it again then.
    if (!kept || m_moveFailed)
        return;
    if (!m_moving && (!m_open || pendingCount() == 0)) {
        kept();
        return;
    }
    m_keptWaiters.append({m_nextStamp, std::move(kept)});
}

void MessageStore::releaseKept()
{
    if (m_keptWaiters.isEmpty() || m_moving || !m_open)
        return;
    quint64 oldest = storesql::oldestStamp(m_pending, m_nextStamp);
    for (const HandedOver &handed : std::as_const(m_handedOver))
        oldest = std::min(oldest, handed.oldest);
    while (!m_keptWaiters.isEmpty() && m_keptWaiters.first().stamp <= oldest) {
        const std::function<void()> kept = m_keptWaiters.takeFirst().kept;
        kept();
    }
}

void MessageStore::close()
{
    if (m_moving)
        finishMove(false);
    if (!m_open)
        return;
    flush();
    retireSearches();
    m_checkpointer.wait();
    m_sinceCheckpoint = 0;
    m_pending.clear();
    m_keptWaiters.clear();
    m_db.close();
    dropConnection();
    m_account.clear();
    m_open = false;
}

void MessageStore::keepSendStatus(MessageInfo &incoming, const MessageInfo &known)
{
    const bool kept = known.status == msgstatus::kSent || known.status == msgstatus::kFailed;
    if (incoming.isSelf && known.isSelf && incoming.status == msgstatus::kReceived && kept)
        incoming.status = known.status;
}

void MessageStore::queue(const MessageInfo &message)
{
    const QString key = rowKey(message);
    storesql::QueuedRow row{message, m_nextStamp++};
    auto pending = m_pending.constFind(key);
    if (pending != m_pending.constEnd())
        follow(row, *pending);
    m_pending.insert(key, row);
}

void MessageStore::enqueue(const MessageInfo &message)
{
    if (!m_open && !m_moving)
        return;
    queue(message);
    scheduleFlush();
}

void MessageStore::enqueueAll(const QList<MessageInfo> &messages)
{
    if ((!m_open && !m_moving) || messages.isEmpty())
        return;
    for (const MessageInfo &message : messages)
        queue(message);
    scheduleFlush();
}

void MessageStore::scheduleFlush()
{
    if (!m_flushTimer) {
        m_flushTimer = new QTimer(this);
        m_flushTimer->setSingleShot(true);
        connect(m_flushTimer, &QTimer::timeout, this, &MessageStore::flushSlice);
    }
    // A running timer is left alone: a stream of messages does not push the batch back.
    if (!m_flushTimer->isActive())
        m_flushTimer->start(kFlushDelayMs);
}

// Rows written before their search text was kept get it a slice a turn, so the window stays
// usable while a large file is filled in.
void MessageStore::scheduleSearchTexts()
{
    if (!m_searchTextTimer) {
        m_searchTextTimer = new QTimer(this);
        m_searchTextTimer->setSingleShot(true);
        connect(m_searchTextTimer, &QTimer::timeout, this, &MessageStore::fillSearchTexts);
    }
    m_searchTextTimer->start(0);
}

void MessageStore::fillSearchTexts()
{
    if (!m_open)
        return;
    if (searchWritesWaiting()) {
        m_searchTextsDeferred = true;
        return;
    }
    const TurnSlice slice;
    if (!m_db.transaction()) {
        qWarning().noquote() << "[MessageStore] 开启事务失败:" << m_db.lastError().text();
        return;
    }
    QSqlQuery read(m_db);
    QSqlQuery write(m_db);
    bool ok =
        read.prepare(QLatin1String(kUnsearched)) && write.prepare(QLatin1String(kSetSearchText));
    bool more = true;
    int filled = 0;
    while (ok && more && (filled == 0 || slice.timeLeft())) {
        read.bindValue(QStringLiteral(":n"), kSearchTextBatch);
        ok = read.exec();
        QList<std::pair<qint64, MessageInfo>> rows;
        while (ok && read.next()) {
            MessageInfo m;
            m.content = read.value(1).toString();
            m.kind = messagekind::decide(read.value(2).toString(), m.content);
            rows.append({read.value(0).toLongLong(), m});
        }
        read.finish();
        more = rows.size() == kSearchTextBatch;
        for (const auto &[rowid, m] : std::as_const(rows)) {
            if (!ok)
                break;
            if (filled > 0 && !slice.timeLeft()) {
                more = true;
                break;
            }
            write.bindValue(QStringLiteral(":t"), searchtext::folded(searchtext::hitText(m)));
            write.bindValue(QStringLiteral(":r"), rowid);
            ok = write.exec();
            ++filled;
        }
    }
    read.finish();
    write.finish();
    if (!ok || !m_db.commit()) {
        // Tried again at the next open: a failing row must not spin every turn.
        const QString error =
            ok ? m_db.lastError().text() : read.lastError().text() + write.lastError().text();
        qWarning().noquote() << "[MessageStore] 补写搜索文本失败:" << error;
        m_db.rollback();
        return;
    }
    noteChanged(filled);
    if (more)
        m_searchTextTimer->start(0);
    else if (filled > 0)
        qDebug().noquote() << "[MessageStore] 搜索文本已补齐";
}

void MessageStore::flush()
{
    if (m_moving)
        finishMove(true);
    if (m_flushTimer)
        m_flushTimer->stop();
    m_flushDeferred = false;
    settleHandedOver(true);
    writePending(false);
}

// A burst's batch is written within the turn's budget, one slice a turn, so the window keeps
// painting while thousands of rows go in.
void MessageStore::flushSlice()
{
    // Rows queued after those a search writes follow them, once they are written.
    if (searchWritesWaiting()) {
        m_flushDeferred = true;
        return;
    }
    writePending(true);
    if (m_open && !m_pending.isEmpty())
        m_flushTimer->start(0);
}

void MessageStore::writePending(bool sliced)
{
    if (!m_open || m_pending.isEmpty())
        return;
    const storesql::WriteOutcome outcome = storesql::writeRows(m_db, m_pending, sliced);
    // A row that failed on its own is not tried again.
    for (const QString &key : outcome.failed)
        m_pending.remove(key);
    if (!outcome.committed) {
        // The batch stays queued for the next flush rather than being lost.
        if (!outcome.written.isEmpty() || !outcome.failed.isEmpty())
            logRolledBack();
        return;
    }
    for (const QString &key : outcome.written)
        m_pending.remove(key);
    logWritten(outcome);
    noteChanged(int(outcome.written.size()));
    releaseKept();
}

void MessageStore::noteChanged(int rows)
{
    m_sinceCheckpoint += rows;
    if (m_sinceCheckpoint >= kCheckpointRows && m_checkpointer.start(m_db.databaseName()))
        m_sinceCheckpoint = 0;
}

void MessageStore::logWritten(const storesql::WriteOutcome &outcome)
{
    if (outcome.written.size() > kQuietBatchSize)
        qDebug().noquote() << "[MessageStore] 落库" << outcome.written.size() << "条";
}

void MessageStore::logRolledBack()
{
    qWarning().noquote() << "[MessageStore] 已回滚, 保留" << m_pending.size() << "条待下次写入";
}

int MessageStore::pendingCount() const
{
    int count = int(m_pending.size());
    for (const HandedOver &handed : m_handedOver)
        count += handed.count;
    return count;
}

bool MessageStore::searchWritesWaiting()
{
    settleHandedOver(false);
    return !m_handedOver.isEmpty();
}

void MessageStore::settleHandedOver(bool wait)
{
    bool settled = false;
    while (!m_handedOver.isEmpty() && (wait || m_handedOver.first().batch->isDone())) {
        const std::shared_ptr<StoreSearcher::Batch> batch = m_handedOver.takeFirst().batch;
        settleBatch(batch->rows, batch->outcome());
        settled = true;
    }
    if (settled)
        releaseKept();
    if (!m_handedOver.isEmpty())
        return;
    if (m_flushDeferred) {
        m_flushDeferred = false;
        m_flushTimer->start(0);
    }
    if (m_searchTextsDeferred) {
        m_searchTextsDeferred = false;
        m_searchTextTimer->start(0);
    }
}

void MessageStore::settleBatch(const storesql::QueuedRows &rows,
                               const storesql::WriteOutcome &outcome)
{
    if (outcome.committed) {
        logWritten(outcome);
        return;
    }
    // Back in the queue, ahead of what was queued since; a row that failed on its own is not
    // tried again.
    const QSet<QString> failed(outcome.failed.cbegin(), outcome.failed.cend());
    for (auto it = rows.cbegin(); it != rows.cend(); ++it) {
        if (failed.contains(it.key()))
            continue;
        const auto newer = m_pending.find(it.key());
        if (newer == m_pending.end())
            m_pending.insert(it.key(), it.value());
        else
            follow(newer.value(), it.value());
    }
    logRolledBack();
}

MessageInfo MessageStore::readMessageRow(const QSqlQuery &q)
{
    MessageInfo m;
    m.msgId = q.value(0).toString();
    m.sessionId = q.value(1).toString();
    m.time = QDateTime::fromMSecsSinceEpoch(q.value(2).toLongLong());
    m.senderId = q.value(3).toString();
    m.receiverId = q.value(4).toString();
    m.content = q.value(5).toString();
    // Decided once here: the rest of the program reads the record's kind, never its name.
    m.kind = messagekind::decide(q.value(6).toString(), m.content);
    m.isSelf = q.value(7).toInt() != 0;
    m.duration = q.value(8).toInt();
    m.status = q.value(9).toString();
    m.effect = q.value(10).toString();
    m.replyId = q.value(11).toString();
    m.replyFrom = q.value(12).toString();
    m.replyContent = q.value(13).toString();
    const QString mentioned = q.value(14).toString();
    if (!mentioned.isEmpty())
        m.mentioned = mentioned.split(QLatin1Char(','), Qt::SkipEmptyParts);
    m.isMentionAll = q.value(15).toInt() != 0;
    if (m.isSelf)
        m.localPath = q.value(16).toString();
    if (m.status.isEmpty())
        m.status = QStringLiteral("received");
    takeOwnFilePath(m);
    return m;
}

QList<MessageInfo> MessageStore::loadPage(const QString &sessionId, qint64 beforeSeq, int limit)
{
    if (!m_open || sessionId.isEmpty() || limit <= 0)
        return {};
    flush();
    QSqlQuery q(m_db);
    if (beforeSeq > 0) {
        q.prepare(storesql::readSql("SELECT %1 FROM msg WHERE session_id=:s AND seq<:b "
                                    "ORDER BY seq DESC LIMIT :n"));
        q.bindValue(QStringLiteral(":b"), beforeSeq);
    } else {
        q.prepare(
            storesql::readSql("SELECT %1 FROM msg WHERE session_id=:s ORDER BY seq DESC LIMIT :n"));
    }
    q.bindValue(QStringLiteral(":s"), sessionId);
    q.bindValue(QStringLiteral(":n"), limit);
    if (!q.exec()) {
        qWarning().noquote() << "[MessageStore] 分页读取失败:" << q.lastError().text();
        return {};
    }
    QList<MessageInfo> page;
    while (q.next())
        page.append(readMessageRow(q));
    return reversed(page);
}

QHash<QString, MessageInfo> MessageStore::loadLastMessages()
{
    if (!m_open)
        return {};
    flush();
    QSqlQuery q(m_db);
    if (!q.exec(storesql::readSql(
            "SELECT %1 FROM msg m JOIN ( SELECT session_id AS sid, MAX(seq) AS mx "
            "FROM msg GROUP BY session_id) t ON m.session_id = t.sid AND m.seq = "
            "t.mx"))) {
        qWarning().noquote() << "[MessageStore] 取各会话最后一条失败:" << q.lastError().text();
        return {};
    }
    QHash<QString, MessageInfo> last;
    while (q.next()) {
        const MessageInfo m = readMessageRow(q);
        auto it = last.find(m.sessionId);
        if (it == last.end())
            last.insert(m.sessionId, m);
        else if (m.time > it->time)
            *it = m;
    }
    return last;
}

QList<MessageInfo> MessageStore::loadSending(int limit)
{
    if (!m_open || limit <= 0)
        return {};
    flush();
    QSqlQuery q(m_db);
    q.prepare(storesql::readSql("SELECT %1 FROM msg WHERE status='sending' AND is_self=1 "
                                "ORDER BY seq LIMIT :n"));
    q.bindValue(QStringLiteral(":n"), limit);
    if (!q.exec()) {
        qWarning().noquote() << "[MessageStore] 读取未发完的消息失败:" << q.lastError().text();
        return {};
    }
    QList<MessageInfo> sending;
    while (q.next())
        sending.append(readMessageRow(q));
    return sending;
}

void MessageStore::deleteMessage(const QString &sessionId, const QString &msgId)
{
    if (!m_open && !m_moving)
        return;
    settleHandedOver(true);
    m_pending.removeIf([&](const std::pair<const QString &, storesql::QueuedRow &> &entry) {
        return entry.second.message.sessionId == sessionId &&
               messageKey(entry.second.message) == msgId;
    });
    execDelete(DeleteKind::AllCopies, {sessionId, msgId});
}

void MessageStore::deleteMessage(const QString &sessionId, const QString &senderId,
                                 const QString &msgId)
{
    if (!m_open && !m_moving)
        return;
    settleHandedOver(true);
    MessageInfo key;
    key.sessionId = sessionId;
    key.senderId = senderId;
    key.msgId = msgId;
    m_pending.remove(rowKey(key));
    execDelete(DeleteKind::OneSender, {sessionId, senderId, msgId});
}

bool MessageStore::clearSession(const QString &sessionId)
{
    if (!m_open && !m_moving)
        return false;
    settleHandedOver(true);
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (it->message.sessionId == sessionId)
            it = m_pending.erase(it);
        else
            ++it;
    }
    return execDelete(DeleteKind::Conversation, {sessionId});
}
