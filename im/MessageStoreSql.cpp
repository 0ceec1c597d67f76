#include "im/MessageStoreSql.h"

#include "core/FileLimit.h"
#include "core/MessageKind.h"
#include "core/SearchText.h"
#include "im/SearchIndex.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace {

const char *const kColumns = "id, session_id, seq, sender_id, receiver_id, content, msg_type, "
                             "is_self, duration, status, effect, reply_id, reply_from, "
                             "reply_content, mentioned, is_mention_all";
// Kept on this machine only, for the user's own messages: the file the user picked. Files from
// before it lack the column until they are opened once; a move from an older layout copies
// kColumns alone.
const char *const kLocalPathColumn = ", local_path";

// An acknowledged message must survive a power loss: each commit is synced, one per batch.
// The worker checkpoints the log itself (off the GUI thread) and truncates it past the limit.
const char *const kWriterPragmas[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA synchronous=FULL",
    "PRAGMA temp_store=MEMORY",
    "PRAGMA cache_size=-8000",
    "PRAGMA busy_timeout=250",
    "PRAGMA wal_autocheckpoint=0",
    "PRAGMA journal_size_limit=8388608",
    // A row a write replaces leaves the search index as a deleted one does.
    "PRAGMA recursive_triggers=ON",
};
// The searches' reading connection: its cache holds a large store's search index, and it waits
// a little for a lock as the writer does.
const char *const kSearchPragmas[] = {
    "PRAGMA temp_store=MEMORY",
    "PRAGMA cache_size=-8000",
    "PRAGMA busy_timeout=250",
};
const char *const kReaderPragmas[] = {
    "PRAGMA temp_store=MEMORY",
    "PRAGMA cache_size=-4000",
    "PRAGMA busy_timeout=0",
};

const char *const kExists = "SELECT 1 FROM msg WHERE session_id=? AND sender_id=? AND id=?";

// SQLite's primary result codes of a statement these values can never pass.
constexpr int kTooBig = 18;
constexpr int kConstraint = 19;
constexpr int kMismatch = 20;
constexpr int kRange = 25;

// Rows still to be filled in match on their content and are checked against their hit text.
// The search text is matched in the index that keeps it beside the time (MessageStore's
// ix_msg_seq_text): a table row is read for a match alone, wherever on disk it lies.
const char *const kSearch =
    "SELECT %1, search_text FROM msg INDEXED BY ix_msg_seq_text WHERE instr(search_text, :f) > 0 "
    "OR (search_text IS NULL AND content LIKE :k ESCAPE '\\') ORDER BY seq DESC LIMIT :n";

// A slice of the search, newest first: the rows from the cursor on down to the slice's last row.
const char *const kSliceEnd = "SELECT seq, rowid FROM msg WHERE (seq, rowid) < (:s, :r) ORDER BY "
                              "seq DESC, rowid DESC LIMIT 1 OFFSET :o";
const char *const kSearchSlice =
    "SELECT %1, search_text FROM msg INDEXED BY ix_msg_seq_text WHERE (seq, rowid) < (:s, :r) AND "
    "(seq, rowid) >= (:ls, :lr) "
    "AND rowid <= :c AND (instr(search_text, :f) > 0 OR (search_text IS NULL AND content LIKE :k "
    "ESCAPE '\\')) ORDER BY seq DESC, rowid DESC";

// The rows the search index gives ("%2": one of the two below), checked against their own text,
// the rows written since it last caught up, the rows too long for it, and the rows whose search
// text is still to be filled in (never in the index), newest first. How many rows the index
// gives is counted first, up to one more than a search reads at once.
const char *const kIndexCount = "SELECT count(*) FROM (%2 LIMIT :n)";
const char *const kIndexed =
    "SELECT %1, search_text, rowid FROM msg WHERE rowid IN (%2) AND rowid <= :c AND "
    "instr(search_text, :f) > 0 UNION ALL SELECT %1, search_text, rowid FROM msg WHERE rowid > "
    "(SELECT upto FROM msg_search_upto) AND rowid <= :c2 AND instr(search_text, :f2) > 0 UNION "
    "ALL SELECT %1, search_text, rowid FROM msg WHERE rowid IN (SELECT rowid FROM "
    "msg_search_long) AND rowid <= :c3 AND instr(search_text, :f3) > 0 UNION ALL SELECT %1, "
    "search_text, rowid FROM msg INDEXED BY ix_msg_unsearched WHERE search_text IS NULL AND "
    "rowid <= :u AND content LIKE :k ESCAPE '\\' ORDER BY seq DESC, rowid DESC";
// The rows holding all of a keyword's pieces, for its MATCH query.
const char *const kByPieces = "SELECT rowid FROM msg_search WHERE msg_search MATCH :q";
// The rows holding a piece that begins with a keyword of one or two characters: the pieces from
// the keyword itself up to the keyword followed by the last characters there are, read from the
// index's list of pieces, which this connection opens for itself.
const char *const kPieceList = "CREATE VIRTUAL TABLE IF NOT EXISTS temp.msg_search_pieces USING "
                               "fts5vocab(main, msg_search, instance)";
const char *const kByBeginning =
    "SELECT DISTINCT doc FROM (SELECT :q AS k), temp.msg_search_pieces WHERE term >= k AND term "
    "<= k || char(1114111, 1114111)";

// A row already stored is updated in place; a received copy of an own message keeps the send
// status stored with it, as MessageStore::keepSendStatus does for the queue.
const char *const kInsert =
    "INSERT INTO msg (id, session_id, seq, sender_id, receiver_id, content, msg_type, "
    "is_self, duration, status, effect, reply_id, reply_from, reply_content, mentioned, "
    "is_mention_all, local_path, search_text) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
    "ON CONFLICT(session_id, sender_id, id) DO UPDATE SET seq=excluded.seq, "
    "receiver_id=excluded.receiver_id, content=excluded.content, "
    "msg_type=excluded.msg_type, is_self=excluded.is_self, duration=excluded.duration, "
    "status=CASE WHEN excluded.status='received' AND excluded.is_self=1 AND msg.is_self=1 AND "
    "msg.status IN ('sent','failed') THEN msg.status ELSE excluded.status END, "
    "effect=excluded.effect, reply_id=excluded.reply_id, reply_from=excluded.reply_from, "
    "reply_content=excluded.reply_content, mentioned=excluded.mentioned, "
    "is_mention_all=excluded.is_mention_all, local_path=CASE WHEN excluded.local_path='' THEN "
    "msg.local_path ELSE excluded.local_path END, search_text=excluded.search_text";

// A null text takes the column's default, as the table declares it.
QString orDefault(const QString &value, QLatin1String fallback = QLatin1String(""))
{
    return value.isNull() ? QString(fallback) : value;
}

// `seq`: the message's time in milliseconds since the epoch.
void bindRow(QSqlQuery &q, const MessageInfo &m, const QString &key, qint64 seq)
{
    q.bindValue(0, key);
    q.bindValue(1, m.sessionId);
    q.bindValue(2, seq);
    q.bindValue(3, orDefault(m.senderId));
    q.bindValue(4, orDefault(m.receiverId));
    q.bindValue(5, orDefault(m.content));
    q.bindValue(6, messagekind::name(m.kind));
    q.bindValue(7, m.isSelf ? 1 : 0);
    q.bindValue(8, m.duration);
    q.bindValue(9, orDefault(m.status, msgstatus::kReceived));
    q.bindValue(10, orDefault(m.effect));
    q.bindValue(11, orDefault(m.replyId));
    q.bindValue(12, orDefault(m.replyFrom));
    q.bindValue(13, orDefault(m.replyContent));
    q.bindValue(14, orDefault(m.mentioned.join(QLatin1Char(','))));
    q.bindValue(15, m.isMentionAll ? 1 : 0);
    q.bindValue(16, m.isSelf ? orDefault(m.localPath) : QString(QLatin1String("")));
    q.bindValue(17, searchtext::storedText(m));
}

// The rows as they are to be written: by time, then by when they were queued.
struct Placed
{
    qint64 time;
    quint64 stamp;
    storesql::QueuedRows::const_iterator row;
};

// Each row's time is read once: a local time's milliseconds take the system's time-zone lock,
// which the window's thread takes too.
std::vector<Placed> inTimeOrder(const storesql::QueuedRows &rows)
{
    std::vector<Placed> placed;
    placed.reserve(size_t(rows.size()));
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        placed.push_back({it->message.time.toMSecsSinceEpoch(), it->stamp, it});
    std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        return a.time != b.time ? a.time < b.time : a.stamp < b.stamp;
    });
    return placed;
}

// A keyword as a LIKE pattern that matches it literally, anywhere.
QString likePattern(const QString &keyword)
{
    QString escaped = keyword;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    escaped.replace(QLatin1Char('%'), QLatin1String("\\%"));
    escaped.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// Rows of a search's statement that are hits, appended newest first as the statement gives them.
void takeHits(QSqlQuery &q, const storesql::RowCodec &codec, const QString &folded,
              QList<MessageInfo> &hits)
{
    while (q.next()) {
        const MessageInfo m = codec.read(q);
        // A row kept before its search text said so can still be a file that never left.
        if ((!q.value(17).isNull() || searchtext::matches(m, folded)) && !filelimit::neverSent(m))
            hits.append(m);
    }
    // A statement left open would hold its snapshot of the file between slices.
    q.finish();
}

enum class Indexed { Answered, TooMany, Failed };

// The whole search from the index's rows, when they are no more than `rows`.
Indexed searchIndexed(storesql::IndexStatements &statements, const storesql::RowCodec &codec,
                      const QString &keyword, const QString &folded, const QString &asked, int rows,
                      const storesql::SearchCursor &cursor, QList<MessageInfo> &hits)
{
    QSqlQuery &count = *statements.count;
    count.bindValue(QStringLiteral(":q"), asked);
    count.bindValue(QStringLiteral(":n"), rows + 1);
    if (!count.exec() || !count.next()) {
        qWarning().noquote() << "[MessageStore] 搜索失败:" << count.lastError().text();
        return Indexed::Failed;
    }
    const int given = count.value(0).toInt();
    count.finish();
    if (given > rows)
        return Indexed::TooMany;
    QSqlQuery &q = *statements.rows;
    q.bindValue(QStringLiteral(":q"), asked);
    q.bindValue(QStringLiteral(":c"), cursor.ceiling);
    q.bindValue(QStringLiteral(":c2"), cursor.ceiling);
    q.bindValue(QStringLiteral(":c3"), cursor.ceiling);
    q.bindValue(QStringLiteral(":u"), cursor.ceiling);
    q.bindValue(QStringLiteral(":f"), folded);
    q.bindValue(QStringLiteral(":f2"), folded);
    q.bindValue(QStringLiteral(":f3"), folded);
    q.bindValue(QStringLiteral(":k"), likePattern(keyword));
    if (!q.exec()) {
        qWarning().noquote() << "[MessageStore] 搜索失败:" << q.lastError().text();
        return Indexed::Failed;
    }
    takeHits(q, codec, folded, hits);
    return Indexed::Answered;
}

} // namespace

namespace storesql {

void applyWriterPragmas(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    for (const char *pragma : kWriterPragmas)
        q.exec(QLatin1String(pragma));
}

void applySearchPragmas(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    for (const char *pragma : kSearchPragmas)
        q.exec(QLatin1String(pragma));
}

void applyReaderPragmas(const QSqlDatabase &db)
{
    QSqlQuery q(db);
    for (const char *pragma : kReaderPragmas)
        q.exec(QLatin1String(pragma));
}

bool refusedForGood(const QSqlError &error)
{
    bool number = false;
    const int code = error.nativeErrorCode().toInt(&number) & 0xff;
    return number &&
           (code == kTooBig || code == kConstraint || code == kMismatch || code == kRange);
}

quint64 oldestStamp(const QueuedRows &rows, quint64 none)
{
    quint64 oldest = none;
    for (const QueuedRow &row : rows)
        oldest = std::min(oldest, row.stamp);
    return oldest;
}

WriteOutcome writeRows(QSqlDatabase db, const QueuedRows &rows, const RowCodec &codec)
{
    WriteOutcome outcome;
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        outcome.error = q.lastError().text();
        return outcome;
    }
    QSqlQuery exists(db);
    bool ok = q.prepare(QLatin1String(kInsert)) && exists.prepare(QLatin1String(kExists));
    if (!ok)
        outcome.error = q.lastError().text() + exists.lastError().text();
    for (const Placed &placed : inTimeOrder(rows)) {
        if (!ok)
            break;
        const auto it = placed.row;
        const MessageInfo &m = it->message;
        const QString key = codec.key(m);
        exists.bindValue(0, m.sessionId);
        exists.bindValue(1, orDefault(m.senderId));
        exists.bindValue(2, key);
        if (!exists.exec()) {
            outcome.error = exists.lastError().text();
            ok = false;
            break;
        }
        const bool stored = exists.next();
        exists.finish();
        bindRow(q, m, key, placed.time);
        if (q.exec()) {
            if (!stored)
                outcome.fresh.append(it.key());
        } else if (refusedForGood(q.lastError())) {
            qWarning().noquote() << "[MessageStore] 写入失败, 该条无法保存:"
                                 << q.lastError().text();
            outcome.refused.append(it.key());
        } else {
            outcome.error = q.lastError().text();
            ok = false;
        }
    }
    q.finish();
    exists.finish();
    const bool indexFailed = ok && !searchindex::catchUp(db, &outcome.error);
    if (indexFailed)
        ok = false;
    if (ok && q.exec(QStringLiteral("COMMIT"))) {
        outcome.committed = true;
        return outcome;
    }
    if (ok)
        outcome.error = q.lastError().text();
    q.exec(QStringLiteral("ROLLBACK"));
    // The write is tried again without it: an index that cannot take rows never stops them.
    if (indexFailed)
        searchindex::drop(db);
    outcome.fresh.clear();
    outcome.refused.clear();
    return outcome;
}

QString readSql(const char *pattern)
{
    return QString::fromLatin1(pattern).arg(QLatin1String(kColumns) +
                                            QLatin1String(kLocalPathColumn));
}

SearchStatements::SearchStatements(const QSqlDatabase &db)
    : m_db(db)
{}

SearchStatements::~SearchStatements() = default;

bool SearchStatements::ready()
{
    if (m_sliceEnd && m_slice)
        return true;
    auto sliceEnd = std::make_unique<QSqlQuery>(m_db);
    auto slice = std::make_unique<QSqlQuery>(m_db);
    if (!sliceEnd->prepare(QLatin1String(kSliceEnd)) || !slice->prepare(readSql(kSearchSlice))) {
        qWarning().noquote() << "[MessageStore] 搜索失败:"
                             << sliceEnd->lastError().text() + slice->lastError().text();
        return false;
    }
    m_sliceEnd = std::move(sliceEnd);
    m_slice = std::move(slice);
    return true;
}

IndexStatements *SearchStatements::index(searchindex::Road road)
{
    if (road == searchindex::Road::None)
        return nullptr;
    IndexStatements &statements = road == searchindex::Road::Pieces ? m_byPieces : m_byBeginning;
    if (!statements.asked) {
        statements.asked = true;
        const QString rows =
            QLatin1String(road == searchindex::Road::Pieces ? kByPieces : kByBeginning);
        auto count = std::make_unique<QSqlQuery>(m_db);
        auto indexed = std::make_unique<QSqlQuery>(m_db);
        // A file that has no index is searched row by row.
        const bool listed =
            road == searchindex::Road::Pieces || count->exec(QLatin1String(kPieceList));
        if (listed && count->prepare(QString::fromLatin1(kIndexCount).arg(rows)) &&
            indexed->prepare(readSql(kIndexed).arg(rows))) {
            statements.count = std::move(count);
            statements.rows = std::move(indexed);
        }
    }
    return statements.count && statements.rows ? &statements : nullptr;
}

bool searchSlice(SearchStatements &statements, const RowCodec &codec, const QString &keyword,
                 int rows, SearchCursor &cursor, QList<MessageInfo> &hits)
{
    const QString folded = searchtext::folded(keyword);
    if (cursor.ceiling < 0) {
        QSqlQuery q(statements.database());
        if (!q.exec(QStringLiteral("SELECT coalesce(max(rowid), 0) FROM msg")) || !q.next()) {
            qWarning().noquote() << "[MessageStore] 搜索失败:" << q.lastError().text();
            return false;
        }
        cursor.ceiling = q.value(0).toLongLong();
        q.finish();
        const searchindex::Road road = searchindex::road(folded);
        IndexStatements *index = statements.index(road);
        const QString asked =
            road == searchindex::Road::Pieces ? searchindex::matchQuery(folded) : folded;
        if (index) {
            switch (searchIndexed(*index, codec, keyword, folded, asked, std::max(rows, 1), cursor,
                                  hits)) {
            case Indexed::Answered:
                cursor.end = true;
                return true;
            case Indexed::Failed: // read row by row, as without the index
            case Indexed::TooMany:
                break;
            }
        }
    }
    if (!statements.ready())
        return false;
    QSqlQuery &end = statements.sliceEnd();
    end.bindValue(QStringLiteral(":s"), cursor.seq);
    end.bindValue(QStringLiteral(":r"), cursor.rowid);
    end.bindValue(QStringLiteral(":o"), std::max(rows, 1) - 1);
    if (!end.exec()) {
        qWarning().noquote() << "[MessageStore] 搜索失败:" << end.lastError().text();
        return false;
    }
    SearchCursor next = cursor;
    if (end.next()) {
        next.seq = end.value(0).toLongLong();
        next.rowid = end.value(1).toLongLong();
    } else {
        next.seq = next.rowid = std::numeric_limits<qint64>::min();
        next.end = true;
    }
    end.finish();
    QSqlQuery &q = statements.slice();
    q.bindValue(QStringLiteral(":s"), cursor.seq);
    q.bindValue(QStringLiteral(":r"), cursor.rowid);
    q.bindValue(QStringLiteral(":ls"), next.seq);
    q.bindValue(QStringLiteral(":lr"), next.rowid);
    q.bindValue(QStringLiteral(":c"), cursor.ceiling);
    q.bindValue(QStringLiteral(":f"), folded);
    q.bindValue(QStringLiteral(":k"), likePattern(keyword));
    if (!q.exec()) {
        qWarning().noquote() << "[MessageStore] 搜索失败:" << q.lastError().text();
        return false;
    }
    takeHits(q, codec, folded, hits);
    cursor = next;
    return true;
}

QList<MessageInfo> search(const QSqlDatabase &db, const RowCodec &codec, const QString &keyword,
                          int limit, bool *ok)
{
    if (ok)
        *ok = false;
    QSqlQuery q(db);
    const QString folded = searchtext::folded(keyword);
    q.prepare(readSql(kSearch));
    q.bindValue(QStringLiteral(":f"), folded);
    q.bindValue(QStringLiteral(":k"), likePattern(keyword));
    q.bindValue(QStringLiteral(":n"), limit);
    if (!q.exec()) {
        qWarning().noquote() << "[MessageStore] 搜索失败:" << q.lastError().text();
        return {};
    }
    if (ok)
        *ok = true;
    QList<MessageInfo> hits;
    takeHits(q, codec, folded, hits);
    std::reverse(hits.begin(), hits.end());
    return hits;
}

} // namespace storesql
