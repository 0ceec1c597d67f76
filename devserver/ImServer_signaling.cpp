/*
 * Carries a call from invitation to hang-up by changing one stored channel and queueing notices to
 * the accounts concerned. signalingCall creates the channel with the caller as its first member,
 * signalingAnswer takes the matching invitation out and may add the invitee as a member, and
 * signalingLeave removes a member together with the invitations it made. Each of them reads the
 * whole channel, edits its copy and writes it back with putChannel. The invitation's "offline"
 * flag links these steps to login: deliverOfflineInvitations hands over the flagged ones and
 * clears the flag.
 */
#include "devserver/ImServer.h"

#include <QDateTime>
#include <QJsonArray>
#include <QUuid>
#include <QWebSocket>

#include <algorithm>

// Signalling channels for calls. A channel is stored as {"info", "members", "invitations"}; an
// invitation waits in it until the invitee answers or the inviter leaves. Notices reach the
// clients of an account that are connected; an invitation sent with offline notification to an
// account that is not waits for its next login.

namespace {

constexpr int kResOk = 200;
constexpr int kResParameterError = 414;
constexpr int kResSignalingUnknown = 10002;
constexpr int kEventJoin = 2;
constexpr int kEventInvite = 3;
constexpr int kEventCancelInvite = 4;
constexpr int kEventReject = 5;
constexpr int kEventAccept = 6;
constexpr int kEventLeave = 7;

QString str(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

// Id128 gives 32 hex digits without braces or dashes. Channel ids and the tokens of both sides are
// made this way.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QJsonObject notice(int event, const QJsonObject &info, const QString &from, const QString &custom)
{
    return {{QStringLiteral("event_type"), event},
            {QStringLiteral("channel_info"), info},
            {QStringLiteral("from_account_id"), from},
            {QStringLiteral("custom_info"), custom},
            {QStringLiteral("timestamp"), now()}};
}

// Live and offline delivery both build the notice here from the stored invitation, so the
// invitee's client sees the same fields either way.
QJsonObject inviteNotice(const QJsonObject &info, const QJsonObject &invitation)
{
    QJsonObject n =
        notice(kEventInvite, info, str(invitation, "inviter"), str(invitation, "custom_info"));
    n.insert(QStringLiteral("to_account_id"), invitation.value(QLatin1String("invitee")));
    n.insert(QStringLiteral("request_id"), invitation.value(QLatin1String("request_id")));
    n.insert(QStringLiteral("nertc_token"), invitation.value(QLatin1String("rtc_token")));
    return n;
}

QStringList strings(const QJsonArray &array)
{
    QStringList out;
    for (const QJsonValue &value : array)
        out.append(value.toString());
    return out;
}

} // namespace

void ImServer::installSignalingHandlers()
{
    m_handlers.insert(QStringLiteral("sig_call"), [this](Peer &peer, const QJsonObject &frame) {
        return signalingCall(peer, frame);
    });
    m_handlers.insert(QStringLiteral("sig_accept"), [this](Peer &peer, const QJsonObject &frame) {
        return signalingAnswer(peer, frame, true);
    });
    m_handlers.insert(QStringLiteral("sig_reject"), [this](Peer &peer, const QJsonObject &frame) {
        return signalingAnswer(peer, frame, false);
    });
    m_handlers.insert(QStringLiteral("sig_leave"), [this](Peer &peer, const QJsonObject &frame) {
        return signalingLeave(peer, frame);
    });
}

ImServer::Outcome ImServer::signalingCall(Peer &peer, const QJsonObject &frame)
{
    const QJsonObject param = frame.value(QLatin1String("param")).toObject();
    const QString invitee = str(param, "account_id");
    if (invitee.isEmpty() || str(param, "request_id").isEmpty())
        return {kResParameterError, {}};
    // This object is stored with the channel, and later notices about the call carry it unchanged.
    const QJsonObject info{
        {QStringLiteral("channel_type"), param.value(QLatin1String("channel_type"))},
        {QStringLiteral("channel_name"), str(param, "channel_name")},
        {QStringLiteral("channel_id"), newId()},
        {QStringLiteral("channel_ext"), str(param, "channel_ext")},
        {QStringLiteral("creator_id"), peer.account},
        {QStringLiteral("create_timestamp"), now()}};
    // Presence is read once, so the flag, the decision to store and the push below agree with each
    // other.
    const bool online = isOnline(invitee);
    // In seq the time in milliseconds stands in front of a counter taken modulo 1000: at 5000 ms
    // with the counter at 7 it is 5000007. Up to a thousand invitations of the same millisecond
    // thus get different numbers.
    const QJsonObject invitation{
        {QStringLiteral("inviter"), peer.account},
        {QStringLiteral("invitee"), invitee},
        {QStringLiteral("request_id"), str(param, "request_id")},
        {QStringLiteral("custom_info"), str(param, "custom_info")},
        {QStringLiteral("rtc_token"), newId()},
        {QStringLiteral("offline"), !online},
        {QStringLiteral("seq"), now() * 1000 + (++m_channelSerial % 1000)}};
    QJsonArray invitations;
    // If the invitee is not connected and the caller did not ask for offline notification, no
    // invitation is kept. The channel is created all the same and the caller gets a normal answer.
    if (online || param.value(QLatin1String("offline_enabled")).toBool())
        invitations.append(invitation);
    m_store.putChannel(str(info, "channel_id"),
                       {{QStringLiteral("info"), info},
                        {QStringLiteral("members"), QJsonArray{peer.account}},
                        {QStringLiteral("invitations"), invitations}});
    if (online)
        queueSignal(invitee, inviteNotice(info, invitation));
    // The caller's token is a new one, not the rtc_token that the invitation carries for the
    // invitee.
    return {kResOk,
            {{QStringLiteral("channel_info"), info}, {QStringLiteral("nertc_token"), newId()}}};
}

ImServer::Outcome ImServer::signalingAnswer(Peer &peer, const QJsonObject &frame, bool accept)
{
    const QString channelId = str(frame, "channel_id");
    const QString inviter = str(frame, "account_id");
    if (channelId.isEmpty() || inviter.isEmpty())
        return {kResParameterError, {}};
    QJsonObject channel = m_store.channel(channelId);
    QJsonArray invitations = channel.value(QLatin1String("invitations")).toArray();
    // Inviter, invitee and request id must all match, and the invitee is the signed-in account, so
    // nobody can answer an invitation meant for another.
    const auto match =
        std::find_if(invitations.begin(), invitations.end(), [&](const QJsonValue &v) {
            const QJsonObject i = v.toObject();
            return str(i, "inviter") == inviter && str(i, "invitee") == peer.account &&
                   str(i, "request_id") == str(frame, "request_id");
        });
    if (channel.isEmpty() || match == invitations.end())
        return {kResSignalingUnknown, {}};
    // Once taken out, the invitation cannot be answered again: a second device of the same account
    // that accepts later gets kResSignalingUnknown.
    invitations.erase(match);
    channel.insert(QStringLiteral("invitations"), invitations);
    const QJsonObject info = channel.value(QLatin1String("info")).toObject();
    // The inviter hears of the answer before any join notice, and the custom text is read from a
    // different key for an accept than for a reject.
    queueSignal(inviter, notice(accept ? kEventAccept : kEventReject, info, peer.account,
                                str(frame, accept ? "accept_custom_info" : "custom_info")));
    QStringList members = strings(channel.value(QLatin1String("members")).toArray());
    // Accepting alone does not make the invitee a member; that takes auto_join. The contains()
    // check keeps an account from being listed twice, which the single removeOne() on leaving
    // relies on.
    if (accept && frame.value(QLatin1String("auto_join")).toBool() &&
        !members.contains(peer.account)) {
        // The notices go out before the account is appended, so the one who joins is not told of
        // its own joining.
        for (const QString &member : members)
            queueSignal(member, notice(kEventJoin, info, peer.account, QString()));
        members.append(peer.account);
        channel.insert(QStringLiteral("members"), QJsonArray::fromStringList(members));
    }
    // The channel is written for a reject as well, since the invitation has been removed. The
    // channel itself stays until its last member leaves.
    m_store.putChannel(channelId, channel);
    return {kResOk, {}};
}

ImServer::Outcome ImServer::signalingLeave(Peer &peer, const QJsonObject &frame)
{
    const QString channelId = str(frame, "channel_id");
    if (channelId.isEmpty())
        return {kResParameterError, {}};
    QJsonObject channel = m_store.channel(channelId);
    QStringList members = strings(channel.value(QLatin1String("members")).toArray());
    // removeOne() both tests membership and takes the account out, so leaving a second time is
    // answered as unknown.
    if (channel.isEmpty() || !members.removeOne(peer.account))
        return {kResSignalingUnknown, {}};
    const QJsonObject info = channel.value(QLatin1String("info")).toObject();
    const QString custom = str(frame, "custom_info");
    // The inviter leaving before an answer cancels its invitations.
    QJsonArray kept;
    for (const QJsonValue &value : channel.value(QLatin1String("invitations")).toArray()) {
        const QJsonObject invitation = value.toObject();
        if (str(invitation, "inviter") != peer.account) {
            kept.append(invitation);
            continue;
        }
        // An invitation still flagged offline was never shown to the invitee, so there is nothing
        // to cancel on its side. Dropping it from the channel is enough to keep it out of the next
        // login.
        if (!invitation.value(QLatin1String("offline")).toBool())
            queueSignal(str(invitation, "invitee"),
                        notice(kEventCancelInvite, info, peer.account, custom));
    }
    // The leaver has already been taken out of members, so only those who stay are told.
    for (const QString &other : members)
        queueSignal(other, notice(kEventLeave, info, peer.account, custom));
    // The channel goes with its last member, provided no invitation from someone else is still
    // waiting in it.
    if (members.isEmpty() && kept.isEmpty()) {
        m_store.removeChannel(channelId);
        return {kResOk, {}};
    }
    channel.insert(QStringLiteral("members"), QJsonArray::fromStringList(members));
    channel.insert(QStringLiteral("invitations"), kept);
    m_store.putChannel(channelId, channel);
    return {kResOk, {}};
}

void ImServer::deliverOfflineInvitations(QWebSocket *socket, const QString &account)
{
    QList<QPair<qint64, QJsonObject>> kept;
    m_store.begin();
    // The channel is a copy, so edits take effect only through putChannel below.
    for (QJsonObject channel : m_store.channels()) {
        QJsonArray invitations = channel.value(QLatin1String("invitations")).toArray();
        bool changed = false;
        for (int i = 0; i < invitations.size(); ++i) {
            QJsonObject invitation = invitations.at(i).toObject();
            if (!invitation.value(QLatin1String("offline")).toBool() ||
                str(invitation, "invitee") != account)
                continue;
            // Clearing the flag keeps the next login from delivering the invitation again, and
            // makes signalingLeave send a cancel notice for it from now on. The invitation itself
            // stays, because the invitee has yet to answer it.
            invitation.insert(QStringLiteral("offline"), false);
            invitations.replace(i, invitation);
            changed = true;
            kept.append(
                {invitation.value(QLatin1String("seq")).toInteger(),
                 inviteNotice(channel.value(QLatin1String("info")).toObject(), invitation)});
        }
        // Channels with nothing for this account are not written back.
        if (changed) {
            channel.insert(QStringLiteral("invitations"), invitations);
            m_store.putChannel(str(channel.value(QLatin1String("info")).toObject(), "channel_id"),
                               channel);
        }
    }
    // The cleared flags are committed before the frame is sent, so the send is not part of the
    // transaction.
    m_store.commit();
    if (kept.isEmpty())
        return;
    // The invitations were gathered channel by channel; sorting by seq puts them in the order of
    // the calls.
    std::sort(kept.begin(), kept.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    QJsonArray list;
    for (const auto &entry : kept)
        list.append(entry.second);
    // All of them go in one frame to the socket that was passed in, not to the account's other
    // connections.
    sendFrame(socket, {{QStringLiteral("type"), QStringLiteral("signal_offline")},
                       {QStringLiteral("data"), list}});
}
