// Peer links: the links this client opens to every peer and the ones it accepts, their frames,
// and each peer's linked flag.
#include "lanroom/IntranetService.h"

#include "lanroom/IntranetCodec.h"
#include "lanroom/LinkFrames.h"

#include <QDebug>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <algorithm>

namespace {

bool isFrom(const QTcpSocket *socket, const QString &host)
{
    return QHostAddress(host).isEqual(socket->peerAddress(), QHostAddress::TolerantConversion);
}

// Anyone on the LAN can announce a peer at any address. A peer stands as a member once our own
// link to the address and port it announced is up: something there answered, which a stranger
// naming addresses it does not hold cannot make happen.
bool answersWhereAnnounced(const IntranetService &room, const IntranetPeer &peer)
{
    const QTcpSocket *ours = room.outgoingLinks.value(peer.accid);
    return ours && ours->state() == QAbstractSocket::ConnectedState && isFrom(ours, peer.host);
}

// One of our own links to a peer, or an accepted one bound to a member and coming from the address
// it announced: a stranger naming a member, or announcing one, stays a stranger.
bool isMemberLink(const IntranetService &room, QTcpSocket *socket)
{
    if (socket->parent() != room.tcpServer)
        return true;
    const auto bound = room.linkAccids.constFind(socket);
    if (bound == room.linkAccids.cend())
        return false;
    const auto peer = room.peers.constFind(bound.value());
    return peer != room.peers.cend() && isFrom(socket, peer->host) &&
           answersWhereAnnounced(room, *peer);
}

// The peer a link speaks for: the one an accepted link is bound to, or the one of our own link.
QString peerOfLink(const IntranetService &room, QTcpSocket *socket)
{
    const QString bound = room.linkAccids.value(socket);
    return bound.isEmpty() ? room.outgoingLinks.key(socket) : bound;
}

// Past the total with only members' links holding data: the link holding most of the member
// proved last. Announcing members at addresses it listens on buys a stranger no place before
// the members already proved.
QTcpSocket *newestMembersLink(const IntranetService &room)
{
    QTcpSocket *chosen = nullptr;
    quint64 newest = 0;
    qint64 largest = -1;
    for (auto it = room.readBuffers.cbegin(); it != room.readBuffers.cend(); ++it) {
        if (it->isEmpty())
            continue;
        const quint64 proved = room.provedOrder.value(peerOfLink(room, it.key()));
        if (!chosen || proved > newest || (proved == newest && it->size() > largest)) {
            chosen = it.key();
            newest = proved;
            largest = it->size();
        }
    }
    return chosen;
}

} // namespace

void IntranetService::onTcpConnection()
{
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket *socket = tcpServer->nextPendingConnection();
        if (!admitLink(socket) && !makeRoomForMember(socket)) {
            qDebug().noquote() << "[intranet] link refused from=" + socket->peerAddress().toString()
                               << "links=" + QString::number(readBuffers.size());
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(kLinkReadChunk);
        readBuffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onLinkReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onLinkClosed(socket); });
    }
}

bool IntranetService::admitLink(const QTcpSocket *socket) const
{
    int accepted = 0;
    int sameAddress = 0;
    const QHostAddress address = socket->peerAddress();
    for (auto it = readBuffers.cbegin(); it != readBuffers.cend(); ++it) {
        if (it.key()->parent() != tcpServer)
            continue; // one of our own links
        ++accepted;
        if (it.key()->peerAddress() == address)
            ++sameAddress;
    }
    return accepted < kMaxAcceptedLinks && sameAddress < kMaxLinksPerAddress;
}

// At a bound, a link from a member's address takes the place of the stranger's link holding the
// most (one from the same address when that address is at its bound).
bool IntranetService::makeRoomForMember(const QTcpSocket *socket)
{
    const QHostAddress address = socket->peerAddress();
    const auto sameHost = [&address](const QTcpSocket *link) {
        return link->peerAddress().isEqual(address, QHostAddress::TolerantConversion);
    };
    const bool known = std::any_of(peers.cbegin(), peers.cend(), [this, socket](const auto &peer) {
        return isFrom(socket, peer.host) && answersWhereAnnounced(*this, peer);
    });
    if (!known)
        return false;
    const bool addressFull =
        std::count_if(readBuffers.keyBegin(), readBuffers.keyEnd(), [&](const QTcpSocket *link) {
            return link->parent() == tcpServer && sameHost(link);
        }) >= kMaxLinksPerAddress;
    QTcpSocket *stranger = nullptr;
    qint64 most = -1;
    for (auto it = readBuffers.cbegin(); it != readBuffers.cend(); ++it) {
        if (isMemberLink(*this, it.key()) || (addressFull && !sameHost(it.key())))
            continue;
        if (it->size() > most) {
            stranger = it.key();
            most = it->size();
        }
    }
    if (!stranger)
        return false;
    qDebug().noquote() << "[intranet] link closed: room for a member from=" +
                              stranger->peerAddress().toString();
    onLinkClosed(stranger);
    return admitLink(socket);
}

void IntranetService::connectToPeer(const IntranetPeer &peer)
{
    if (peer.host.isEmpty() || peer.port <= 0)
        return;
    const QTcpSocket *current = outgoingLinks.value(peer.accid);
    if (current && current->state() != QAbstractSocket::UnconnectedState)
        return;

    auto *socket = new QTcpSocket(this);
    socket->setReadBufferSize(kLinkReadChunk);
    outgoingLinks.insert(peer.accid, socket);
    const QString accid = peer.accid;
    connect(socket, &QTcpSocket::connected, this, [this, socket, accid] {
        // The link is listed before the peer list changes: a handler of that change may stop us.
        readBuffers.insert(socket, QByteArray());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onLinkReadyRead(socket); });
        if (!provedOrder.contains(accid))
            provedOrder.insert(accid, ++proofSerial);
        markPeerLinked(accid);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { onLinkClosed(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket, accid] {
        // A link that was up closes as any link does, so its peer is unlinked: the disconnected
        // signal comes after this one, when the entry is already gone.
        if (readBuffers.contains(socket)) {
            onLinkClosed(socket);
            return;
        }
        if (outgoingLinks.value(accid) == socket)
            outgoingLinks.remove(accid);
        socket->disconnect(this);
        socket->deleteLater();
    });
    socket->connectToHost(peer.host, quint16(peer.port), QIODevice::ReadWrite,
                          QAbstractSocket::AnyIPProtocol);
}

void IntranetService::broadcastFrame(const QString &json)
{
    const QByteArray frame = linkframes::encode(json.toUtf8());
    QSet<QTcpSocket *> written;
    for (QTcpSocket *socket : std::as_const(outgoingLinks)) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(frame);
            written.insert(socket);
        }
    }
    for (auto it = readBuffers.cbegin(); it != readBuffers.cend(); ++it) {
        QTcpSocket *socket = it.key();
        if (!written.contains(socket) && socket->state() == QAbstractSocket::ConnectedState)
            socket->write(frame);
    }
}

qint64 IntranetService::bufferedBytes() const
{
    qint64 total = 0;
    for (const QByteArray &buffer : readBuffers)
        total += buffer.size();
    return total;
}

void IntranetService::onLinkReadyRead(QTcpSocket *socket)
{
    // A link already closed keeps no buffer and gets none back.
    auto buffer = readBuffers.find(socket);
    if (!socket || buffer == readBuffers.end())
        return;
    buffer->append(socket->readAll());
    const linkframes::Reading reading = linkframes::read(*buffer);
    buffer->remove(0, reading.consumed);

    // A message may close this link or stop the room before the next one is handed on.
    const QPointer<QTcpSocket> alive(socket);
    for (const QByteArray &payload : reading.payloads) {
        IntranetWireMsg msg;
        if (parseWireJson(QString::fromUtf8(payload), msg))
            handlePeerMessage(msg, socket);
        if (!alive || !readBuffers.contains(socket))
            return;
    }
    if (reading.closeLink) {
        onLinkClosed(socket);
        return;
    }
    // The time limit runs from the start of each frame. The handlers may have added links.
    if (readBuffers.value(socket).isEmpty())
        frameStartedAt.remove(socket);
    else if (!reading.payloads.isEmpty() || !frameStartedAt.contains(socket))
        frameStartedAt.insert(socket, now());
    closeLinksOverTheirShare();
}

// Strangers' links go before any member's: strangers from as many addresses as they like close
// their own links first. Among strangers' links, the total is shared per source address first,
// then among that address's links: many links from a few addresses take no more than those
// addresses' shares from an honest one. Among members' links, the newest member's go first.
void IntranetService::closeLinksOverTheirShare()
{
    // Past the total, the address holding most is always over its equal share, and its largest
    // link over that link's share of the address.
    const qint64 bound =
        m_seams.maxBufferedBytes > 0 ? m_seams.maxBufferedBytes : kMaxBufferedBytes;
    while (bufferedBytes() > bound) {
        const bool strangersHold =
            std::any_of(readBuffers.keyBegin(), readBuffers.keyEnd(), [this](QTcpSocket *link) {
                return !readBuffers.value(link).isEmpty() && !isMemberLink(*this, link);
            });
        QTcpSocket *socket = strangersHold ? strangersLargestLink() : newestMembersLink(*this);
        qDebug().noquote() << "[intranet] link closed: over its share of"
                           << QString::number(bound) +
                                  " bytes from=" + socket->peerAddress().toString();
        onLinkClosed(socket);
    }
}

QTcpSocket *IntranetService::strangersLargestLink() const
{
    QHash<QHostAddress, qint64> perAddress;
    for (auto it = readBuffers.cbegin(); it != readBuffers.cend(); ++it) {
        if (!isMemberLink(*this, it.key()))
            perAddress[it.key()->peerAddress()] += it->size();
    }
    const auto fullest = std::max_element(perAddress.cbegin(), perAddress.cend());
    QTcpSocket *socket = nullptr;
    qint64 largest = -1;
    for (auto it = readBuffers.cbegin(); it != readBuffers.cend(); ++it) {
        if (!isMemberLink(*this, it.key()) && it.key()->peerAddress() == fullest.key() &&
            it->size() > largest) {
            socket = it.key();
            largest = it->size();
        }
    }
    return socket;
}

void IntranetService::closeStalledFrames(qint64 nowMs)
{
    QList<QTcpSocket *> stalled;
    for (auto it = frameStartedAt.cbegin(); it != frameStartedAt.cend(); ++it) {
        if (nowMs - it.value() > kUnfinishedFrameMs)
            stalled.append(it.key());
    }
    for (QTcpSocket *socket : std::as_const(stalled)) {
        qDebug().noquote() << "[intranet] link closed: frame unfinished after"
                           << QString::number(kUnfinishedFrameMs) +
                                  " ms from=" + socket->peerAddress().toString();
        onLinkClosed(socket);
    }
}

void IntranetService::markPeerLinked(const QString &accid)
{
    auto peer = peers.find(accid);
    if (peer == peers.end() || peer->linked)
        return;
    peer->linked = true;
    peer->lastSeen = now();
    rebuildPeerList();
}

void IntranetService::markPeerUnlinked(const QString &accid, QTcpSocket *closingSocket)
{
    const QTcpSocket *outgoing = outgoingLinks.value(accid);
    if (outgoing && outgoing != closingSocket &&
        outgoing->state() != QAbstractSocket::UnconnectedState)
        return;
    for (auto it = linkAccids.cbegin(); it != linkAccids.cend(); ++it) {
        if (it.value() == accid)
            return;
    }
    auto peer = peers.find(accid);
    if (peer == peers.end() || !peer->linked)
        return;
    peer->linked = false;
    rebuildPeerList();
}

void IntranetService::onLinkClosed(QTcpSocket *socket)
{
    if (!socket)
        return;
    readBuffers.remove(socket);
    frameStartedAt.remove(socket);
    const QString bound = linkAccids.take(socket);
    if (!bound.isEmpty())
        markPeerUnlinked(bound, socket);
    for (auto it = outgoingLinks.begin(); it != outgoingLinks.end(); ++it) {
        if (it.value() == socket) {
            const QString accid = it.key();
            outgoingLinks.erase(it);
            markPeerUnlinked(accid, socket);
            break;
        }
    }
    socket->disconnect(this);
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::ClosingState &&
        socket->state() != QAbstractSocket::UnconnectedState)
        socket->abort();
    socket->deleteLater();
}

void IntranetService::sendLinkControl(const QString &type, qint64 nowMs)
{
    IntranetWireMsg msg;
    msg.v = 1;
    msg.t = type;
    msg.guid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    msg.from = selfAccid;
    msg.nick = userInfo().nickname;
    msg.domain = domain;
    msg.ts = double(nowMs) / 1000.0;
    broadcastFrame(buildWireJson(msg));
}

void IntranetService::pingLinks(qint64 nowMs)
{
    sendLinkControl(QStringLiteral("ping"), nowMs);
}

void IntranetService::releaseLink(QTcpSocket *socket)
{
    readBuffers.remove(socket);
    frameStartedAt.remove(socket);
    linkAccids.remove(socket);
    socket->disconnect(this);
    // What was written last (a "bye") leaves before the socket goes.
    socket->flush();
    socket->disconnectFromHost();
    socket->deleteLater();
}

void IntranetService::closeLinks()
{
    if (!outgoingLinks.isEmpty() || !readBuffers.isEmpty())
        sendLinkControl(QStringLiteral("bye"), now());
    const QList<QTcpSocket *> outgoing = outgoingLinks.values();
    outgoingLinks.clear();
    for (QTcpSocket *socket : outgoing)
        releaseLink(socket);
    const QList<QTcpSocket *> accepted = readBuffers.keys();
    for (QTcpSocket *socket : accepted)
        releaseLink(socket);
    readBuffers.clear();
    frameStartedAt.clear();
    linkAccids.clear();
}
