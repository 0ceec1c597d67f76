/*
 * Gives back pages of a conversation, the last message of each conversation, and own messages
 * still being sent. The load calls read at once on m_reader; the start calls hand the pending rows
 * over, ask the worker, and park the request in m_asked under the number of that read. Either way
 * the disk rows are corrected by replaying m_unwritten in order and then m_pending, keyed by
 * rowKey. This holds only while storedForm shapes a queued message just as readMessageRow shapes a
 * row, so the two must change together.
 */
#include "im/MessageStore.h"

#include "core/MessageKind.h"
#include "im/StoreWorker.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

// Reads on the GUI thread: through the read-only connection, with what the writer has not
// written yet laid over the file's rows.

namespace {

// Rows a delete not yet applied may still hide on disk beyond a page.
constexpr int kRowsPerDelete = 16;

// Joins on the largest seq of a conversation, so two rows sharing that seq both come back;
// lastWithUnwritten reduces them to one.
const char *const kLastMessages =
    "SELECT %1 FROM msg m JOIN ( SELECT session_id AS sid, MAX(seq) AS mx FROM msg GROUP BY "
    "session_id) t ON m.session_id = t.sid AND m.seq = t.mx";
const char *const kLastFailure = "取各会话最后一条失败:";
const char *const kPageFailure = "分页读取失败:";

// A beforeSeq of zero or less asks for the newest page, and that statement has no :b to bind. The
// bound is strict: a row whose seq equals beforeSeq is left out.
QString pageSql(qint64 beforeSeq)
{
    return storesql::readSql(beforeSeq > 0 ? "SELECT %1 FROM msg WHERE session_id=:s AND seq<:b "
                                             "ORDER BY seq DESC LIMIT :n"
                                           : "SELECT %1 FROM msg WHERE session_id=:s ORDER BY "
                                             "seq DESC LIMIT :n");
}

// Takes the connection as an argument, so the same code serves m_reader and the connection the
// worker hands to a job. A failed query is logged and gives an empty list, which a caller cannot
// tell from no rows.
QList<MessageInfo> readRowsOn(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds,
                              const char *failure)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bindValue(it.key(), it.value());
    QList<MessageInfo> rows;
    if (!q.exec()) {
        qWarning().noquote() << "[MessageStore]" << failure << q.lastError().text();
        return rows;
    }
    while (q.next())
        rows.append(MessageStore::readMessageRow(q));
    return rows;
}

QList<MessageInfo> newestFirst(QList<MessageInfo> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const MessageInfo &a, const MessageInfo &b) {
        return a.time.toMSecsSinceEpoch() > b.time.toMSecsSinceEpoch();
    });
    return rows;
}

// Sorting newest first makes the cut drop the oldest rows; the reversal then restores reading
// order. Times 10, 30, 20 with limit 2 become 30, 20, 10, then 30, 20, and finally 20, 30.
QList<MessageInfo> oldestFirst(QList<MessageInfo> rows, int limit)
{
    rows = newestFirst(std::move(rows));
    if (rows.size() > limit)
        rows.resize(limit);
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// An own file record of an earlier version kept its picked path in the attachment; what that
// version sent on by address had a "url" and is left alone.
void takeOwnFilePath(MessageInfo &m)
{
    // A record that already has a local path is left as it is, so running this again on a
    // converted record changes nothing.
    if (!m.isSelf || !messagekind::is(m, MessageKind::File) || !m.localPath.isEmpty() ||
        !m.content.startsWith(QLatin1Char('{')))
        return;
    // Content that does not parse to an object gives an empty one, whose missing path ends the
    // function below with the message untouched.
    QJsonObject attachment = QJsonDocument::fromJson(m.content.toUtf8()).object();
    const QJsonValue path = attachment.value(QLatin1String("path"));
    if (!path.isString() || attachment.contains(QLatin1String("url")))
        return;
    // The path moves out of the content: {"name":"a","path":"/x/a"} leaves localPath "/x/a" and
    // content {"name":"a"}.
    m.localPath = path.toString();
    attachment.remove(QLatin1String("path"));
    m.content = QString::fromUtf8(QJsonDocument(attachment).toJson(QJsonDocument::Compact));
}

} // namespace

// Merges disk rows with queued work, later entries replacing earlier ones under the same key. The
// result comes out of a hash in no useful order, so callers sort it.
QList<MessageInfo>
MessageStore::overlaid(const QList<MessageInfo> &disk,
                       const std::function<bool(const MessageInfo &)> &wanted) const
{
    QHash<QString, MessageInfo> rows;
    for (const MessageInfo &m : disk)
        rows.insert(rowKey(m), m);
    const auto lay = [&](const storesql::QueuedRows &queued) {
        for (auto it = queued.cbegin(); it != queued.cend(); ++it) {
            // Most of a burst is of other conversations: passed over before it is shaped.
            const auto known = rows.find(it.key());
            // Only a row not yet in the hash can be skipped here. One already there must be
            // replaced even if its new form is no longer wanted, or the outdated form would be
            // returned.
            if (known == rows.end() && !wanted(it->message))
                continue;
            MessageInfo newer = storedForm(it->message);
            if (known != rows.end()) {
                keepSendStatus(newer, *known);
                // A queued version that carries no local path must not lose the one already known
                // for that row.
                if (newer.localPath.isEmpty())
                    newer.localPath = known->localPath;
            }
            rows.insert(it.key(), newer);
        }
    };
    // Order matters: a row queued after a delete has to show again, and a delete has to take the
    // rows queued before it, so each entry is applied in turn.
    for (const Unwritten &unwritten : m_unwritten) {
        lay(unwritten.rows);
        for (const KeptDelete &kept : unwritten.deletes)
            rows.removeIf([&](const QHash<QString, MessageInfo>::iterator &it) {
                return deletes(kept, it.value());
            });
    }
    // Laid last and without deletes: queueing a delete first drops the rows it matches from
    // m_pending, so what remains was queued later or is not matched.
    lay(m_pending);
    QList<MessageInfo> result;
    for (const MessageInfo &m : std::as_const(rows)) {
        // Tested again on the final form: for loadSending, a disk row marked as sending may have
        // been replaced by a queued one with another status.
        if (wanted(m))
            result.append(m);
    }
    return result;
}

// Estimates how many more disk rows a page must read, since queued rows may replace some and
// deletes hide others. With limit 20, three queued rows and one delete in the conversation,
// loadPage reads up to 20 + 3 + 16 = 39.
int MessageStore::unwrittenIn(const QString &sessionId) const
{
    int count = 0;
    const auto inSession = [&](const storesql::QueuedRows &rows) {
        for (const storesql::QueuedRow &row : rows)
            count += row.message.sessionId == sessionId ? 1 : 0;
    };
    for (const Unwritten &unwritten : m_unwritten) {
        inSession(unwritten.rows);
        for (const KeptDelete &kept : unwritten.deletes)
            count += conversationOf(kept) == sessionId ? kRowsPerDelete : 0;
    }
    inSession(m_pending);
    return count;
}

QList<MessageInfo> MessageStore::readRows(const QString &sql, const QVariantMap &binds,
                                          const char *failure) const
{
    return readRowsOn(m_reader, sql, binds, failure);
}

QList<MessageInfo> MessageStore::pageOf(const QList<MessageInfo> &disk, const QString &sessionId,
                                        qint64 beforeSeq, int limit) const
{
    return oldestFirst(overlaid(disk,
                                [&](const MessageInfo &m) {
                                    // The same strict bound as in pageSql, applied to the time in
                                    // milliseconds, so queued rows obey the page's limit as disk
                                    // rows do.
                                    return m.sessionId == sessionId &&
                                           (beforeSeq <= 0 ||
                                            m.time.toMSecsSinceEpoch() < beforeSeq);
                                }),
                       limit);
}

QList<MessageInfo> MessageStore::loadPage(const QString &sessionId, qint64 beforeSeq, int limit)
{
    if (!onStoreThread("loadPage") || !isOpen() || sessionId.isEmpty() || limit <= 0)
        return {};
    QVariantMap binds{{QStringLiteral(":s"), sessionId},
                      {QStringLiteral(":n"), limit + unwrittenIn(sessionId)}};
    if (beforeSeq > 0)
        binds.insert(QStringLiteral(":b"), beforeSeq);
    return pageOf(readRows(pageSql(beforeSeq), binds, kPageFailure), sessionId, beforeSeq, limit);
}

// The answer for a closed store or unusable arguments is an empty list given through answerLater.
// A call refused by onStoreThread gets no answer.
void MessageStore::startLoadPage(const QString &sessionId, int limit, QObject *context,
                                 std::function<void(const QList<MessageInfo> &)> answer)
{
    if (!onStoreThread("startLoadPage"))
        return;
    Asked asked{context, std::move(answer), {}, {}};
    if (!isOpen() || !m_worker || sessionId.isEmpty() || limit <= 0) {
        answerLater(asked, {});
        return;
    }
    // Kept with the request so that readHereWhileFailing can still answer it from m_reader if
    // writing starts to fail after the worker was asked.
    asked.readHere = [this, sessionId, limit] { return loadPage(sessionId, -1, limit); };
    if (writesFailing()) {
        answerLater(asked, asked.readHere());
        return;
    }
    // What is queued now is written before the read; only what is queued after it is laid over
    // (a delete among that may leave the page short by a row, which an older page brings).
    handOver();
    const quint64 ask = m_worker->read(
        [sql = pageSql(-1),
         binds = QVariantMap{{QStringLiteral(":s"), sessionId}, {QStringLiteral(":n"), limit}}](
            const QSqlDatabase &db) { return readRowsOn(db, sql, binds, kPageFailure); });
    // A function rather than a result: it lays over what is unwritten when it runs, not what was
    // unwritten at the time of asking.
    asked.layOver = [this, sessionId, limit](const QList<MessageInfo> &disk) {
        return pageOf(disk, sessionId, -1, limit);
    };
    m_asked.insert(ask, asked);
}

// Answers waiting page requests without the worker. Requests with no readHere, such as those of
// startLoadLastMessages, stay in m_asked.
void MessageStore::readHereWhileFailing()
{
    for (auto it = m_asked.begin(); it != m_asked.end();) {
        if (!it->readHere) {
            ++it;
            continue;
        }
        // The writer's answer, when it comes, finds nobody asking.
        answerLater(*it, it->readHere());
        // Erasing returns the next entry, so the iterator advances here and not in the loop's
        // header.
        it = m_asked.erase(it);
    }
}

QHash<QString, MessageInfo> MessageStore::loadLastMessages()
{
    if (!onStoreThread("loadLastMessages") || !isOpen())
        return {};
    return lastWithUnwritten(readRows(storesql::readSql(kLastMessages), {}, kLastFailure));
}

void MessageStore::startLoadLastMessages(
    QObject *context, std::function<void(const QHash<QString, MessageInfo> &)> answer)
{
    if (!onStoreThread("startLoadLastMessages"))
        return;
    Asked asked;
    asked.context = context;
    // Requests pass lists around, so the hash is flattened here and rebuilt by session in the
    // answer; nothing is lost, as it holds one message for each conversation.
    asked.layOver = [this](const QList<MessageInfo> &disk) {
        return lastWithUnwritten(disk).values();
    };
    asked.answer = [answer = std::move(answer)](const QList<MessageInfo> &rows) {
        QHash<QString, MessageInfo> last;
        for (const MessageInfo &m : rows)
            last.insert(m.sessionId, m);
        answer(last);
    };
    if (!isOpen() || !m_worker) {
        answerLater(asked, {});
        return;
    }
    handOver();
    const quint64 ask = m_worker->read([](const QSqlDatabase &db) {
        QSqlQuery q(db);
        QList<MessageInfo> rows;
        if (!q.exec(storesql::readSql(kLastMessages))) {
            qWarning().noquote() << "[MessageStore]" << kLastFailure << q.lastError().text();
            return rows;
        }
        while (q.next())
            rows.append(readMessageRow(q));
        return rows;
    });
    m_asked.insert(ask, asked);
}

// Among disk rows of one conversation the latest time wins, and on equal times the first one read
// stays.
QHash<QString, MessageInfo> MessageStore::lastWithUnwritten(const QList<MessageInfo> &disk)
{
    QHash<QString, MessageInfo> last;
    for (const MessageInfo &m : disk) {
        auto it = last.find(m.sessionId);
        if (it == last.end())
            last.insert(m.sessionId, m);
        else if (m.time > it->time)
            *it = m;
    }
    // A conversation the writer has yet to change is read again with what waits laid over it.
    QSet<QString> touched;
    for (const Unwritten &unwritten : m_unwritten) {
        for (const storesql::QueuedRow &row : unwritten.rows)
            touched.insert(row.message.sessionId);
        for (const KeptDelete &kept : unwritten.deletes)
            touched.insert(conversationOf(kept));
    }
    for (const storesql::QueuedRow &row : m_pending)
        touched.insert(row.message.sessionId);
    for (const QString &sessionId : std::as_const(touched)) {
        // Zero means no upper bound, so this is the newest message with queued rows and deletes
        // applied. An empty page, as after a clear, takes the conversation out of the result.
        const QList<MessageInfo> newest = loadPage(sessionId, 0, 1);
        if (newest.isEmpty())
            last.remove(sessionId);
        else
            last.insert(sessionId, newest.first());
    }
    return last;
}

QList<MessageInfo> MessageStore::loadSending(int limit)
{
    if (!onStoreThread("loadSending") || !isOpen() || limit <= 0)
        return {};
    // Reads pendingCount() rows beyond the limit, because queued versions may show that some of
    // these are no longer being sent: with limit 10 and a count of 4, up to 14 are read.
    const QList<MessageInfo> disk =
        readRows(storesql::readSql("SELECT %1 FROM msg WHERE status='sending' AND is_self=1 "
                                   "ORDER BY seq LIMIT :n"),
                 {{QStringLiteral(":n"), limit + pendingCount()}}, "读取未发完的消息失败:");
    QList<MessageInfo> sending = overlaid(
        disk, [](const MessageInfo &m) { return m.isSelf && m.status == msgstatus::kSending; });
    std::stable_sort(sending.begin(), sending.end(),
                     [](const MessageInfo &a, const MessageInfo &b) {
                         return a.time.toMSecsSinceEpoch() < b.time.toMSecsSinceEpoch();
                     });
    // Cut after sorting oldest first, so the messages waiting longest are kept, unlike a page,
    // which keeps the newest.
    if (sending.size() > limit)
        sending.resize(limit);
    return sending;
}

// Imitates a write followed by a read, so that a queued message looks the same before and after
// the writer reaches it.
MessageInfo MessageStore::storedForm(MessageInfo m)
{
    // As readMessageRow gives the row back once written.
    m.msgId = messageKey(m);
    m.time = QDateTime::fromMSecsSinceEpoch(m.time.toMSecsSinceEpoch());
    for (QString *text : {&m.senderId, &m.receiverId, &m.content, &m.effect, &m.replyId,
                          &m.replyFrom, &m.replyContent}) {
        if (text->isNull())
            *text = QLatin1String("");
    }
    m.kind = messagekind::decide(messagekind::name(m.kind), m.content);
    // Goes through the comma-joined text form: the entries "a,b" and "" become "a,b," and come
    // back as "a" and "b".
    m.mentioned = m.mentioned.join(QLatin1Char(',')).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!m.isSelf)
        m.localPath.clear();
    if (m.status.isEmpty())
        m.status = QStringLiteral("received");
    // Comes last because it tests the kind and the local path settled above.
    takeOwnFilePath(m);
    return m;
}

// Columns are taken by position, so these indexes must follow the list that readSql puts in place
// of %1. The local path is read for own messages alone, as storedForm clears it for others.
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
    // Needs the kind, isSelf, content and local path already filled in.
    takeOwnFilePath(m);
    return m;
}
