#include "im/MessageStore.h"

#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "core/SearchText.h"
#include "im/MessageConvert.h"
#include "im/MessageStoreMove.h"
#include "im/SearchIndex.h"
#include "im/StoreWorker.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <variant>
#include <vector>

namespace {

// The GUI thread's reading connection.
const char *const kConnectionName = "nuvarin_msg";
constexpr int kAccountPrefixLength = 24;
// How long a flush or a close waits for a writer that keeps failing: past it, what is not
// written stays unacknowledged, and the IM server sends it again.
constexpr int kFlushWaitMs = 10000;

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

// (session_id, seq) serves pages and the last message of each session; seq alone lets the
// newest-first keyword search stop after its limit instead of sorting the whole table.
const char *const kCreateIndexes[] = {
    "CREATE INDEX IF NOT EXISTS ix_msg_session_seq ON msg(session_id, seq)",
    "CREATE INDEX IF NOT EXISTS ix_msg_seq ON msg(seq)",
    // The keyword search matches the search text here, in time order, and reads a table row for
    // a match alone. A file from before it gains it at its next open.
    "CREATE INDEX IF NOT EXISTS ix_msg_seq_text ON msg(seq, search_text)",
    // The few own messages still waiting for an answer, read at each IM sign-in.
    "CREATE INDEX IF NOT EXISTS ix_msg_sending ON msg(seq) WHERE status='sending'",
    // The rows whose search text is still to be filled in; empty once they are.
    "CREATE INDEX IF NOT EXISTS ix_msg_unsearched ON msg(seq) WHERE search_text IS NULL",
};

const char *const kOwnRowsSuffix = "-unwritten-own.json";

// In the order of MessageStore::Trouble.
const MessageStore::TroubleWords kTroubleWords[] = {
    {"已恢复", ""},
    {"无法打开", "本地消息库无法打开，聊天记录暂时无法保存"},
    {"写入持续失败", "本地消息库暂时无法写入，新的聊天记录将在恢复后保存"},
    {"损坏的文件已另存", "本地消息库已损坏，已新建消息库；原聊天记录已另存为：%1"},
    {"文件在运行中被移除", "本地消息库文件在运行中被移除，已重新建立并补写未保存的消息"},
};
static_assert(std::size(kTroubleWords) == size_t(MessageStore::Trouble::Count),
              "each trouble has its words");

QString hashHex(const QString &text)
{
    return QStringLiteral("%1").arg(quint64(qHash(text, 0)), 8, 16, QLatin1Char('0'));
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

} // namespace

MessageStore &MessageStore::instance()
{
    static MessageStore store;
    return store;
}

MessageStore::MessageStore()
{
    // The writer's thread ends with the application, before the connections' registry goes:
    // what it had not written by then was never acknowledged.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        connect(app, &QObject::destroyed, this, [this] {
            delete std::exchange(m_worker, nullptr);
            delete std::exchange(m_retired, nullptr);
            if (m_state != State::GaveUp)
                m_state = State::Closed;
        });
    }
}

MessageStore::~MessageStore()
{
    delete m_worker;
    delete m_retired;
}

bool MessageStore::onStoreThread(const char *function) const
{
    if (QThread::currentThread() == thread())
        return true;
    qWarning().noquote() << "[MessageStore] 只能在界面线程调用:" << function;
    Q_ASSERT_X(false, function, "the message store is used from its own thread only");
    return false;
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
    if (!onStoreThread("open") || account.isEmpty())
        return false;
    if (takesRows()) {
        if (account == m_account)
            return isOpen();
        close();
    }
    settleRetired();
    m_state = State::Closed;
    const QString dir = folder();
    QDir().mkpath(dir);
    const QString path = dir + QLatin1Char('/') + fileNameFor(account);
    StoreWorker::Rules rules;
    rules.codec = {&MessageStore::messageKey, &MessageStore::readMessageRow};
    rules.ensureSchema = &MessageStore::ensureSchema;
    rules.move = &MessageStore::moveOlderLayout;
    m_worker = new StoreWorker(path, rules, this);
    connect(m_worker, &StoreWorker::finished, this, [this] { takeDone(); });
    const StoreWorker::Opening opening = m_worker->open();
    m_openJob = m_worker->lastAsked();
    m_account = account;
    const QString aside = m_worker->setAsideAs();
    if (opening == StoreWorker::Opening::Failed) {
        // Nothing is acknowledged meanwhile: the IM server sends it again at the next sign-in.
        qWarning().noquote() << "[MessageStore] 本地消息库不可用, 收到的消息暂不确认, 稍后重试";
        m_state = State::Opening;
        setTrouble(Trouble::NotOpened, m_worker->failure() + QLatin1Char(' ') + path);
    } else if (!aside.isEmpty()) {
        setTrouble(Trouble::SetAside, aside);
    } else {
        setTrouble(Trouble::None, QStringLiteral("已打开"));
    }
    if (opening == StoreWorker::Opening::Moving) {
        m_state = State::Moving;
        qDebug().noquote() << "[MessageStore] 旧版消息表迁移中, 账号:" << account;
    }
    // Deletes an earlier run kept beside the file go first: nothing after them is kept before.
    m_keptDeletes = readKeptDeletes(deletesFileFor(path));
    m_deletedByUser.clear();
    for (const KeptDelete &one : std::as_const(m_keptDeletes))
        rememberDelete(one);
    if (!m_keptDeletes.isEmpty()) {
        Unwritten kept;
        kept.stamp = m_nextStamp++;
        kept.deletes = m_keptDeletes;
        kept.keptInFile = int(m_keptDeletes.size());
        QList<StoreWorker::Statement> statements;
        for (const KeptDelete &one : std::as_const(m_keptDeletes))
            statements.append({deleteStatement(one.kind), one.values});
        kept.job = m_worker->remove(statements);
        m_unwritten.push_back(kept);
    }
    queueKeptOwn(ownRowsFileFor(path));
    if (opening != StoreWorker::Opening::Open)
        return false;
    finishMove(true);
    return isOpen();
}

bool MessageStore::openReader()
{
    m_reader = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnectionName));
    m_reader.setDatabaseName(folder() + QLatin1Char('/') + fileNameFor(m_account));
    m_reader.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!m_reader.open()) {
        qWarning().noquote() << "[MessageStore] 打开本地消息库失败:" << m_reader.lastError().text();
        dropReader();
        return false;
    }
    storesql::applyReaderPragmas(m_reader);
    return true;
}

void MessageStore::dropReader()
{
    if (m_reader.isValid())
        m_reader.close();
    m_reader = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(kConnectionName));
}

bool MessageStore::ensureSchema(QSqlDatabase &db)
{
    QSqlQuery q(db);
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
    // Without it the search reads every row, as it did before the file had it.
    searchindex::ensure(db);
    return true;
}

int MessageStore::moveOlderLayout(QSqlDatabase &db)
{
    QStringList indexes;
    for (const char *index : kCreateIndexes)
        indexes.append(QLatin1String(index));
    const QList<storemove::AddedColumn> added = {
        {QStringLiteral("local_path"), QLatin1String(kAddLocalPath)},
        {QStringLiteral("search_text"), QLatin1String(kAddSearchText)},
    };
    return storemove::run(db, QLatin1String(kCreateTable), added, indexes);
}

void MessageStore::finishMove(bool moved)
{
    if (!moved || !openReader()) {
        // What waited was never reported kept; the kept deletes stay in their file.
        qWarning().noquote() << "[MessageStore] 建表失败，本地消息库不可用";
        keepUnwrittenOwn();
        m_state = State::GaveUp;
        m_pending.clear();
        m_unwritten.clear();
        m_waiters.removeIf([](const KeptWaiter &waiter) { return !waiter.orFailing; });
        releaseSends();
        return;
    }
    m_state = State::Open;
    if (trouble() == Trouble::NotOpened)
        setTrouble(Trouble::None, QStringLiteral("已打开"));
    qDebug().noquote() << "[MessageStore] 本地消息库已打开, 账号:" << m_account;
    m_worker->fillSearchTexts();
    releaseKept();
}

QString MessageStore::ownRowsFileFor(const QString &databasePath)
{
    return databasePath + QLatin1String(kOwnRowsSuffix);
}

void MessageStore::queueKeptOwn(const QString &path)
{
    if (!QFile::exists(path))
        return;
    const atomicfile::JsonRead read = atomicfile::readJson(path, QJsonValue::Array);
    if (read.damaged)
        qWarning().noquote() << "[MessageStore] 未写入的己方消息无法读取, 已另存:" << read.keptAs;
    QList<MessageInfo> kept;
    for (const QJsonValue &entry : read.document.array()) {
        const MessageInfo message = recordFromObject(entry.toObject());
        if (!message.msgId.isEmpty() && !message.sessionId.isEmpty() && message.time.isValid())
            kept.append(message);
    }
    if (kept.isEmpty()) {
        QFile::remove(path);
        return;
    }
    for (const MessageInfo &message : kept)
        queue(message);
    handOver();
    if (!m_unwritten.empty())
        m_unwritten.back().ownFromFile = true;
    qDebug().noquote() << "[MessageStore] 补写上次未写入的己方消息" << kept.size() << "条";
}

void MessageStore::keepUnwrittenOwn()
{
    // A store whose move failed kept its own messages when it gave up its queue.
    if (m_account.isEmpty() || m_state == State::GaveUp)
        return;
    // Each own message once, as its latest copy: one queued again (its send status came) while
    // an earlier copy waited for the writer is kept as it was queued last.
    QStringList order;
    QHash<QString, QJsonObject> latest;
    for (auto batch = m_unwritten.cbegin(); batch != m_unwritten.cend(); ++batch) {
        for (auto row = batch->rows.cbegin(); row != batch->rows.cend(); ++row) {
            if (!row->message.isSelf)
                continue;
            // A delete the user asked after the row was handed over holds.
            const bool deleted =
                std::any_of(std::next(batch), m_unwritten.cend(), [&](const Unwritten &later) {
                    return std::any_of(
                        later.deletes.cbegin(), later.deletes.cend(),
                        [&](const KeptDelete &one) { return deletes(one, row->message); });
                });
            order.append(row.key());
            if (deleted)
                latest.remove(row.key());
            else
                latest.insert(row.key(), recordObject(row->message));
        }
    }
    for (auto row = m_pending.cbegin(); row != m_pending.cend(); ++row) {
        if (row->message.isSelf) {
            order.append(row.key());
            latest.insert(row.key(), recordObject(row->message));
        }
    }
    QJsonArray own;
    for (const QString &key : std::as_const(order)) {
        const auto kept = latest.constFind(key);
        if (kept != latest.cend()) {
            own.append(*kept);
            latest.erase(kept);
        }
    }
    // What the file held is among the rows above until written: it is rewritten each time to
    // hold exactly what is still unwritten, so a row deleted or written since never comes back.
    const QString path = ownRowsFileFor(folder() + QLatin1Char('/') + fileNameFor(m_account));
    if (own.isEmpty()) {
        if (!QFile::remove(path) && QFile::exists(path))
            qWarning().noquote() << "[MessageStore] 已写入或已删除的己方消息文件无法移除:" << path;
        return;
    }
    if (atomicfile::write(path, QJsonDocument(own).toJson(QJsonDocument::Compact)))
        qWarning().noquote() << "[MessageStore] 未写入的己方消息" << own.size()
                             << "条已另存, 下次打开补写:" << path;
    else
        qWarning().noquote() << "[MessageStore] 未写入的己方消息" << own.size()
                             << "条无法保存:" << path;
}

void MessageStore::whenKept(std::function<void()> kept)
{
    // A store that is not open, or whose move failed, keeps nothing: what arrives meanwhile
    // stays unacknowledged, so the IM server sends it again at the next sign-in.
    if (!onStoreThread("whenKept") || !kept || (!isOpen() && !isMoving()))
        return;
    if (isOpen() && m_pending.isEmpty() && m_unwritten.empty()) {
        kept();
        return;
    }
    m_waiters.append({m_nextStamp, std::move(kept), false});
}

void MessageStore::whenKeptOrFailing(std::function<void()> go)
{
    if (!onStoreThread("whenKeptOrFailing") || !go)
        return;
    if (!isOpen() || writesFailing() || (m_pending.isEmpty() && m_unwritten.empty())) {
        go();
        return;
    }
    m_waiters.append({m_nextStamp, std::move(go), true});
}

void MessageStore::releaseKept()
{
    if (m_waiters.isEmpty() || !isOpen())
        return;
    quint64 oldest = storesql::oldestStamp(m_pending, m_nextStamp);
    for (const Unwritten &unwritten : m_unwritten)
        oldest = std::min(oldest, unwritten.stamp);
    while (!m_waiters.isEmpty() && m_waiters.first().stamp <= oldest) {
        const std::function<void()> kept = m_waiters.takeFirst().kept;
        kept();
    }
}

void MessageStore::releaseSends()
{
    for (qsizetype i = 0; i < m_waiters.size();) {
        if (!m_waiters.at(i).orFailing) {
            ++i;
            continue;
        }
        const std::function<void()> go = m_waiters.takeAt(i).kept;
        go();
    }
}

bool MessageStore::writesFailing() const
{
    return m_worker && m_worker->failuresInARow() >= StoreWorker::kFailingAfter;
}

QString MessageStore::setAsideAs() const
{
    return m_trouble.trouble == Trouble::SetAside ? m_trouble.why : QString();
}

void MessageStore::takeFare(const StoreWorker::Fare &fare)
{
    using Change = StoreWorker::Fare::Change;
    if (fare.change == Change::SetAside) {
        // Set aside by the check the open left to the writer: the reader follows the fresh file.
        if (isOpen()) {
            dropReader();
            openReader();
        }
        setTrouble(Trouble::SetAside, fare.detail);
        return;
    }
    // While the store opens, its trouble is that it did not.
    if (!isOpen())
        return;
    switch (fare.change) {
    case Change::Remade:
        // The reader still reads the file that went: it follows the writer to the new one.
        dropReader();
        openReader();
        setTrouble(Trouble::FileGone, folder() + QLatin1Char('/') + fileNameFor(m_account));
        break;
    case Change::Failing:
        releaseSends();
        readHereWhileFailing();
        break;
    case Change::LongFailing:
        setTrouble(Trouble::WritesFailing, fare.detail);
        break;
    case Change::Passed:
        // A reader that could not open while the file was away opens with it.
        if (!m_reader.isOpen())
            openReader();
        if (trouble() == Trouble::WritesFailing)
            setTrouble(Trouble::None, QStringLiteral("写入恢复"));
        break;
    case Change::SetAside:
        break;
    }
}

void MessageStore::setTrouble(Trouble trouble, const QString &why)
{
    if (trouble == m_trouble.trouble && (trouble != Trouble::SetAside || why == m_trouble.why))
        return;
    qWarning().noquote() << "[MessageStore] 告知用户: 本地消息库" +
                                QString::fromUtf8(troubleWords(trouble).logged)
                         << "原因:" << why;
    m_trouble = {trouble, why};
    emit troubleChanged();
}

MessageStore::TroubleWords MessageStore::troubleWords(Trouble trouble)
{
    const auto index = size_t(trouble);
    return index < std::size(kTroubleWords) ? kTroubleWords[index] : kTroubleWords[0];
}

void MessageStore::takeDone(Taking taking)
{
    if (!m_worker)
        return;
    for (const StoreWorker::Outcome &outcome : m_worker->takeDone()) {
        if (const auto *answer = std::get_if<StoreWorker::Answer>(&outcome)) {
            // What the writer has yet to write is laid over a read now, before any of it is
            // taken as written.
            QList<MessageInfo> hits = answer->hits;
            if (const auto asked = m_asked.constFind(answer->ask);
                asked != m_asked.cend() && asked->layOver)
                hits = asked->layOver(hits);
            // Still asked when the answer's turn comes: a close meanwhile answers nothing found.
            QMetaObject::invokeMethod(
                this,
                [this, ask = answer->ask, hits = std::move(hits)] {
                    const Asked asked = m_asked.take(ask);
                    if (asked.context && asked.answer)
                        asked.answer(hits);
                },
                Qt::QueuedConnection);
            continue;
        }
        if (const auto *fare = std::get_if<StoreWorker::Fare>(&outcome)) {
            if (taking != Taking::Settling)
                takeFare(*fare);
            continue;
        }
        const StoreWorker::Done &done = std::get<StoreWorker::Done>(outcome);
        if (done.job == m_openJob && taking != Taking::Settling) {
            finishOpen(done.ok, taking);
            continue;
        }
        QStringList fresh;
        while (!m_unwritten.empty() && m_unwritten.front().job <= done.job) {
            Unwritten written = std::move(m_unwritten.front());
            m_unwritten.pop_front();
            m_worker->letGo(std::move(written.rows));
            if (written.job != done.job || !done.ok)
                continue;
            forgetAppliedDeletes(written.keptInFile);
            if (written.ownFromFile)
                QFile::remove(ownRowsFileFor(folder() + QLatin1Char('/') + fileNameFor(m_account)));
        }
        if (done.ok && !done.fresh.isEmpty() && taking != Taking::Settling)
            emit freshRowsWritten(done.fresh);
    }
    releaseKept();
}

void MessageStore::finishOpen(bool ok, Taking taking)
{
    if (isOpen() && ok)
        return;
    const bool opening = m_state == State::Moving || m_state == State::Opening;
    // The fresh file could not be made: the store keeps nothing from now on.
    if (isOpen())
        dropReader();
    finishMove(ok);
    if (opening && isOpen() && taking != Taking::Closing)
        emit opened();
}

void MessageStore::close()
{
    if (!onStoreThread("close") || !m_worker)
        return;
    retireSearches();
    handOver();
    takeDone(Taking::Closing);
    // The writer finishes what it was given on its own thread, the window never waits for it:
    // the next open does. Nothing it writes from now on is reported kept.
    disconnect(m_worker, nullptr, this, nullptr);
    m_worker->retire();
    m_retired = std::exchange(m_worker, nullptr);
    m_pending.clear();
    m_waiters.removeIf([](const KeptWaiter &waiter) { return !waiter.orFailing; });
    releaseSends();
    m_deletedByUser.clear();
    dropReader();
    // A store that gave up keeps nothing until the next open, nor at the quit.
    if (m_state != State::GaveUp)
        m_state = State::Closed;
}

void MessageStore::settleRetired(int withinMs)
{
    if (!m_retired)
        return;
    // What the writer could not write by now stays unacknowledged, the own messages kept beside
    // the store's file; the deletes it applied leave their file.
    m_retired->waitFor(m_retired->lastAsked(), kFlushWaitMs, withinMs);
    m_worker = std::exchange(m_retired, nullptr);
    takeDone(Taking::Settling);
    keepUnwrittenOwn();
    delete std::exchange(m_worker, nullptr);
    m_unwritten.clear();
    m_keptDeletes.clear();
    m_account.clear();
}

void MessageStore::keepSendStatus(MessageInfo &incoming, const MessageInfo &known)
{
    const bool kept = known.status == msgstatus::kSent || known.status == msgstatus::kFailed;
    if (incoming.isSelf && known.isSelf && incoming.status == msgstatus::kReceived && kept)
        incoming.status = known.status;
}

void MessageStore::queue(const MessageInfo &message)
{
    // The IM server hands on again what the user deleted until its push is acknowledged.
    if (isDeleted(message))
        return;
    const QString key = rowKey(message);
    storesql::QueuedRow row{message, m_nextStamp++};
    auto pending = m_pending.constFind(key);
    if (pending != m_pending.constEnd())
        follow(row, *pending);
    m_pending.insert(key, row);
}

void MessageStore::enqueue(const MessageInfo &message)
{
    if (!onStoreThread("enqueue") || !takesRows())
        return;
    queue(message);
    scheduleFlush();
}

void MessageStore::enqueueAll(const QList<MessageInfo> &messages)
{
    if (!onStoreThread("enqueueAll") || !takesRows() || messages.isEmpty())
        return;
    for (const MessageInfo &message : messages)
        queue(message);
    scheduleFlush();
}

void MessageStore::scheduleFlush()
{
    if (!m_handOverTimer) {
        m_handOverTimer = new QTimer(this);
        m_handOverTimer->setSingleShot(true);
        connect(m_handOverTimer, &QTimer::timeout, this, &MessageStore::handOver);
    }
    // A running timer is left alone: a stream of messages does not push the batch back.
    if (!m_handOverTimer->isActive())
        m_handOverTimer->start(kHandOverDelayMs);
}

void MessageStore::handOver()
{
    if (!onStoreThread("handOver"))
        return;
    if (m_handOverTimer)
        m_handOverTimer->stop();
    if (!m_worker || m_pending.isEmpty() || m_state == State::GaveUp)
        return;
    Unwritten batch;
    batch.stamp = storesql::oldestStamp(m_pending, m_nextStamp);
    batch.rows = std::exchange(m_pending, {});
    batch.job = m_worker->write(batch.rows);
    m_unwritten.push_back(std::move(batch));
}

void MessageStore::flush(int withinMs)
{
    if (!onStoreThread("flush") || !m_worker)
        return;
    handOver();
    m_worker->waitFor(m_worker->lastAsked(), kFlushWaitMs, withinMs);
    takeDone();
}

void MessageStore::quit()
{
    if (!onStoreThread("quit"))
        return;
    if (!m_worker) {
        settleRetired(kQuitWaitMs);
        return;
    }
    flush(kQuitWaitMs);
    close();
    // The writer goes on until the program ends; what it writes meanwhile is written twice.
    keepUnwrittenOwn();
}

int MessageStore::pendingCount() const
{
    int count = int(m_pending.size());
    for (const Unwritten &unwritten : m_unwritten)
        count += int(unwritten.rows.size());
    return count;
}
