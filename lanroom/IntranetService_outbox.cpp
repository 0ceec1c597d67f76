// Sending: a message written in the room reaches the peer links, the bound IM team or the outbox,
// and the outbox is sent again on the tick until each entry got through.
#include "lanroom/IntranetService.h"

#include "core/AtomicFile.h"
#include "im/Teams.h"
#include "lanroom/IntranetCodec.h"
#include "lanroom/RoomKind.h"

#include <QBuffer>
#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

namespace {

const QString kOutboxFile = QStringLiteral("/outbox.json");
// Longest side, in pixels, that prepareImage leaves a picture with.
constexpr int kLargestSide = 1280;

const char *const kAdjectives[] = {"神秘", "低调", "快乐",   "呆萌",     "高冷",
                                   "淡定", "飘忽", "隐身",   "悄悄",     "匆忙",
                                   "摸鱼", "熬夜", "路过的", "爱摸鱼的", "夜观星象的"};
const char *const kAnimals[] = {"熊猫", "水豚", "海豚",   "柴犬", "企鹅", "仓鼠", "树懒",
                                "狐狸", "柯基", "猫头鹰", "海獭", "羊驼", "鲑鱼", "壁虎"};

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

// Gives the canonical path of a picture inside the cache folder, or an empty string. Links and
// ".." are resolved before the comparison, and a file that does not exist has no canonical path,
// so it gives an empty string too.
QString IntranetService::pictureInCache(const QString &path) const
{
    if (path.isEmpty())
        return QString();
    const QString folder = QFileInfo(cacheDir()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // An empty folder would make the prefix a bare "/", which any absolute path starts with. The
    // added slash keeps a sibling such as /cache2 from passing as /cache.
    if (folder.isEmpty() || !file.startsWith(folder + QLatin1Char('/')))
        return QString();
    return file;
}

// False while signed out of the IM service, even though boundTeamId is still set; sendMessage
// relies on that difference when it fills lanOnly.
bool IntranetService::isTeamBound() const
{
    return !boundTeamId.isEmpty() && imSignedIn();
}

bool IntranetService::anyPeerLinked() const
{
    return std::any_of(peerList.cbegin(), peerList.cend(),
                       [](const IntranetPeer &peer) { return peer.linked; });
}

void IntranetService::sendText(const QString &text)
{
    sendMessage(QStringLiteral("text"), text, QString());
}

void IntranetService::sendImage(const QString &localImagePath)
{
    sendMessage(QStringLiteral("image"), QString(), localImagePath);
}

void IntranetService::sendGroupCard(const QString &teamId, const QString &teamName,
                                    const QString &icon)
{
    if (selfAccid.isEmpty())
        return;
    IntranetTeamCard card;
    card.teamId = teamId;
    card.teamName = teamName;
    card.icon = icon;
    card.creatorAccid = selfAccid;
    // The card is posted under the anonymous name, so its text must not name the user either.
    card.creatorNick = postingNick();
    // Joined before the card enters the list, so the list shows it joined at once.
    markTeamJoined(teamId);
    // The card travels as JSON in the message text; recordGroupCard parses that text again on the
    // way back.
    sendMessage(QStringLiteral("groupCard"), teamCardToJson(card), QString());
}

// May change state: in anonymous mode with no name yet, setAnonymous makes one up. Later calls
// return the same name, so the card built in sendGroupCard and the message that carries it agree.
QString IntranetService::postingNick()
{
    if (anonymous && anonNick.isEmpty())
        setAnonymous(true);
    return anonymous ? anonNick : userInfo().nickname;
}

// Shows the message first, then picks one of three ways: the bound team plus the LAN, the LAN
// alone, or the outbox. Without a selfAccid nothing is sent, and an image must lie in the cache
// folder.
void IntranetService::sendMessage(const QString &kind, const QString &text,
                                  const QString &localImagePath)
{
    if (selfAccid.isEmpty())
        return;
    if (roomkind::is(kind, RoomKind::Image) && pictureInCache(localImagePath).isEmpty()) {
        qDebug().noquote() << "[intranet] picture outside the cache folder not sent";
        return;
    }
    const UserInfo user = userInfo();
    const QString guid = newUuid();
    // Milliseconds become seconds with the fraction kept: 1500 gives 1.5.
    const double ts = now() / 1000.0;
    const QString nick = postingNick();

    IntranetMessage message;
    message.guid = guid;
    message.from = selfAccid;
    message.nick = nick;
    if (!anonymous)
        message.avatar = user.avatarUrl;
    message.kind = kind;
    message.text = text;
    message.imageSource = localImagePath;
    message.ts = ts;
    message.mine = true;
    message.status = QStringLiteral("sending");
    message.anon = anonymous;
    message.domain = domain;
    // Entered as "sending" before anything goes out, because setMessageStatus finds the message by
    // its guid.
    appendMessage(message);

    const bool groupCard = roomkind::is(kind, RoomKind::GroupCard);
    if (isTeamBound()) {
        // Noted before the mirror is sent, so that an answer arriving during the call finds the
        // guid to remove. The status stays "sending" until onTeamSendResult sets it.
        m_mirrorsInFlight.insert(guid);
        mirrorToTeam(guid, kind, text, localImagePath, anonymous, nick);
        // The LAN copy carries the same guid as the mirror, which lets a receiver drop whichever
        // comes second.
        broadcastMessage(guid, kind, text, localImagePath, anonymous, nick, ts);
        return;
    }
    if (anyPeerLinked()) {
        // With no team to answer, a linked peer is enough to call the message sent; no
        // confirmation is awaited.
        setMessageStatus(guid, QStringLiteral("sent"));
        if (!groupCard)
            broadcastMessage(guid, kind, text, localImagePath, anonymous, nick, ts);
        return;
    }
    // Neither a team nor a peer can take it now, so it is marked failed and kept for flushOutbox.
    setMessageStatus(guid, QStringLiteral("failed"));
    IntranetOutboxItem item;
    item.guid = guid;
    item.kind = kind;
    item.text = text;
    item.localImagePath = localImagePath;
    item.timestamp = ts;
    item.anon = anonymous;
    // The name is stored with the entry, since setAnonymous(false) clears anonNick and a later
    // resend must still go out under the name first shown.
    if (anonymous)
        item.anonNick = nick;
    // Written with no team bound, the entry is never mirrored to a team bound later. With a team
    // bound but the IM service signed out, it may still go there after sign-in.
    item.lanOnly = boundTeamId.isEmpty();
    appendOutbox(item);
    if (!groupCard)
        broadcastMessage(guid, kind, text, localImagePath, anonymous, nick, ts);
}

// The bytes are put in the cache folder because sendMessage refuses an image from elsewhere. The
// file is closed first, so the data is on file when broadcastMessage reads it.
void IntranetService::sendSticker(const QByteArray &bytes)
{
    const QString path =
        cacheDir() + QStringLiteral("/sticker_") + newUuid() + QStringLiteral(".img");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    file.close();
    sendMessage(QStringLiteral("image"), QString(), path);
}

// Stores the picture as a JPEG in the cache folder and returns its path, ready for sendImage.
// Bytes that are no image, or a file that cannot be opened, give an empty string.
QString IntranetService::prepareImage(const QByteArray &bytes)
{
    QImage image = QImage::fromData(bytes);
    if (image.isNull())
        return QString();
    const int largest = std::max(image.width(), image.height());
    if (largest > kLargestSide) {
        // A picture of 2560 x 1920 gets the factor 0.5 and becomes 1280 x 960. One of 5120 x 3
        // gets 0.25, and its height of 0.75 would be cut to 0 without the lower limit of 1.
        const double f = double(kLargestSide) / largest;
        const int width = std::max(1, int(image.width() * f));
        const int height = std::max(1, int(image.height() * f));
        // The size is already in proportion; fitting it again could round a thin side to 0.
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    const QString path = cacheDir() + QStringLiteral("/img_") + newUuid() + QStringLiteral(".jpg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // JPEG has no alpha channel, so the picture is turned into plain RGB first; 70 is the quality
    // on a scale to 100.
    image.convertToFormat(QImage::Format_RGB32).save(&file, "JPEG", 70);
    file.close();
    return path;
}

// Turning it off forgets the name, so the next time it is on a fresh one is drawn. Turning it on
// again while a name is held keeps that name.
void IntranetService::setAnonymous(bool on)
{
    anonymous = on;
    if (!on) {
        anonNick.clear();
        return;
    }
    if (!anonNick.trimmed().isEmpty())
        return;
    QRandomGenerator *random = QRandomGenerator::global();
    // The upper bound is excluded, so the number runs from 100 to 999 and has three digits.
    const int number = random->bounded(100, 1000);
    const int animal = random->bounded(int(std::size(kAnimals)));
    const int adjective = random->bounded(int(std::size(kAdjectives)));
    anonNick = QString::fromUtf8(kAdjectives[adjective]) + QString::fromUtf8(kAnimals[animal]) +
               QString::number(number);
}

// A message can sit in both recentMessages and history as separate copies, so each is updated. The
// signal depends on the recent copy alone and goes out even if the status was already the same.
void IntranetService::setMessageStatus(const QString &guid, const QString &status)
{
    auto recent = std::find_if(recentMessages.begin(), recentMessages.end(),
                               [&guid](const IntranetMessage &m) { return m.guid == guid; });
    if (recent != recentMessages.end())
        recent->status = status;
    // Matching only a differing status spares a write of the history file when nothing changes.
    auto kept = std::find_if(history.begin(), history.end(), [&](const IntranetMessage &m) {
        return m.guid == guid && m.status != status;
    });
    if (kept != history.end()) {
        kept->status = status;
        saveHistory();
    }
    if (recent != recentMessages.end())
        emit messageStatusChanged(guid);
}

// Builds the frame for the peer links. It takes anon, nick and ts as arguments rather than from
// the current state, because an outbox entry must go out as it was written.
void IntranetService::broadcastMessage(const QString &guid, const QString &kind,
                                       const QString &text, const QString &localImagePath,
                                       bool anon, const QString &nick, double ts)
{
    IntranetWireMsg wire;
    wire.t = QStringLiteral("msg");
    wire.guid = guid;
    wire.from = selfAccid;
    wire.nick = nick;
    if (!anon)
        wire.avatar = userInfo().avatarUrl;
    wire.domain = domain;
    wire.ts = ts;
    wire.kind = kind;
    wire.text = text;
    wire.anon = anon;
    const QString picture = pictureInCache(localImagePath);
    // The picture travels inside the frame as base64. If it has left the cache folder or cannot be
    // read, the message still goes, without image data.
    if (!picture.isEmpty()) {
        QFile file(picture);
        if (file.open(QIODevice::ReadOnly))
            wire.img = QString::fromLatin1(file.readAll().toBase64());
    }
    broadcastFrame(buildWireJson(wire));
}

// Sends one copy to the bound team. The guid goes along as the message id, which is how
// onTeamSendResult ties the answer to the message and its outbox entry.
void IntranetService::mirrorToTeam(const QString &guid, const QString &kind, const QString &text,
                                   const QString &localImagePath, bool anon, const QString &nick)
{
    if (boundTeamId.isEmpty() || !m_im.teams)
        return;
    const QString ext = buildTeamExtension(guid, kind, text, anon, nick);
    // A group card shows in the team as a short label, while its JSON is handed to the extension.
    if (roomkind::is(kind, RoomKind::Image))
        m_im.teams->sendIntranetTeamImage(boundTeamId, pictureInCache(localImagePath), ext, guid);
    else
        m_im.teams->sendIntranetTeamText(
            boundTeamId,
            roomkind::is(kind, RoomKind::GroupCard) ? QStringLiteral("[群名片]") : text, ext, guid);
}

void IntranetService::onTeamSendResult(const QString &clientMsgId, bool ok)
{
    if (clientMsgId.trimmed().isEmpty())
        return;
    // Cleared on failure as well as success; otherwise flushOutbox would take the mirror as still
    // under way and never try the entry again.
    m_mirrorsInFlight.remove(clientMsgId);
    setMessageStatus(clientMsgId, ok ? QStringLiteral("sent") : QStringLiteral("failed"));
    if (!ok)
        return;
    const auto before = outbox.size();
    // Entries marked lanOnly stay, as a team's answer says nothing about them.
    outbox.erase(std::remove_if(outbox.begin(), outbox.end(),
                                [&clientMsgId](const IntranetOutboxItem &item) {
                                    return item.guid == clientMsgId && !item.lanOnly;
                                }),
                 outbox.end());
    if (outbox.size() != before)
        saveOutbox();
}

// Resends what waits. Team entries leave the outbox only when onTeamSendResult reports success;
// those sent over the LAN leave at the end of this call. Nothing happens while neither way is
// open.
void IntranetService::flushOutbox()
{
    if (outbox.isEmpty())
        return;
    const bool imReady = isTeamBound();
    if (!imReady && !anyPeerLinked())
        return;
    const UserInfo user = userInfo();
    QList<IntranetOutboxItem> delivered;
    // A copy is walked, since an answer arriving during mirrorToTeam would erase from outbox under
    // the loop.
    const QList<IntranetOutboxItem> pending = outbox;
    for (const IntranetOutboxItem &item : pending) {
        QString nick = user.nickname;
        // An entry that holds no name of its own falls back to the current anonymous one.
        if (item.anon)
            nick = item.anonNick.isEmpty() ? anonNick : item.anonNick;
        if (imReady && !item.lanOnly) {
            // One mirror at a time per entry: the next goes after a failed answer.
            if (!m_mirrorsInFlight.contains(item.guid)) {
                m_mirrorsInFlight.insert(item.guid);
                mirrorToTeam(item.guid, item.kind, item.text, item.localImagePath, item.anon, nick);
            }
            // Not added to delivered: the entry has to outlast a failed answer.
            continue;
        }
        broadcastMessage(item.guid, item.kind, item.text, item.localImagePath, item.anon, nick,
                         item.timestamp);
        setMessageStatus(item.guid, QStringLiteral("sent"));
        delivered.append(item);
    }
    for (const IntranetOutboxItem &item : std::as_const(delivered))
        removeFromOutbox(item);
    // removeFromOutbox changes only the list in memory, so one write here covers all removals.
    saveOutbox();
}

// Replaces the list in memory. A missing file or one that is not a JSON array leaves it empty, and
// an entry that cannot be read is skipped without losing the rest.
void IntranetService::loadOutbox()
{
    outbox.clear();
    QFile file(cacheDir() + kOutboxFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isArray())
        return;
    for (const QJsonValue &value : document.array()) {
        IntranetOutboxItem item;
        if (value.isObject() && outboxItemFromJson(value.toObject(), item))
            outbox.append(item);
    }
}

// Writes the whole list, not a change to it, so entries on file that were never loaded are lost.
void IntranetService::saveOutbox()
{
    QJsonArray items;
    for (const IntranetOutboxItem &item : std::as_const(outbox))
        items.append(outboxItemToJson(item));
    atomicfile::write(cacheDir() + kOutboxFile,
                      QJsonDocument(items).toJson(QJsonDocument::Compact));
}

// Saved at once, so a waiting message outlasts a restart.
void IntranetService::appendOutbox(const IntranetOutboxItem &item)
{
    outbox.append(item);
    saveOutbox();
}

// Drops every entry with this guid but does not save; the caller has to call saveOutbox.
void IntranetService::removeFromOutbox(const IntranetOutboxItem &item)
{
    // A copy: the entry given may be one of those being moved.
    const QString guid = item.guid;
    outbox.erase(
        std::remove_if(outbox.begin(), outbox.end(),
                       [&guid](const IntranetOutboxItem &kept) { return kept.guid == guid; }),
        outbox.end());
}
