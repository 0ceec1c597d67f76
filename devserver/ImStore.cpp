/*
 * Keeps the state of a messaging server in one SQLite database, from sessions, profiles and teams
 * to messages, inboxes and file permissions. The constructor opens a named connection and brings
 * the tables up to date; the other methods look the connection up by that name. Reads and writes
 * go through run(), which binds values by position and logs a failure, after which the query
 * yields no rows and readers return their empty result. Structured values are stored as compact
 * JSON beside the columns they are looked up by. Callers that need several writes to land together
 * wrap them in begin() and commit().
 */
#include "devserver/ImStore.h"

#include <QAtomicInt>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

// Gives every store in the process its own connection name. Qt looks connections up by name, so
// two stores sharing one would replace each other's connection.
QAtomicInt connectionSerial;

// Run in full on each open, so every statement must do no harm when its table already exists.
// Changing a column here has no effect on an existing database; that takes an ALTER like those in
// the constructor. Many inserts below give no column names and rely on the column order used here.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS sessions (token TEXT PRIMARY KEY, accid TEXT)",
    "CREATE TABLE IF NOT EXISTS cards (accid TEXT PRIMARY KEY, card TEXT)",
    "CREATE TABLE IF NOT EXISTS friends (a TEXT, b TEXT, PRIMARY KEY (a, b))",
    "CREATE TABLE IF NOT EXISTS teams (tid TEXT PRIMARY KEY, info TEXT)",
    "CREATE TABLE IF NOT EXISTS members (tid TEXT, accid TEXT, member TEXT,"
    " PRIMARY KEY (tid, accid))",
    "CREATE TABLE IF NOT EXISTS messages (server_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " from_id TEXT, client_id TEXT, message TEXT, recalled INTEGER DEFAULT 0,"
    " UNIQUE (from_id, client_id))",
    "CREATE TABLE IF NOT EXISTS inbox (account TEXT, seq INTEGER, kind TEXT, data TEXT,"
    " PRIMARY KEY (account, seq))",
    "CREATE TABLE IF NOT EXISTS devices (account TEXT, device TEXT, acked INTEGER,"
    " PRIMARY KEY (account, device))",
    "CREATE TABLE IF NOT EXISTS replies (account TEXT, frame_id TEXT, reply TEXT,"
    " PRIMARY KEY (account, frame_id))",
    "CREATE TABLE IF NOT EXISTS channels (id TEXT PRIMARY KEY, channel TEXT)",
    "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, value INTEGER)",
    "CREATE TABLE IF NOT EXISTS recents (account TEXT, type INTEGER, id TEXT, time INTEGER,"
    " session TEXT, PRIMARY KEY (account, type, id))",
    "CREATE TABLE IF NOT EXISTS team_requests (tid TEXT, accid TEXT, kind TEXT,"
    " PRIMARY KEY (tid, accid, kind))",
    "CREATE TABLE IF NOT EXISTS files (id TEXT PRIMARY KEY, owner TEXT, size INTEGER, md5 TEXT)",
    "CREATE INDEX IF NOT EXISTS files_by_owner ON files (owner)",
    "CREATE TABLE IF NOT EXISTS file_readers (id TEXT, accid TEXT, PRIMARY KEY (id, accid))",
    "CREATE TABLE IF NOT EXISTS profiles (accid TEXT PRIMARY KEY, profile TEXT,"
    " password_salt BLOB, password_digest BLOB)",
    "CREATE TABLE IF NOT EXISTS pictures (name TEXT PRIMARY KEY, bytes BLOB)",
};

// The state holds every account's messages: it is the owner's alone, and so are the WAL and
// shared-memory files, which SQLite creates with the main file's mode.
void keepPrivate(const QString &path)
{
    // An in-memory database has no file, and going on would create one literally named ":memory:".
    if (path == QLatin1String(":memory:"))
        return;
    // Creating the file here, before SQLite does, gives it the narrow mode from its first moment.
    // NewOnly makes the open fail instead of touching a file that has appeared since the check.
    QFile main(path);
    if (!main.exists())
        main.open(QIODevice::ReadWrite | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Files left by an earlier run may have a wider mode, so each one that exists is narrowed
    // again; the empty suffix stands for the main file.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile file(path + QLatin1String(suffix));
        if (file.exists())
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// The stored form has to remain valid JSON text, because history() and owedMessages() read fields
// out of it with json_extract.
QString text(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A null value or text that does not parse gives an empty object, so callers cannot tell a damaged
// row from one that holds {}.
QJsonObject object(const QVariant &value)
{
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

} // namespace

ImStore::ImStore(const QString &path)
    : m_connection(QStringLiteral("nuvarin-im-%1").arg(connectionSerial.fetchAndAddRelaxed(1)))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(path);
    // Must come before open(), which would otherwise create the file with the process's default
    // mode.
    keepPrivate(path);
    if (!db.open()) {
        qWarning() << "im store: cannot open" << path << db.lastError().text();
        return;
    }
    QSqlQuery query(db);
    // With a write-ahead log, readers do not block the writer. Together with synchronous=NORMAL, a
    // power cut may lose the latest commits but does not corrupt the database. An in-memory
    // database keeps its own journal mode.
    query.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    for (const char *statement : kSchema) {
        if (!query.exec(QString::fromLatin1(statement))) {
            qWarning() << "im store:" << query.lastError().text();
            return;
        }
    }
    // Files stored before uploads could lapse count as sent: none of them is removed.
    for (const char *column : {"ALTER TABLE files ADD COLUMN created INTEGER DEFAULT 0",
                               "ALTER TABLE files ADD COLUMN sent INTEGER DEFAULT 1"}) {
        // SQLite has no "IF NOT EXISTS" for columns, so from the second open on these statements
        // fail with a duplicate column error, which is the expected case. Any other error ends the
        // setup.
        if (!query.exec(QString::fromLatin1(column)) &&
            !query.lastError().text().contains(QLatin1String("duplicate column"))) {
            qWarning() << "im store:" << query.lastError().text();
            return;
        }
    }
    // Reached only when the database opened and all tables and columns are in place; each early
    // return above skips it.
    m_open = true;
}

ImStore::~ImStore()
{
    {
        // The inner block destroys this handle before removeDatabase() runs. Qt warns that the
        // connection is still in use if a handle outlives it. Passing false keeps the lookup from
        // opening a database that failed to open earlier.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

namespace {

// Runs one statement with positional values; the query is ready for reading its rows.
QSqlQuery run(const QString &connection, const char *sql, const QVariantList &values = {})
{
    // A Qt SQL connection may be used only in the thread that created it, so the store's methods
    // belong on the thread that constructed it.
    QSqlQuery query(QSqlDatabase::database(connection, false));
    query.prepare(QString::fromLatin1(sql));
    // Values fill the question marks from left to right, so the list must follow the order in the
    // SQL text. Binding also keeps user text out of the statement itself.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        qWarning() << "im store:" << sql << query.lastError().text();
    return query;
}

} // namespace

// Without an open transaction SQLite commits each statement by itself. Transactions do not nest: a
// second begin() changes nothing, and the first commit() ends the whole group.
void ImStore::begin()
{
    QSqlDatabase::database(m_connection, false).transaction();
}

void ImStore::commit()
{
    QSqlDatabase::database(m_connection, false).commit();
}

// A token that is already known is moved to the new accid, since token is the primary key.
void ImStore::addSession(const QString &token, const QString &accid)
{
    run(m_connection, "INSERT OR REPLACE INTO sessions VALUES (?, ?)", {token, accid});
}

void ImStore::removeSession(const QString &token)
{
    run(m_connection, "DELETE FROM sessions WHERE token = ?", {token});
}

QList<QPair<QString, QString>> ImStore::sessions() const
{
    QList<QPair<QString, QString>> out;
    QSqlQuery query = run(m_connection, "SELECT token, accid FROM sessions ORDER BY rowid");
    while (query.next())
        out.append({query.value(0).toString(), query.value(1).toString()});
    return out;
}

// The key comes from the card's own "accid" field. With onlyIfMissing an existing card wins and
// the new one is dropped silently; otherwise the new card replaces it whole, with no merging of
// fields.
void ImStore::putCard(const QJsonObject &card, bool onlyIfMissing)
{
    run(m_connection,
        onlyIfMissing ? "INSERT OR IGNORE INTO cards VALUES (?, ?)"
                      : "INSERT OR REPLACE INTO cards VALUES (?, ?)",
        {card.value(QLatin1String("accid")).toString(), text(card)});
}

QJsonObject ImStore::card(const QString &accid) const
{
    QSqlQuery query = run(m_connection, "SELECT card FROM cards WHERE accid = ?", {accid});
    return query.next() ? object(query.value(0)) : QJsonObject();
}

// Replaces the entire row, so a caller that changes only the fields must pass the existing salt
// and digest along or they are lost.
void ImStore::putProfile(const QString &accid, const Profile &profile)
{
    run(m_connection, "INSERT OR REPLACE INTO profiles VALUES (?, ?, ?, ?)",
        {accid, text(profile.fields), profile.passwordSalt, profile.passwordDigest});
}

namespace {

// Expects a query already standing on a row, with the columns in the order accid, profile,
// password_salt, password_digest. Both SELECTs that feed it must keep that order.
ImStore::Profile profileAt(const QSqlQuery &query)
{
    return {object(query.value(1)), query.value(2).toByteArray(), query.value(3).toByteArray()};
}

} // namespace

ImStore::Profile ImStore::profile(const QString &accid) const
{
    QSqlQuery query = run(m_connection,
                          "SELECT accid, profile, password_salt, password_digest FROM profiles"
                          " WHERE accid = ?",
                          {accid});
    return query.next() ? profileAt(query) : Profile();
}

QHash<QString, ImStore::Profile> ImStore::profiles() const
{
    QHash<QString, Profile> out;
    QSqlQuery query = run(m_connection, "SELECT accid, profile, password_salt, password_digest"
                                        " FROM profiles");
    while (query.next())
        out.insert(query.value(0).toString(), profileAt(query));
    return out;
}

void ImStore::putPicture(const QString &name, const QByteArray &bytes)
{
    run(m_connection, "INSERT OR REPLACE INTO pictures VALUES (?, ?)", {name, bytes});
}

QList<QPair<QString, QByteArray>> ImStore::pictures() const
{
    QList<QPair<QString, QByteArray>> out;
    QSqlQuery query = run(m_connection, "SELECT name, bytes FROM pictures");
    while (query.next())
        out.append({query.value(0).toString(), query.value(1).toByteArray()});
    return out;
}

// Stores the pair in both directions, so friendsOf() needs to search only column a. Befriending u1
// and u2 writes (u1, u2) and (u2, u1); repeating it in either order adds nothing.
void ImStore::addFriendship(const QString &a, const QString &b)
{
    run(m_connection, "INSERT OR IGNORE INTO friends VALUES (?, ?)", {a, b});
    run(m_connection, "INSERT OR IGNORE INTO friends VALUES (?, ?)", {b, a});
}

QStringList ImStore::friendsOf(const QString &accid) const
{
    QStringList out;
    QSqlQuery query = run(m_connection, "SELECT b FROM friends WHERE a = ? ORDER BY b", {accid});
    while (query.next())
        out.append(query.value(0).toString());
    return out;
}

void ImStore::putTeam(const QString &tid, const QJsonObject &info, bool onlyIfMissing)
{
    run(m_connection,
        onlyIfMissing ? "INSERT OR IGNORE INTO teams VALUES (?, ?)"
                      : "INSERT OR REPLACE INTO teams VALUES (?, ?)",
        {tid, text(info)});
}

QJsonObject ImStore::team(const QString &tid) const
{
    QSqlQuery query = run(m_connection, "SELECT info FROM teams WHERE tid = ?", {tid});
    return query.next() ? object(query.value(0)) : QJsonObject();
}

// REPLACE deletes the old row and inserts one with a new rowid, and members() sorts by rowid. With
// X, Y and Z stored in rows 1 to 3, updating X puts it in row 4, and the list then reads Y, Z, X.
void ImStore::putMember(const QString &tid, const QJsonObject &member, bool onlyIfMissing)
{
    run(m_connection,
        onlyIfMissing ? "INSERT OR IGNORE INTO members VALUES (?, ?, ?)"
                      : "INSERT OR REPLACE INTO members VALUES (?, ?, ?)",
        {tid, member.value(QLatin1String("accid")).toString(), text(member)});
}

void ImStore::removeMember(const QString &tid, const QString &accid)
{
    run(m_connection, "DELETE FROM members WHERE tid = ? AND accid = ?", {tid, accid});
}

QJsonArray ImStore::members(const QString &tid) const
{
    QJsonArray out;
    QSqlQuery query =
        run(m_connection, "SELECT member FROM members WHERE tid = ? ORDER BY rowid", {tid});
    while (query.next())
        out.append(object(query.value(0)));
    return out;
}

QStringList ImStore::teamsOf(const QString &accid) const
{
    QStringList out;
    QSqlQuery query =
        run(m_connection, "SELECT tid FROM members WHERE accid = ? ORDER BY tid", {accid});
    while (query.next())
        out.append(query.value(0).toString());
    return out;
}

// The counter is seeded once, then raised before it is read, so the first id is 30000001 and the
// next 30000002. Because the value lives in the database, numbering continues after a restart. A
// failed read gives a null string.
QString ImStore::newTeamId()
{
    run(m_connection, "INSERT OR IGNORE INTO counters VALUES ('team', 30000000)");
    run(m_connection, "UPDATE counters SET value = value + 1 WHERE name = 'team'");
    QSqlQuery query = run(m_connection, "SELECT value FROM counters WHERE name = 'team'");
    return query.next() ? query.value(0).toString() : QString();
}

// Finds a message by the sender and the id the client gave it. Recalled messages are returned as
// well, unlike in history().
QJsonObject ImStore::message(const QString &from, const QString &clientId) const
{
    QSqlQuery query = run(m_connection,
                          "SELECT message, server_id FROM messages WHERE from_id = ? AND "
                          "client_id = ?",
                          {from, clientId});
    if (!query.next())
        return QJsonObject();
    QJsonObject stored = object(query.value(0));
    // The server id is assigned by the insert, after the JSON was written, so it is added from its
    // column on each read.
    stored.insert(QStringLiteral("server_msg_id"), query.value(1).toLongLong());
    return stored;
}

// A plain INSERT is deliberate in its effect: a second message with the same from_id and
// client_msg_id breaks the UNIQUE rule and fails, where a REPLACE would give it a new server id
// and clear its recalled mark. AUTOINCREMENT keeps ids rising and does not reuse them.
qint64 ImStore::addMessage(const QJsonObject &message)
{
    QSqlQuery query =
        run(m_connection, "INSERT INTO messages (from_id, client_id, message) VALUES (?, ?, ?)",
            {message.value(QLatin1String("from_id")).toString(),
             message.value(QLatin1String("client_msg_id")).toString(), text(message)});
    return query.lastInsertId().toLongLong();
}

// The row stays, so history() skips the message while its sender and client id remain taken.
void ImStore::markRecalled(const QString &from, const QString &clientId)
{
    run(m_connection, "UPDATE messages SET recalled = 1 WHERE from_id = ? AND client_id = ?",
        {from, clientId});
}

// Builds the statement in pieces, and each piece that adds a question mark appends its value at
// the same step. Keep the two together, as the values are matched by position only.
QList<QJsonObject> ImStore::history(const HistoryQuery &q) const
{
    // The session's key fields live in the stored JSON; SQLite reads them there.
    QString sql = QStringLiteral(
        "SELECT message, server_id FROM messages WHERE recalled = 0"
        " AND json_extract(message, '$.to_type') = ? AND (json_extract(message, '$.to_accid') = ?");
    QVariantList values{q.type, q.id};
    // For type 0 both directions of a conversation count. With account u1 and id u2, the values
    // give "to u2 and from u1, or to u1 and from u2"; AND binds tighter than OR, and the
    // parenthesis keeps the OR away from the other conditions. For other types only the recipient
    // is compared, whoever sent the message.
    if (q.type == 0) {
        sql += QStringLiteral(" AND from_id = ? OR json_extract(message, '$.to_accid') = ?"
                              " AND from_id = ?)");
        values << q.account << q.account << q.id;
    } else {
        sql += QLatin1Char(')');
    }
    // The range includes fromTime and excludes endTime, so 100 to 200 covers 100 up to 199, and
    // adjoining ranges share no message. A bound of zero or less is left out.
    if (q.fromTime > 0) {
        sql += QStringLiteral(" AND json_extract(message, '$.time') >= ?");
        values << q.fromTime;
    }
    if (q.endTime > 0) {
        sql += QStringLiteral(" AND json_extract(message, '$.time') < ?");
        values << q.endTime;
    }
    // Server ids start at 1, which leaves 0 free to mean that nothing is excluded.
    if (q.excludedServerId != 0) {
        sql += QStringLiteral(" AND server_id != ?");
        values << q.excludedServerId;
    }
    const QString order = q.oldestFirst ? QStringLiteral("ASC") : QStringLiteral("DESC");
    // The server id settles equal times, so the order is the same on every call. Both %1 marks get
    // the same direction. The limit applies after sorting: descending order yields the newest
    // messages, newest first.
    sql += QStringLiteral(" ORDER BY json_extract(message, '$.time') %1, server_id %1 LIMIT ?")
               .arg(order);
    values << q.limit;
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid while run() uses it.
    QSqlQuery query = run(m_connection, sql.toLatin1().constData(), values);
    QList<QJsonObject> out;
    while (query.next()) {
        QJsonObject stored = object(query.value(0));
        stored.insert(QStringLiteral("server_msg_id"), query.value(1).toLongLong());
        out.append(stored);
    }
    return out;
}

// Numbers run separately for each account, starting at 1. The next number comes from the highest
// stored row, so deleting that row would let its number be given out again.
qint64 ImStore::appendInbox(const QString &account, const QString &kind, const QJsonObject &data)
{
    const qint64 seq = lastInboxSeq(account) + 1;
    run(m_connection, "INSERT INTO inbox VALUES (?, ?, ?, ?)", {account, seq, kind, text(data)});
    return seq;
}

QList<ImStore::InboxEntry> ImStore::inboxAfter(const QString &account, qint64 seq, int limit,
                                               qint64 bytes) const
{
    QList<InboxEntry> out;
    QSqlQuery query = run(m_connection,
                          "SELECT seq, kind, data FROM inbox WHERE account = ? AND seq > ? "
                          "ORDER BY seq LIMIT ?",
                          {account, seq, limit});
    // The budget is checked before a row is taken, so the row that crosses it is still returned.
    // With a budget of 1000 and rows of 600 each, two come back. Any positive budget therefore
    // lets at least one waiting entry through, however large, provided limit allows it.
    qint64 read = 0;
    // Rows are stepped one by one: those past the budget are never read.
    while (read < bytes && query.next()) {
        const QString data = query.value(2).toString();
        read += data.size();
        out.append(InboxEntry{query.value(0).toLongLong(), query.value(1).toString(),
                              QJsonDocument::fromJson(data.toUtf8()).object()});
    }
    return out;
}

qint64 ImStore::lastInboxSeq(const QString &account) const
{
    QSqlQuery query = run(m_connection, "SELECT MAX(seq) FROM inbox WHERE account = ?", {account});
    // MAX without GROUP BY yields one row even for an empty inbox; its value is then NULL, which
    // converts to 0. appendInbox() relies on this for its first number.
    return query.next() ? query.value(0).toLongLong() : 0;
}

qint64 ImStore::deviceAcked(const QString &account, const QString &device) const
{
    QSqlQuery query =
        run(m_connection, "SELECT acked FROM devices WHERE account = ? AND device = ?",
            {account, device});
    // -1 marks a device with no row, as distinct from a known device that has acknowledged 0.
    return query.next() ? query.value(0).toLongLong() : -1;
}

// Stores seq as given, without comparing it to the earlier value.
void ImStore::setDeviceAcked(const QString &account, const QString &device, qint64 seq)
{
    run(m_connection, "INSERT OR REPLACE INTO devices VALUES (?, ?, ?)", {account, device, seq});
}

// Reports the device that is furthest ahead: with devices at 5 and 9 the result is 9. An account
// without devices gives 0.
qint64 ImStore::accountAcked(const QString &account) const
{
    QSqlQuery query =
        run(m_connection, "SELECT MAX(acked) FROM devices WHERE account = ?", {account});
    return query.next() ? query.value(0).toLongLong() : 0;
}

// The return value separates "no reply stored" from a stored empty one. On false, *out is left
// untouched; on true it is written, so out must not be null. Frame ids need to be unique only
// within one account.
bool ImStore::reply(const QString &account, const QString &frameId, QJsonObject *out) const
{
    QSqlQuery query =
        run(m_connection, "SELECT reply FROM replies WHERE account = ? AND frame_id = ?",
            {account, frameId});
    if (!query.next())
        return false;
    *out = object(query.value(0));
    return true;
}

void ImStore::putReply(const QString &account, const QString &frameId, const QJsonObject &reply)
{
    run(m_connection, "INSERT OR REPLACE INTO replies VALUES (?, ?, ?)",
        {account, frameId, text(reply)});
}

QJsonObject ImStore::channel(const QString &id) const
{
    QSqlQuery query = run(m_connection, "SELECT channel FROM channels WHERE id = ?", {id});
    return query.next() ? object(query.value(0)) : QJsonObject();
}

void ImStore::putChannel(const QString &id, const QJsonObject &channel)
{
    run(m_connection, "INSERT OR REPLACE INTO channels VALUES (?, ?)", {id, text(channel)});
}

void ImStore::removeChannel(const QString &id)
{
    run(m_connection, "DELETE FROM channels WHERE id = ?", {id});
}

QList<QJsonObject> ImStore::channels() const
{
    QList<QJsonObject> out;
    QSqlQuery query = run(m_connection, "SELECT channel FROM channels ORDER BY rowid");
    while (query.next())
        out.append(object(query.value(0)));
    return out;
}

QJsonObject ImStore::recent(const QString &account, int type, const QString &id) const
{
    QSqlQuery query =
        run(m_connection, "SELECT session FROM recents WHERE account = ? AND type = ? AND id = ?",
            {account, type, id});
    return query.next() ? object(query.value(0)) : QJsonObject();
}

// The type, id and time columns are copied out of the session so that lookups and sorting need not
// parse JSON. A session without a numeric msg_timetag gets time 0 and sorts after those with
// positive times.
void ImStore::putRecent(const QString &account, const QJsonObject &session)
{
    run(m_connection, "INSERT OR REPLACE INTO recents VALUES (?, ?, ?, ?, ?)",
        {account, session.value(QLatin1String("type")).toInt(),
         session.value(QLatin1String("id")).toString(),
         session.value(QLatin1String("msg_timetag")).toInteger(), text(session)});
}

void ImStore::removeRecent(const QString &account, int type, const QString &id)
{
    run(m_connection, "DELETE FROM recents WHERE account = ? AND type = ? AND id = ?",
        {account, type, id});
}

QList<QJsonObject> ImStore::recents(const QString &account) const
{
    QList<QJsonObject> out;
    QSqlQuery query =
        run(m_connection, "SELECT session FROM recents WHERE account = ? ORDER BY time DESC, rowid",
            {account});
    while (query.next())
        out.append(object(query.value(0)));
    return out;
}

// Counts the inbox entries after seq whose kind is 'msg', grouped by type, sender and recipient.
// Three from u2 to u1 and two from u3 to team 7 give two results, with counts 3 and 2; another
// sender in team 7 would get a separate result. The fields are read under "msg" in the entry's
// data.
QList<ImStore::OwedCount> ImStore::owedMessages(const QString &account, qint64 seq) const
{
    QList<OwedCount> out;
    QSqlQuery query = run(m_connection,
                          "SELECT json_extract(data, '$.msg.to_type'),"
                          " json_extract(data, '$.msg.from_id'),"
                          " json_extract(data, '$.msg.to_accid'), COUNT(*)"
                          " FROM inbox WHERE account = ? AND seq > ? AND kind = 'msg'"
                          " GROUP BY 1, 2, 3",
                          {account, seq});
    while (query.next())
        out.append(OwedCount{query.value(0).toInt(), query.value(1).toString(),
                             query.value(2).toString(), query.value(3).toInt()});
    return out;
}

namespace {

// These words are stored in the database and are part of the key, so changing one would leave
// existing requests unmatched.
QString requestKind(ImStore::TeamRequest kind)
{
    return kind == ImStore::TeamRequest::Invitation ? QStringLiteral("invite")
                                                    : QStringLiteral("apply");
}

} // namespace

// The kind belongs to the key, so an invitation and an application for the same team and account
// can wait side by side. Repeating one adds nothing.
void ImStore::addTeamRequest(const QString &tid, const QString &accid, TeamRequest kind)
{
    run(m_connection, "INSERT OR IGNORE INTO team_requests VALUES (?, ?, ?)",
        {tid, accid, requestKind(kind)});
}

// Checks and consumes the request in a single DELETE, so each stored request succeeds once and a
// second call returns false. A failed statement also returns false.
bool ImStore::takeTeamRequest(const QString &tid, const QString &accid, TeamRequest kind)
{
    QSqlQuery query =
        run(m_connection, "DELETE FROM team_requests WHERE tid = ? AND accid = ? AND kind = ?",
            {tid, accid, requestKind(kind)});
    return query.numRowsAffected() > 0;
}

// A new file counts as unsent until markFileSent(), and its owner becomes its first reader. The 0
// is written explicitly because the column's default is 1. The created time must use the same unit
// as the time passed to unsentFilesBefore().
void ImStore::addFile(const QString &id, const QString &owner, qint64 size, const QString &md5,
                      qint64 created)
{
    run(m_connection,
        "INSERT OR REPLACE INTO files (id, owner, size, md5, created, sent)"
        " VALUES (?, ?, ?, ?, ?, 0)",
        {id, owner, size, md5, created});
    allowFile(id, owner);
}

// The extra condition makes repeated calls match no row, so sending a file again causes no further
// write.
void ImStore::markFileSent(const QString &id)
{
    run(m_connection, "UPDATE files SET sent = 1 WHERE id = ? AND sent = 0", {id});
}

qint64 ImStore::unsentFileBytes(const QString &owner) const
{
    // SUM over no rows is NULL; COALESCE turns that into 0.
    QSqlQuery query =
        run(m_connection, "SELECT COALESCE(SUM(size), 0) FROM files WHERE owner = ? AND sent = 0",
            {owner});
    return query.next() ? query.value(0).toLongLong() : 0;
}

// The comparison is strict: a file created exactly at the given time is not listed.
QStringList ImStore::unsentFilesBefore(qint64 time) const
{
    QStringList out;
    QSqlQuery query =
        run(m_connection, "SELECT id FROM files WHERE sent = 0 AND created < ?", {time});
    while (query.next())
        out.append(query.value(0).toString());
    return out;
}

// Readers go first. If the work stops between the two statements, the file's row is still there to
// be found and removed again, and no permission is left behind for a missing file. Only database
// rows are deleted here.
void ImStore::removeFile(const QString &id)
{
    run(m_connection, "DELETE FROM file_readers WHERE id = ?", {id});
    run(m_connection, "DELETE FROM files WHERE id = ?", {id});
}

void ImStore::allowFile(const QString &id, const QString &accid)
{
    run(m_connection, "INSERT OR IGNORE INTO file_readers VALUES (?, ?)", {id, accid});
}

// Access depends solely on a reader row, for the owner too, who has one through addFile(). An
// unknown file or a failed query gives no row and so denies access.
bool ImStore::mayReadFile(const QString &id, const QString &accid) const
{
    QSqlQuery query =
        run(m_connection, "SELECT 1 FROM file_readers WHERE id = ? AND accid = ?", {id, accid});
    return query.next();
}
