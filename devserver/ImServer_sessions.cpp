/*
 * Keeps one entry per account and session in m_store, holding the last message, the unread count
 * and the flags the user set. recordRecents writes the entries of the sender and the receivers
 * when a message is stored, and the handlers change single fields through changeSession.
 * sessionListFor reads them back for one device and lowers the unread counts by what that device
 * has yet to receive, without changing what is stored.
 */
#include "devserver/ImServer.h"

#include <QHash>
#include <QJsonArray>

#include <algorithm>

// Each account's recent sessions: kept as messages come, changed by the account's devices (pin,
// mute, read, delete), and sent with the login answer as the list the client starts from.

namespace {

constexpr int kResOk = 200;
constexpr int kResParameterError = 414;
constexpr int kSessionTeam = 1;

QString str(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// The type is part of the key so that a team and an account with the same id stay apart: team 42
// gives "1|42", account 42 gives "0|42".
QString sessionKey(int type, const QString &id)
{
    return QString::number(type) + QLatin1Char('|') + id;
}

// The session a message belongs to, seen from `account`.
QString sessionIdOf(const QJsonObject &message, const QString &account)
{
    // For a one-to-one message from a to b, a's session is b and b's session is a. For a team
    // message it is the team for everyone.
    const QString from = str(message, "from_id");
    if (message.value(QLatin1String("to_type")).toInt() == kSessionTeam || from == account)
        return str(message, "to_accid");
    return from;
}

} // namespace

void ImServer::installSessionHandlers()
{
    m_handlers.insert(QStringLiteral("session_top"), [this](Peer &peer, const QJsonObject &frame) {
        return changeSession(peer, frame, "stick_top", frame.value(QLatin1String("top")).toBool());
    });
    m_handlers.insert(QStringLiteral("session_mute"), [this](Peer &peer, const QJsonObject &frame) {
        return changeSession(peer, frame, "mute", frame.value(QLatin1String("mute")).toBool());
    });
    m_handlers.insert(QStringLiteral("session_read"), [this](Peer &peer, const QJsonObject &frame) {
        return changeSession(peer, frame, "unread_count", 0);
    });
    m_handlers.insert(
        QStringLiteral("session_delete"), [this](Peer &peer, const QJsonObject &frame) {
            const QString id = str(frame, "session_id");
            if (id.isEmpty())
                return Outcome{kResParameterError, {}};
            m_store.removeRecent(peer.account, frame.value(QLatin1String("to_type")).toInt(), id);
            return Outcome{kResOk, {}};
        });
}

// The key names the field of the stored entry that takes the value. An unknown session is still
// answered with kResOk, but no entry is created for it.
ImServer::Outcome ImServer::changeSession(Peer &peer, const QJsonObject &frame, const char *key,
                                          const QJsonValue &value)
{
    const QString id = str(frame, "session_id");
    if (id.isEmpty())
        return {kResParameterError, {}};
    // A session the account does not have stays unknown, as on the client.
    QJsonObject session =
        m_store.recent(peer.account, frame.value(QLatin1String("to_type")).toInt(), id);
    if (!session.isEmpty()) {
        session.insert(QLatin1String(key), value);
        m_store.putRecent(peer.account, session);
    }
    return {kResOk, {}};
}

void ImServer::recordRecents(const QJsonObject &message, const QStringList &receivers)
{
    const QString from = str(message, "from_id");
    const int type = message.value(QLatin1String("to_type")).toInt();
    auto touch = [&](const QString &account, bool incoming) {
        const QString id = sessionIdOf(message, account);
        // Starting from the stored entry keeps stick_top and mute when a new message comes. With
        // no entry yet, the empty object becomes a new one.
        QJsonObject session = m_store.recent(account, type, id);
        session.insert(QStringLiteral("id"), id);
        session.insert(QStringLiteral("type"), type);
        session.insert(QStringLiteral("msg_timetag"), message.value(QLatin1String("time")));
        session.insert(QStringLiteral("msg_type"),
                       message.value(QLatin1String("msg_type")).toInt());
        session.insert(QStringLiteral("msg_content"), str(message, "msg_body"));
        // The sender's own count stays as it was: sending a message neither adds to it nor clears
        // it.
        const int unread = session.value(QLatin1String("unread_count")).toInt();
        session.insert(QStringLiteral("unread_count"), incoming ? unread + 1 : unread);
        m_store.putRecent(account, session);
    };
    touch(from, false);
    for (const QString &receiver : receivers)
        touch(receiver, true);
}

QJsonArray ImServer::sessionListFor(const QString &account, qint64 ackedSeq) const
{
    // Messages still owed to the device count as unread when they arrive: the list leaves them
    // out of its counts, so the client does not count them twice.
    QHash<QString, int> owed;
    // Messages the account sent itself are skipped because recordRecents never counted them as
    // unread, so there is nothing to take off.
    for (const ImStore::OwedCount &count : m_store.owedMessages(account, ackedSeq)) {
        if (count.from == account)
            continue;
        const QJsonObject message{{QStringLiteral("to_type"), count.type},
                                  {QStringLiteral("from_id"), count.from},
                                  {QStringLiteral("to_accid"), count.to}};
        // Several senders in one team share a session, so their counts add up: 3 owed from a and 2
        // from b in team 42 make 5 under "1|42".
        owed[sessionKey(count.type, sessionIdOf(message, account))] += count.count;
    }
    QJsonArray list;
    for (QJsonObject session : m_store.recents(account)) {
        const QString key =
            sessionKey(session.value(QLatin1String("type")).toInt(), str(session, "id"));
        // With 7 unread and 5 owed the list says 2, and the 5 bring the client back to 7 as they
        // arrive. If the session was read elsewhere meanwhile, 0 - 5 is raised to 0.
        const int unread = session.value(QLatin1String("unread_count")).toInt() - owed.value(key);
        session.insert(QStringLiteral("unread_count"), std::max(0, unread));
        list.append(session);
    }
    return list;
}
