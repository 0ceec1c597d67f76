/*
 * Runs the life cycle of the LAN room: start opens the TCP link server and the multicast socket,
 * onTick ages the peers and paces queries, pings, resends and binding requests, and stop takes it
 * all down. Identity, time, cache folder, address and transport are read through small accessors
 * that prefer a seam and fall back to the process's own. The peer table is the shared state:
 * onTick drops silent peers from it, and peerList is the sorted copy that listeners receive.
 * Clients the monitor saw before start, and peers still known at stop, are gathered in
 * acknowledgedAccids.
 */
#include "lanroom/IntranetService.h"

#include "core/Paths.h"
#include "core/Session.h"
#include "im/Contacts.h"
#include "im/ImLink.h"
#include "im/Teams.h"
#include "lanroom/MdnsCodec.h"
#include "lanroom/MdnsTransport.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

IntranetService *IntranetService::instance()
{
    static IntranetService *service = new IntranetService(IntranetIm());
    return service;
}

IntranetService::IntranetService(const IntranetIm &im, const IntranetSeams &seams, QObject *parent)
    : QObject(parent)
    , m_im(im)
    , m_seams(seams)
{
    qRegisterMetaType<IntranetPeer>("IntranetPeer");
    qRegisterMetaType<QList<IntranetPeer>>("QList<IntranetPeer>");
    hookImService();
}

IntranetService::~IntranetService() = default;

bool IntranetService::setSeams(const IntranetSeams &seams)
{
    // A run under way holds a transport and timestamps made with the current seams; another clock
    // midway would age peers against times it never gave.
    if (running || monitoring)
        return false;
    m_seams = seams;
    return true;
}

void IntranetService::bindIm(const IntranetIm &im)
{
    // Cuts the old Teams object's connections to this service, so its signals no longer reach a
    // room that rides on another.
    if (m_im.teams)
        disconnect(m_im.teams, nullptr, this, nullptr);
    imHooked = false;
    m_im = im;
    hookImService();
}

QString IntranetService::ownAccount() const
{
    return m_im.session ? m_im.session->user().accid.trimmed() : QString();
}

UserInfo IntranetService::userInfo() const
{
    // The identity seam wins even over a bound session. With neither, the record is empty and
    // start returns without opening anything.
    if (m_seams.identity)
        return m_seams.identity();
    return m_im.session ? m_im.session->user() : UserInfo();
}

bool IntranetService::imSignedIn() const
{
    return m_im.imLink && m_im.imLink->sdkLoggedIn();
}

qint64 IntranetService::now() const
{
    return m_seams.clock ? m_seams.clock() : QDateTime::currentMSecsSinceEpoch();
}

QString IntranetService::cacheDir() const
{
    const QString dir = m_seams.cacheDir.isEmpty() ? paths::intranetCacheDir() : m_seams.cacheDir;
    // Runs on each call, so a folder deleted while the program runs is there again at the next
    // use.
    QDir().mkpath(dir);
    return dir;
}

QString IntranetService::announcedAddress() const
{
    return m_seams.announcedAddress ? *m_seams.announcedAddress : localIPv4Address();
}

MdnsTransport *IntranetService::openTransport()
{
    MdnsTransport *transport =
        m_seams.transport ? m_seams.transport(this) : new UdpMdnsTransport(this);
    if (transport->bind())
        return transport;
    // Nothing is connected to the transport yet, so it can be deleted at once; callers see either
    // a bound transport or null.
    delete transport;
    return nullptr;
}

void IntranetService::closeTransport(MdnsTransport *&transport)
{
    if (!transport)
        return;
    transport->close();
    // Deleted later because the close may come from inside one of the transport's own signals. The
    // reference parameter clears the caller's member too.
    transport->deleteLater();
    transport = nullptr;
}

void IntranetService::start()
{
    if (running)
        return;
    const UserInfo user = userInfo();
    if (user.accid.trimmed().isEmpty())
        return;
    selfAccid = user.accid;
    hookImService();

    // Opening the room acknowledges the clients the monitor had seen. The union must come before
    // the clear, or they would be lost.
    acknowledgedAccids.unite(monitorSeenAccids);
    monitorSeenAccids.clear();
    if (monitoring)
        teardownMonitor();

    tcpServer = new QTcpServer(this);
    connect(tcpServer, &QTcpServer::newConnection, this, &IntranetService::onTcpConnection);
    // Port 0 lets the system pick a free port, read back with serverPort. A failed listen or bind
    // returns with running still false and no signal, so start may be called again.
    if (!tcpServer->listen(m_seams.listenAddress, 0)) {
        delete tcpServer;
        tcpServer = nullptr;
        return;
    }
    mdnsSocket = openTransport();
    if (!mdnsSocket) {
        tcpServer->close();
        delete tcpServer;
        tcpServer = nullptr;
        return;
    }
    const bool joined = mdnsSocket->joinGroup(true);
    qDebug().noquote() << "[intranet] mDNS bound 5353, multicast joined 224.0.0.251 ok=" +
                              QString::fromLatin1(joined ? "true" : "false")
                       << "tcpPort=" + QString::number(tcpServer->serverPort())
                       << "selfAccid=" + selfAccid;
    connect(mdnsSocket, &MdnsTransport::datagramReceived, this, &IntranetService::onMdnsReady);

    // A new run starts without peers, links or remembered guids. The tables keyed by socket
    // pointer must not carry over, since a new socket may get the address of a deleted one.
    seenGuids.clear();
    seenGuidOrder.clear();
    peers.clear();
    peerList.clear();
    knownInstances.clear();
    readBuffers.clear();
    frameStartedAt.clear();
    linkAccids.clear();
    outgoingLinks.clear();
    provedOrder.clear();
    tickCount = 0;

    if (m_seams.tickIntervalMs > 0) {
        tickTimer = new QTimer(this);
        connect(tickTimer, &QTimer::timeout, this, &IntranetService::onTick);
        tickTimer->start(m_seams.tickIntervalMs);
    }
    // Set before the requests below, because onEnsureAnswer discards an answer that finds running
    // false.
    running = true;
    emit runningChanged(true);

    loadOutbox();
    rebuildPeerList();
    cleanupPictures();
    sendMdnsQuery({mdns::serviceType()}, {mdns::kTypePtr});
    // Both requests may name a team. The my-rooms answer binds only while no team is bound, and a
    // later ensure answer with another team replaces it.
    bindIntranetGroup();
    myRooms();
}

void IntranetService::stop()
{
    if (!running)
        return;
    // Later deletions: stop may run inside a handler of the timer or the server.
    if (tickTimer) {
        tickTimer->stop();
        tickTimer->deleteLater();
        tickTimer = nullptr;
    }

    closeLinks();
    if (tcpServer) {
        tcpServer->close();
        tcpServer->deleteLater();
        tcpServer = nullptr;
    }
    closeTransport(mdnsSocket);

    for (auto it = peers.cbegin(); it != peers.cend(); ++it)
        acknowledgedAccids.insert(it.key());
    peers.clear();
    peerList.clear();
    anonymous = false;
    anonNick.clear();

    // Cleared before the signals, so listeners find the room stopped; the binding is reset after
    // them, so direct listeners can still read boundTeamId.
    running = false;
    emit peersChanged(peerList);
    emit runningChanged(false);
    resetBinding();
}

void IntranetService::onTick()
{
    if (!running)
        return;
    ++tickCount;
    const qint64 nowMs = now();

    bool dropped = false;
    for (auto it = peers.begin(); it != peers.end();) {
        // A peer last seen exactly 40000 ms ago stays and one at 40001 ms goes. A clock set back
        // gives a negative age, which also keeps the peer.
        if (nowMs - it->lastSeen <= kPeerTimeoutMs) {
            ++it;
            continue;
        }
        if (QTcpSocket *link = outgoingLinks.take(it.key()))
            releaseLink(link);
        provedOrder.remove(it.key());
        it = peers.erase(it);
        dropped = true;
    }
    if (dropped) {
        rebuildPeerList();
    } else if (!peers.isEmpty()) {
        // Entries may have changed in place, so the copy is renewed and announced on each tick
        // with peers; an empty room stays silent.
        peerList = peers.values();
        sortByAccid(peerList);
        emit peersChanged(peerList);
    }

    // The service query goes out at ticks 1, 5, 9 and so on, the queries for known instances at
    // 10, 20, 30. At the default interval a tick is one second.
    if (tickCount % 4 == 1)
        sendMdnsQuery({mdns::serviceType()}, {mdns::kTypePtr});
    if (tickCount % 10 == 0) {
        QStringList names = knownInstances.values();
        names.sort();
        for (const QString &name : names)
            sendMdnsQuery({name}, {mdns::kTypeSrv, mdns::kTypeTxt, mdns::kTypeA});
    }
    closeStalledFrames(nowMs);
    if (tickCount % 3 == 0) {
        pingLinks(nowMs);
        flushOutbox();
    }
    // Unbound, the room asks every 3rd tick; bound, every 30th, which still notices a change of
    // team. A request still waiting is not doubled, as bindIntranetGroup checks ensureRequested.
    if (imSignedIn() && tickCount % (boundTeamId.isEmpty() ? 3 : 30) == 0)
        bindIntranetGroup();
}

QList<IntranetPeer> IntranetService::teamMemberPeers() const
{
    QList<IntranetPeer> list;
    if (boundTeamId.isEmpty() || !m_im.teams)
        return list;
    const Contacts *contacts = m_im.contacts;
    for (const TeamMemberData &member : m_im.teams->getTeamMembers(boundTeamId)) {
        // Leaves out our own account and, when one is known, the room's master account. The
        // entries come from the team's member list, so port, linked and lastSeen keep their
        // defaults.
        if (member.accid.isEmpty() || member.accid == selfAccid ||
            (!masterAccid.isEmpty() && member.accid == masterAccid))
            continue;
        IntranetPeer peer;
        peer.accid = member.accid;
        peer.nick = member.nick;
        if (peer.nick.trimmed().isEmpty() && contacts)
            peer.nick = contacts->getDisplayName(member.accid);
        if (peer.nick.trimmed().isEmpty())
            peer.nick = member.accid;
        peer.avatarUrl = member.avatarUrl;
        if (peer.avatarUrl.isEmpty() && contacts)
            peer.avatarUrl = contacts->getAvatarUrl(member.accid);
        list.append(peer);
    }
    sortByAccid(list);
    return list;
}

QString IntranetService::localIPv4Address()
{
    return chooseIPv4Address(QNetworkInterface::allAddresses());
}

QString IntranetService::chooseIPv4Address(const QList<QHostAddress> &addresses)
{
    constexpr quint32 kLowest = 0x0A000000;    // 10.0.0.0
    constexpr quint32 kLinkLocal = 0xA9FE0000; // 169.254.0.0/16
    QString fallback;
    for (const QHostAddress &address : addresses) {
        bool isIPv4 = false;
        const quint32 value = address.toIPv4Address(&isIPv4);
        if (!isIPv4 || address.isLoopback())
            continue;
        if (value >= kLowest && (value & 0xFFFF0000) != kLinkLocal)
            return QHostAddress(value).toString();
        if (fallback.isEmpty())
            fallback = QHostAddress(value).toString();
    }
    return fallback;
}
