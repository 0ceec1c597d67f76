/*
 * Handles the chat frames of a signed-in peer: each handler checks the frame, works on m_store and
 * returns an Outcome with a code and the fields of the answer. A sent message passes its checks
 * first, is then stored and given its server id, updates the recent sessions of both sides, and is
 * queued with appendPush for the receivers and for the sender's own account. Recalls follow the
 * same path with a notice in place of the message. The automatic answer comes later from a timer,
 * so it opens its own transaction and flushes its pushes itself.
 */
#include "devserver/ImServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUuid>

#include <algorithm>

// Messages, recalls and name cards.

namespace {

constexpr int kResOk = 200;
constexpr int kResForbidden = 403;
constexpr int kResParameterError = 414;
constexpr int kResTeamNotExist = 803;
constexpr int kResTeamNotMember = 804;
constexpr int kSessionTeam = 1;
constexpr int kMessageText = 0;
constexpr int kMaxHistoryPage = 100;
// The device the stand-in's own answers come from: no client signs in as it.
const QString kStandInDevice = QStringLiteral("stand-in");

// A missing key and a value that is not a string both come back as an empty string, so one
// isEmpty() check covers absent, mistyped and empty input.
QString str(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// One-to-one (0) or team (1); a message of any other kind would reach no one's session.
bool isSessionType(const QJsonValue &value)
{
    // The comparison is made on the double because toInt() turns a fraction or a string into 0,
    // which would pass as one-to-one: 0.5 and "1" are refused here.
    return value.isDouble() && (value.toDouble() == 0 || value.toDouble() == kSessionTeam);
}

bool hasMember(const QJsonArray &members, const QString &accid)
{
    for (const QJsonValue &member : members) {
        if (member.toObject().value(QLatin1String("accid")).toString() == accid)
            return true;
    }
    return false;
}

} // namespace

void ImServer::installHandlers()
{
    m_handlers.insert(QStringLiteral("send"), [this](Peer &peer, const QJsonObject &frame) {
        return sendMessage(peer, frame);
    });
    m_handlers.insert(QStringLiteral("recall"), [this](Peer &peer, const QJsonObject &frame) {
        return recallMessage(peer, frame);
    });
    m_handlers.insert(QStringLiteral("history"), [this](Peer &peer, const QJsonObject &frame) {
        return historyPage(peer, frame);
    });
    m_handlers.insert(QStringLiteral("card_get"), [this](Peer &, const QJsonObject &frame) {
        // Accounts without a card are left out, so the answer may hold fewer cards than were asked
        // for and the client has to match them by their content, not by position.
        QJsonArray cards;
        for (const QJsonValue &accid : frame.value(QLatin1String("accids")).toArray()) {
            const QJsonObject card = m_store.card(accid.toString());
            if (!card.isEmpty())
                cards.append(card);
        }
        return Outcome{kResOk, {{QStringLiteral("cards"), cards}}};
    });
    m_handlers.insert(QStringLiteral("card_update"), [this](Peer &peer, const QJsonObject &frame) {
        const QJsonObject change = frame.value(QLatin1String("card")).toObject();
        if (str(change, "accid") != peer.account)
            return Outcome{kResForbidden, {}};
        // The change is laid over the stored card key by key, so fields the client did not send
        // keep their values. The accid was checked just above and is part of the change, so even a
        // first card gets its account.
        QJsonObject card = m_store.card(peer.account);
        for (auto it = change.begin(); it != change.end(); ++it)
            card.insert(it.key(), it.value());
        m_store.putCard(card);
        return Outcome{kResOk, {}};
    });
}

ImServer::Outcome ImServer::sendMessage(Peer &peer, const QJsonObject &frame)
{
    QJsonObject message = frame.value(QLatin1String("msg")).toObject();
    // A client may leave out from_id; if it gives one, it must be the account it signed in with.
    const QString from = str(message, "from_id").isEmpty() ? peer.account : str(message, "from_id");
    if (from != peer.account)
        return {kResForbidden, {}};
    const QString to = str(message, "to_accid");
    const QString clientId = str(message, "client_msg_id");
    if (to.isEmpty() || clientId.isEmpty() ||
        !isSessionType(message.value(QLatin1String("to_type"))))
        return {kResParameterError, {}};
    // A client that got no answer may send the same message again. The pair of sender and
    // client_msg_id finds the first copy, and its server id is returned without storing, counting
    // or pushing anything twice.
    const QJsonObject stored = m_store.message(from, clientId);
    if (!stored.isEmpty()) {
        return {kResOk,
                {{QStringLiteral("server_msg_id"), stored.value(QLatin1String("server_msg_id"))}}};
    }
    QStringList receivers;
    if (message.value(QLatin1String("to_type")).toInt() == kSessionTeam) {
        if (m_store.team(to).isEmpty())
            return {kResTeamNotExist, {}};
        const QJsonArray members = m_store.members(to);
        if (!hasMember(members, from))
            return {kResTeamNotMember, {}};
        for (const QJsonValue &member : members)
            receivers.append(member.toObject().value(QLatin1String("accid")).toString());
    } else {
        receivers.append(to);
    }
    // The sender gets the echo further down instead. Without this a team message would reach it
    // twice and count as unread in its own session.
    receivers.removeAll(from);
    // This check stands before the first write, so a refused message leaves no trace in the
    // history, the sessions or the pushes.
    if (!mayPassOn(message, from))
        return {kResForbidden, {}};
    message.insert(QStringLiteral("from_id"), from);
    // A time that is absent, not a whole number or not positive reads as 0 or less and is replaced
    // by the server's clock; a positive one from the client is kept.
    if (message.value(QLatin1String("time")).toInteger() <= 0)
        message.insert(QStringLiteral("time"), QDateTime::currentMSecsSinceEpoch());
    const qint64 serverId = m_store.addMessage(message);
    // The id exists only once the message is stored, and it has to be in the message before the
    // push is built from it.
    message.insert(QStringLiteral("server_msg_id"), serverId);
    shareAttachment(message, receivers);
    recordRecents(message, receivers);
    const QJsonObject push{{QStringLiteral("msg"), message},
                           {QStringLiteral("from_card"), m_store.card(from)}};
    for (const QString &receiver : receivers)
        appendPush(receiver, QStringLiteral("msg"), push);
    // The sender's other devices show what it sent; the sending one skips its own copy.
    QJsonObject echo = push;
    echo.insert(QStringLiteral("device"), peer.device);
    appendPush(from, QStringLiteral("msg"), echo);
    // This only starts a timer, so the answer is stored after the message it replies to, even with
    // a delay of 0.
    autoAnswer(message);
    return {kResOk, {{QStringLiteral("server_msg_id"), serverId}}};
}

ImServer::Outcome ImServer::recallMessage(Peer &peer, const QJsonObject &frame)
{
    const QString clientId = str(frame, "msg_id");
    // The lookup uses the signed-in account as the sender, so an account can recall only what it
    // sent itself.
    const QJsonObject stored = m_store.message(peer.account, clientId);
    if (clientId.isEmpty() || stored.isEmpty())
        return {kResParameterError, {}};
    m_store.markRecalled(peer.account, clientId);
    const QString to = str(stored, "to_accid");
    const int type = stored.value(QLatin1String("to_type")).toInt();
    const QJsonObject notice{{QStringLiteral("operator_id"), peer.account},
                             {QStringLiteral("from_id"), peer.account},
                             {QStringLiteral("to_id"), to},
                             {QStringLiteral("msg_id"), clientId},
                             {QStringLiteral("from_nick"), str(m_store.card(peer.account), "name")},
                             {QStringLiteral("session_type"), type},
                             {QStringLiteral("notify"), str(frame, "notify")}};
    QStringList receivers;
    if (type == kSessionTeam) {
        // A team's recall goes to those who are members now, which may differ from those who got
        // the message.
        for (const QJsonValue &member : m_store.members(to))
            receivers.append(member.toObject().value(QLatin1String("accid")).toString());
    } else {
        receivers.append(to);
    }
    receivers.removeAll(peer.account);
    for (const QString &receiver : receivers)
        appendPush(receiver, QStringLiteral("recall"), notice);
    QJsonObject echo = notice;
    echo.insert(QStringLiteral("device"), peer.device);
    appendPush(peer.account, QStringLiteral("recall"), echo);
    return {kResOk, {{QStringLiteral("notice"), notice}}};
}

// A page of a session's history. A team's is only its members'. The page stops short of the
// limit rather than outgrow a frame.
ImServer::Outcome ImServer::historyPage(Peer &peer, const QJsonObject &frame)
{
    ImStore::HistoryQuery query;
    query.account = peer.account;
    query.type = frame.value(QLatin1String("to_type")).toInt();
    query.id = str(frame, "session_id");
    query.fromTime = frame.value(QLatin1String("from_time")).toInteger();
    query.endTime = frame.value(QLatin1String("end_time")).toInteger();
    query.excludedServerId = frame.value(QLatin1String("end_msg_id")).toInteger();
    query.oldestFirst = frame.value(QLatin1String("reverse")).toBool();
    // A limit of 500 becomes 100. A missing, zero or negative limit stays at 0 or below and is
    // refused by the next check.
    query.limit = std::min(frame.value(QLatin1String("limit")).toInt(), kMaxHistoryPage);
    if (query.id.isEmpty() || query.limit <= 0 ||
        !isSessionType(frame.value(QLatin1String("to_type"))))
        return {kResParameterError, {}};
    if (query.type == kSessionTeam && !hasMember(m_store.members(query.id), peer.account))
        return {kResTeamNotMember, {}};
    QJsonArray page;
    qint64 bytes = 0;
    for (const QJsonObject &message : m_store.history(query)) {
        // The size is added before the comparison, so the message that crosses the line is left
        // out. With maxFrameBytes at 1000 and messages of 200, 200 and 150 bytes, the sum reaches
        // 550, above 500, and the page holds two.
        bytes += QJsonDocument(message).toJson(QJsonDocument::Compact).size();
        if (bytes > m_limits.maxFrameBytes / 2)
            break;
        page.append(message);
    }
    return {kResOk, {{QStringLiteral("msgs"), page}}};
}

// The demo's friend answers plain texts while nobody is signed in as that friend: no call record,
// picture, file or card.
void ImServer::autoAnswer(const QJsonObject &message)
{
    if (m_autoFriend.isEmpty() || str(message, "from_id") != m_autoFrom ||
        str(message, "to_accid") != m_autoFriend ||
        message.value(QLatin1String("to_type")).toInt() == kSessionTeam ||
        message.value(QLatin1String("msg_type")).toInt() != kMessageText)
        return;
    const QString text = str(message, "msg_body");
    // Call records and invitations travel as texts but are not something a person wrote.
    if (text.startsWith(QLatin1String("[CALL_RECORD]")) ||
        text.startsWith(QLatin1String("[CALL_INVITE]")))
        return;
    // The text is captured by value because the message is gone when the timer fires. With this as
    // the context object, the call is dropped if the server is destroyed first.
    QTimer::singleShot(m_autoDelayMs, this, [this, text] {
        // Presence is looked up when the timer fires, not when the message came, so a friend who
        // signs in during the delay answers for themselves. An account with no entry in m_lastSeen
        // counts as absent.
        const auto seen = m_lastSeen.constFind(m_autoFriend);
        if (isOnline(m_autoFriend) || (seen != m_lastSeen.cend() && m_now() - *seen < kAbsentMs))
            return;
        QJsonObject answer{
            {QStringLiteral("to_type"), 0},
            {QStringLiteral("to_accid"), m_autoFrom},
            {QStringLiteral("from_id"), m_autoFriend},
            {QStringLiteral("time"), m_now()},
            {QStringLiteral("msg_type"), kMessageText},
            {QStringLiteral("msg_body"), QStringLiteral("收到：") + text},
            {QStringLiteral("msg_attach"), QString()},
            {QStringLiteral("client_msg_id"), QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        // The message, both sessions and both pushes are written as one transaction, and the flush
        // comes after the commit so that nothing goes out before it is stored.
        m_store.begin();
        answer.insert(QStringLiteral("server_msg_id"), m_store.addMessage(answer));
        recordRecents(answer, {m_autoFrom});
        const QJsonObject push{{QStringLiteral("msg"), answer},
                               {QStringLiteral("from_card"), m_store.card(m_autoFriend)}};
        appendPush(m_autoFrom, QStringLiteral("msg"), push);
        // The friend's own devices show what was said in its name, as sent from another device.
        QJsonObject echo = push;
        echo.insert(QStringLiteral("device"), kStandInDevice);
        appendPush(m_autoFriend, QStringLiteral("msg"), echo);
        m_store.commit();
        flushAfterCommit();
    });
}
