// Receiving: a peer's "msg" frame becomes a room message; the room's two message lists, the
// history file they are kept in, and the received pictures in the cache folder.
#include "lanroom/IntranetService.h"

#include "core/AtomicFile.h"
#include "im/Teams.h"
#include "lanroom/IntranetCodec.h"
#include "lanroom/RoomKind.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace {

// Keeps what the room has received. handlePeerMessage ties a frame to the account of its link,
// filters it and builds a message; appendMessage puts it in recentMessages and in history, which
// saveHistory merges into a file shared by all rooms. When the domain changes, loadHistory
// rebuilds recentMessages from that file, after adoptMessages has renamed the room in both lists
// if a LAN room became a team's. cleanupPictures deletes cached pictures that no message or outbox
// item refers to, then trims the rest by size.
const QString kHistoryFile = QStringLiteral("/history.json");

QString newUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A guid fit to stand in a file name as it is.
bool isPlainGuid(const QString &guid)
{
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Za-z-]{1,64}")));
    return plain.match(guid).hasMatch();
}

// The messages of the list, each guid once; the first copy wins.
QList<IntranetMessage> uniqueByGuid(const QList<IntranetMessage> &messages)
{
    QList<IntranetMessage> unique;
    QSet<QString> taken;
    for (const IntranetMessage &message : messages) {
        if (!taken.contains(message.guid)) {
            taken.insert(message.guid);
            unique.append(message);
        }
    }
    return unique;
}

} // namespace

void IntranetService::hookImService()
{
    // A second connect would deliver each signal twice. With no Teams object the flag stays unset,
    // so a later call can still hook.
    if (!m_im.teams || imHooked)
        return;
    connect(m_im.teams, &Teams::intranetTeamMessagesFetched, this,
            &IntranetService::onTeamHistoryFetched);
    connect(m_im.teams, &Teams::teamMessageSendResult, this,
            [this](const QString &, const QString &clientMsgId, bool ok) {
                onTeamSendResult(clientMsgId, ok);
            });
    imHooked = true;
}

void IntranetService::handlePeerMessage(const IntranetWireMsg &msg, QTcpSocket *link)
{
    if (msg.from == selfAccid)
        return;
    QString account;
    for (auto it = outgoingLinks.cbegin(); it != outgoingLinks.cend(); ++it) {
        if (it.value() == link && !it.key().isEmpty()) {
            account = it.key();
            break;
        }
    }
    // An accepted link is bound to the account named by the first frame that gets here; later
    // frames are judged against that binding.
    if (account.isEmpty()) {
        auto bound = linkAccids.find(link);
        if (bound == linkAccids.end())
            bound = linkAccids.insert(link, msg.from);
        account = bound.value();
    }
    // Done before the type check, so a ping also counts as a sign of life. The peer is looked up
    // afterwards because markPeerLinked may emit peersChanged, whose receivers can change the
    // table.
    markPeerLinked(account);
    auto peer = peers.find(account);
    if (peer != peers.end())
        peer->lastSeen = now();
    if (msg.t != QLatin1String("msg"))
        return;
    // A link speaks for the one account it is bound to.
    if (msg.from != account) {
        qDebug().noquote() << "[intranet] msg dropped guid=" + msg.guid << "from=" + msg.from
                           << "link bound to=" + account;
        return;
    }
    // Follows the account check, so a message dropped there does not use up its guid.
    if (!rememberGuid(msg.guid))
        return;

    IntranetMessage message;
    message.guid = msg.guid;
    message.from = msg.from;
    message.nick = msg.anon && msg.nick.isEmpty() ? QStringLiteral("匿名") : msg.nick;
    if (!msg.anon)
        message.avatar = msg.avatar;
    message.kind = msg.kind.isEmpty() ? QStringLiteral("text") : msg.kind;
    message.text = msg.text;
    if (!msg.img.isEmpty()) {
        const QByteArray bytes = QByteArray::fromBase64(msg.img.toLatin1());
        // A picture that decodes to nothing or cannot be written leaves imageSource empty; the
        // message is kept without it.
        if (!bytes.isEmpty())
            message.imageSource = storePicture(msg.guid, bytes);
    }
    // Message times are in seconds while now() counts milliseconds: 1500 becomes 1.5.
    message.ts = msg.ts > 0 ? msg.ts : double(now()) / 1000.0;
    message.anon = msg.anon;
    message.domain = msg.domain;
    appendMessage(message);
    // Runs after the append: until a list refers to the new picture, the cleanup would delete it
    // as unreferenced.
    if (!message.imageSource.isEmpty())
        cleanupPictures();
}

QString IntranetService::storePicture(const QString &guid, const QByteArray &bytes)
{
    // The sender's guid names the file only when it cannot lead out of the folder.
    const QString name = isPlainGuid(guid) ? guid : newUuid();
    // cleanupPictures finds the file by its "lan_" prefix; keep the two in step.
    const QString path = cacheDir() + QStringLiteral("/lan_") + name + QStringLiteral(".jpg");
    return atomicfile::write(path, bytes) ? path : QString();
}

// True just for a guid not remembered yet; a blank one is refused. The list keeps the order of
// arrival for the set, so past the cap the oldest leaves both: with a cap of 3, a fourth guid
// makes the first count as new again.
bool IntranetService::rememberGuid(const QString &guid)
{
    if (guid.trimmed().isEmpty() || seenGuids.contains(guid))
        return false;
    seenGuids.insert(guid);
    seenGuidOrder.append(guid);
    const int cap = m_seams.seenGuidCap > 0 ? m_seams.seenGuidCap : kSeenGuidCap;
    while (seenGuidOrder.size() > cap)
        seenGuids.remove(seenGuidOrder.takeFirst());
    return true;
}

void IntranetService::appendMessage(const IntranetMessage &message)
{
    if (recentMessages.size() >= kRecentCap)
        recentMessages.removeFirst();
    recentMessages.append(message);
    // A guid already in history causes no write, but recentMessages has changed, so the signal
    // still goes out.
    const bool known =
        std::any_of(history.cbegin(), history.cend(),
                    [&message](const IntranetMessage &kept) { return kept.guid == message.guid; });
    if (known) {
        emit messagesChanged();
        return;
    }
    history.append(message);
    while (history.size() > kHistoryCap)
        history.removeFirst();
    saveHistory();
    emit messagesChanged();
}

// An empty list can mean several things, so state tells them apart: Missing when the file cannot
// be opened, Unreadable when it is not a JSON array, Read otherwise.
QList<IntranetMessage> IntranetService::readHistoryFile(HistoryFile *state) const
{
    QList<IntranetMessage> messages;
    const QString path = cacheDir() + kHistoryFile;
    // The file as we last wrote or read it is not parsed again.
    const QFileInfo info(path);
    if (info.exists() && info.size() == m_storedHistory.size &&
        info.lastModified() == m_storedHistory.modified) {
        if (state)
            *state = HistoryFile::Read;
        return m_storedHistory.items;
    }
    QFile file(path);
    if (state)
        *state = HistoryFile::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (state)
        *state = document.isArray() ? HistoryFile::Read : HistoryFile::Unreadable;
    if (!document.isArray())
        return messages;
    const QJsonArray items = document.array();
    for (const QJsonValue &item : items) {
        IntranetMessage message;
        if (item.isObject() && messageFromJson(item.toObject(), message))
            messages.append(message);
    }
    rememberStoredHistory(info, messages);
    return messages;
}

void IntranetService::saveHistory()
{
    // The file holds every room: what it has of other rooms stays, and our copy of a message
    // replaces the file's.
    HistoryFile state = HistoryFile::Missing;
    const QList<IntranetMessage> stored = readHistoryFile(&state);
    const QString path = cacheDir() + kHistoryFile;
    // The write below would replace a file that could not be parsed, so it is set aside first.
    if (state == HistoryFile::Unreadable)
        atomicfile::keepAside(path);
    QHash<QString, int> ours;
    for (int i = 0; i < history.size(); ++i)
        ours.insert(history.at(i).guid, i);
    QList<IntranetMessage> merged;
    merged.reserve(stored.size() + history.size());
    for (const IntranetMessage &message : stored) {
        const auto own = ours.constFind(message.guid);
        merged.append(own == ours.cend() ? message : history.at(own.value()));
    }
    // Appending all of history and then dropping repeats leaves just its new messages at the end:
    // a file of x, a, b and a history of a, c give x, a, b, c, with a in our copy.
    merged.append(history);
    merged = uniqueByGuid(merged);
    if (merged.size() > kHistoryCap)
        merged = merged.mid(merged.size() - kHistoryCap);

    QJsonArray items;
    for (const IntranetMessage &message : std::as_const(merged))
        items.append(messageToJson(message));
    // The written list is remembered with the file's new size and time, so the next read need not
    // parse it.
    if (atomicfile::write(path, QJsonDocument(items).toJson(QJsonDocument::Compact)))
        rememberStoredHistory(QFileInfo(path), merged);
    else
        qDebug().noquote() << "[intranet] history not written:" + path;
}

// Size, time and items must describe the same state of the file, since readHistoryFile returns the
// items when the first two match.
void IntranetService::rememberStoredHistory(const QFileInfo &file,
                                            const QList<IntranetMessage> &items) const
{
    m_storedHistory.size = file.size();
    m_storedHistory.modified = file.lastModified();
    m_storedHistory.items = items;
}

// Unless the file was read, recentMessages stays as it is and no signal goes out. Stored messages
// are merged first, so uniqueByGuid prefers them to recent copies; recent ones without a domain
// count as this room's.
void IntranetService::loadHistory(const QString &roomDomain)
{
    HistoryFile state = HistoryFile::Missing;
    const QList<IntranetMessage> stored = readHistoryFile(&state);
    if (state != HistoryFile::Read)
        return;
    QList<IntranetMessage> merged;
    for (const IntranetMessage &message : stored) {
        if (message.domain == roomDomain)
            merged.append(message);
    }
    for (const IntranetMessage &message : std::as_const(recentMessages)) {
        if (message.domain == roomDomain || message.domain.isEmpty())
            merged.append(message);
    }
    recentMessages = newestByTime(uniqueByGuid(merged), kRecentCap);
    emit messagesChanged();
}

// The file is rewritten only if history changed; saveHistory then replaces the stored copies of
// the renamed messages by guid.
void IntranetService::adoptMessages(const QString &from, const QString &to)
{
    for (IntranetMessage &message : recentMessages) {
        if (message.domain == from)
            message.domain = to;
    }
    bool moved = false;
    for (IntranetMessage &message : history) {
        if (message.domain == from) {
            message.domain = to;
            moved = true;
        }
    }
    if (moved)
        saveHistory();
}

void IntranetService::cleanupPictures()
{
    const QDir dir(cacheDir());
    QSet<QString> referenced;
    QSet<QString> waiting; // pictures of the outbox, not sent yet
    // Canonical paths let a file match however its path was spelled; a missing file gives an empty
    // one and is left out.
    const auto reference = [](QSet<QString> &set, const QString &path) {
        const QString canonical = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            set.insert(canonical);
    };
    // The file is read too, because it may hold messages of other rooms that neither list has.
    for (const IntranetMessage &message : readHistoryFile() + history + recentMessages)
        reference(referenced, message.imageSource);
    for (const IntranetOutboxItem &item : std::as_const(outbox))
        reference(waiting, item.localImagePath);

    QFileInfoList pictures = dir.entryInfoList(
        {QStringLiteral("lan_*"), QStringLiteral("img_*"), QStringLiteral("sticker_*")},
        QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    // Oldest first, so the bound takes those first.
    std::stable_sort(pictures.begin(), pictures.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    qint64 total = 0;
    QFileInfoList kept;
    for (const QFileInfo &picture : std::as_const(pictures)) {
        const QString canonical = picture.canonicalFilePath();
        if (!referenced.contains(canonical) && !waiting.contains(canonical)) {
            QFile::remove(picture.filePath());
            continue;
        }
        total += picture.size();
        kept.append(picture);
    }
    const qint64 bound =
        m_seams.pictureCacheBytes > 0 ? m_seams.pictureCacheBytes : kPictureCacheBytes;
    // The first pass spares the outbox; the second takes from it only if that was not enough. With
    // a bound of 10 and, oldest first, 6 in the outbox, then 5 and 4, the total of 15 falls to 10
    // by removing the 5.
    for (int pass = 0; pass < 2 && total > bound; ++pass) {
        for (const QFileInfo &picture : std::as_const(kept)) {
            if (total <= bound)
                break;
            const bool inOutbox = waiting.contains(picture.canonicalFilePath());
            if (inOutbox != (pass == 1) || !QFile::exists(picture.filePath()))
                continue;
            if (QFile::remove(picture.filePath()))
                total -= picture.size();
        }
    }
}

// The guid is written for every kind, and an unknown kind gets nothing more. An anonymous sender's
// nick goes under "anon", even when blank; otherwise a known kind other than a group card adds it
// under "nick": guid "g1" and nick "Bo" give {"g":"g1","nick":"Bo"}.
QString IntranetService::buildTeamExtension(const QString &guid, const QString &kind,
                                            const QString &text, bool anon, const QString &nick)
{
    QJsonObject object{{QStringLiteral("g"), guid}};
    const auto addAnonOr = [&object, anon, &nick](bool withNick) {
        if (anon)
            object.insert(QStringLiteral("anon"), nick);
        else if (withNick && !nick.trimmed().isEmpty())
            object.insert(QStringLiteral("nick"), nick);
    };
    if (roomkind::is(kind, RoomKind::GroupCard)) {
        // An empty text is still written; just a null one is left out.
        if (!text.isNull())
            object.insert(QStringLiteral("card"), text);
        addAnonOr(false);
    } else if (roomkind::isKnown(kind)) {
        addAnonOr(true);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
