/*
 * Turns the two forms in which a room message arrives into an IntranetMessage. fromTeamMessage
 * reads a team message together with the JSON in its server extension; fromRelay reads a relayed
 * JSON object, which readRelay has to accept first. Both take names, avatars and the current time
 * from the RoomView passed in, and both return a default-constructed message when the input has no
 * usable id.
 */
#include "lanroom/TeamMessageConvert.h"
#include "lanroom/RoomKind.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace teamconvert {

namespace {

const QString kAnonymous = QStringLiteral("匿名");
const QString kText = QStringLiteral("text");
const QString kImage = QStringLiteral("image");
const QString kGroupCard = QStringLiteral("groupCard");

QJsonObject objectOf(const QString &text)
{
    // Text that is not a JSON object yields an empty object, so every key then reads as absent.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString trimmedString(const QJsonObject &object, const char *key)
{
    // A value that is not a string reads as empty, which lets callers try another type for the
    // same key.
    return object.value(QLatin1String(key)).toString().trimmed();
}

// Only the number 1 counts: true, "1" and 1.5 do not.
bool isOne(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toInt(0) == 1;
}

// Tests the trimmed text but returns it as given.
QString firstNonBlank(std::initializer_list<QString> texts)
{
    for (const QString &text : texts) {
        if (!text.trimmed().isEmpty())
            return text;
    }
    return QString();
}

// The name a team member goes by in the room: the LAN peer's nick, the team member nick, the
// IM display name.
QString lookedUpName(const QString &accid, const QString &teamId, const RoomView &room)
{
    // Each step is taken only if the one before gave a blank name, and the two lookups only if
    // they are set. The result may still be blank, so the caller falls back to the account id.
    const auto peer = room.peers.constFind(accid);
    if (peer != room.peers.cend() && !peer->nick.trimmed().isEmpty())
        return peer->nick;
    QString name;
    if (!teamId.isEmpty() && room.teamMemberNick)
        name = room.teamMemberNick(teamId, accid);
    if (name.trimmed().isEmpty() && room.displayName)
        name = room.displayName(accid);
    return name;
}

QString peerAvatar(const QString &accid, const RoomView &room)
{
    if (accid == room.selfAccid)
        return room.selfAvatarUrl;
    const auto peer = room.peers.constFind(accid);
    return peer != room.peers.cend() ? peer->avatarUrl : QString();
}

// The order matters: an image stays an image whatever its extension says, and a non-blank card
// text makes a group card even without the intranet mark.
QString teamKind(const IntranetRawMsg &raw, const QJsonObject &ext)
{
    if (raw.kind == kImage)
        return kImage;
    if (!ext.value(QLatin1String("card")).toString().trimmed().isEmpty())
        return kGroupCard;
    if (isOne(ext, "intranet") && ext.value(QLatin1String("kind")).toString() == kGroupCard)
        return kGroupCard;
    return kText;
}

} // namespace

IntranetMessage fromTeamMessage(const IntranetRawMsg &raw, const RoomView &room)
{
    if (roomkind::isNotice(raw.kind))
        return {};
    // The room's master account does not speak in the room.
    if (!room.masterAccid.isEmpty() && raw.fromAccid == room.masterAccid)
        return {};
    const QJsonObject ext = objectOf(raw.serverExt);
    // The id in the extension wins over the client's and the server's. A message without any of
    // the three is dropped.
    const QString guid = firstNonBlank(
        {trimmedString(ext, "g"), raw.clientMsgId.trimmed(), raw.serverMsgId.trimmed()});
    if (guid.isEmpty())
        return {};

    IntranetMessage message;
    message.guid = guid;
    message.from = raw.fromAccid;
    message.kind = teamKind(raw, ext);
    if (message.kind == kGroupCard)
        message.text = ext.value(QLatin1String("card")).toString();
    else if (message.kind == kText)
        message.text = raw.body;

    // The key holds either a nick as a string or the number 1. The number reads as an empty string
    // here and then gets the general anonymous name.
    QString anonNick = trimmedString(ext, "anon");
    if (anonNick.isEmpty() && isOne(ext, "anon"))
        anonNick = kAnonymous;
    message.anon = !anonNick.isEmpty();
    const QString teamId = raw.teamId.isEmpty() ? room.boundTeamId : raw.teamId;
    // An anonymous message takes no looked-up name and no avatar. Otherwise the nick sent along
    // wins, then lookedUpName, then the account id.
    if (message.anon) {
        message.nick = anonNick;
    } else {
        message.nick = trimmedString(ext, "nick");
        if (message.nick.isEmpty())
            message.nick = lookedUpName(raw.fromAccid, teamId, room);
        if (message.nick.trimmed().isEmpty())
            message.nick = raw.fromAccid;
        message.avatar = peerAvatar(raw.fromAccid, room);
    }
    if (message.kind == kImage)
        message.imageSource = raw.imageUrl;
    // nowMs stands in for a time that is zero or negative. Milliseconds become fractional seconds,
    // so 1500 gives 1.5.
    message.ts = double(raw.time > 0 ? raw.time : room.nowMs) / 1000.0;
    message.mine = raw.fromAccid == room.selfAccid;
    message.domain = QStringLiteral("TEAM-") + teamId;
    return message;
}

// relay is written only on success; on false it keeps what the caller had in it.
bool readRelay(const QString &content, QJsonObject &relay)
{
    const QJsonDocument document = QJsonDocument::fromJson(content.toUtf8());
    if (!document.isObject() || !isOne(document.object(), "intranet"))
        return false;
    relay = document.object();
    return true;
}

IntranetMessage fromRelay(const QString &fromAccid, const QJsonObject &relay, const RoomView &room)
{
    const QString guid = trimmedString(relay, "guid");
    if (guid.isEmpty())
        return {};
    IntranetMessage message;
    message.guid = guid;
    message.from = fromAccid;
    const QString kind = relay.value(QLatin1String("kind")).toString();
    // A missing or blank kind counts as text; any other value is kept as sent.
    message.kind = kind.trimmed().isEmpty() ? kText : kind;
    message.anon = isOne(relay, "anon");
    if (message.anon) {
        message.nick = kAnonymous;
    } else {
        const auto peer = room.peers.constFind(fromAccid);
        const bool named = peer != room.peers.cend() && !peer->nick.trimmed().isEmpty();
        message.nick = named ? peer->nick : fromAccid;
        message.avatar = peerAvatar(fromAccid, room);
    }
    // For an image neither text nor imageSource is set here. Kinds other than card and image take
    // the text key, unknown ones included.
    if (message.kind == kGroupCard)
        message.text = relay.value(QLatin1String("card")).toString();
    else if (message.kind != kImage)
        message.text = relay.value(QLatin1String("text")).toString();
    // The time is that of the conversion, as nothing is read from the relay for it.
    message.ts = double(room.nowMs) / 1000.0;
    message.domain = relay.value(QLatin1String("domain")).toString();
    return message;
}

} // namespace teamconvert
