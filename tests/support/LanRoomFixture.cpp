/*
 * Lets tests run the intranet chat service against peers made by hand, with mDNS datagrams passing
 * through an MdnsBus and chat frames over real loopback TCP. lanService() makes a service from
 * lanSeams(), RawPeer announces itself and accepts the service's connection, and RawLink sends and
 * collects frames on one socket. Service and peers share the test's thread, so waits go through
 * waitUntil(), which keeps the event loop turning. The remaining helpers build messages and
 * datagrams or look into the service's buffers and peers.
 */
#include "LanRoomFixture.h"

#include "app/NimService.h"
#include "lanroom/IntranetCodec.h"
#include "lanroom/LinkFrames.h"
#include "lanroom/MdnsCodec.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHostAddress>
#include <QTimer>
#include <QtEndian>

namespace testsupport {

namespace {

// How often waitUntil looks while no event comes.
constexpr int kLookMs = 5;

} // namespace

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer limit(timeoutMs);
    QTimer look;
    // processEvents() below sleeps until some event comes. This timer supplies one every 5 ms, so
    // the condition and the limit are looked at even when nothing else happens.
    look.start(kLookMs);
    // The condition is checked before the limit, so one that already holds succeeds even with a
    // time-out of 0.
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // processEvents() does not by itself carry out deleteLater() calls made at this loop
        // level, so they are delivered here; a condition that waits for an object to go would
        // otherwise never hold.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

std::unique_ptr<IntranetService> lanService(MdnsBus &bus, ManualClock &clock, const QString &accid,
                                            const QString &nick, const QString &address)
{
    return std::make_unique<IntranetService>(programIm(),
                                             lanSeams(bus, clock, accid, nick, address));
}

IntranetIm programIm()
{
    // Services made through here share the parts of the one NimService; what sets them apart comes
    // from their seams.
    const NimService *nim = NimService::instance();
    return IntranetIm{nim->session(), nim->imLink(), nim->teams(), nim->contacts(),
                      nim->conversations()};
}

IntranetSeams lanSeams(MdnsBus &bus, ManualClock &clock, const QString &accid, const QString &nick,
                       const QString &address)
{
    IntranetSeams seams;
    UserInfo user;
    user.accid = accid;
    user.nickname = nick;
    seams.identity = [user] { return user; };
    // Named after the account, so two services in one test keep separate folders.
    seams.cacheDir = QDir::homePath() + "/lan-" + accid;
    seams.clock = clock.function();
    seams.transport = bus.factory();
    seams.announcedAddress = address;
    seams.listenAddress =
        address.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(address);
    seams.tickIntervalMs = 0;
    // A room signed in to the IM layer asks the intranet API; by default nobody answers.
    seams.intranetApiBase = QString("http://127.0.0.1:%1/intranet/").arg(refusedPort());
    return seams;
}

QByteArray peerAnswer(const QString &accid, quint16 port, const QList<QByteArray> &txt,
                      const QString &ipv4)
{
    mdns::Announcement self;
    self.instanceName = mdns::instanceNameFor(accid);
    self.hostName = mdns::hostNameFor(self.instanceName);
    self.port = port;
    self.txt = txt;
    self.ipv4 = ipv4.isEmpty() ? 0 : QHostAddress(ipv4).toIPv4Address();
    // The answer is made by the codec's own response builder, which needs a query to answer: here
    // one for the SRV record of this same instance.
    const QByteArray query = mdns::buildQuery(self.instanceName, mdns::kTypeSrv);
    return mdns::buildResponse(query, mdns::kHeaderSize, self);
}

QByteArray withTtl(QByteArray datagram, quint32 ttl)
{
    mdns::Datagram packet;
    mdns::readDatagram(datagram, packet);
    for (const mdns::Record &record : packet.records) {
        // In a DNS record the 4-byte TTL and the 2-byte data length come right before the data, so
        // the TTL starts 6 bytes ahead of it. It is written high byte first: 120 becomes 00 00 00
        // 78. The size stays the same, so the offsets of the other records remain right.
        for (int i = 0; i < 4; ++i)
            datagram[record.rdata - 6 + i] = char((ttl >> (24 - 8 * i)) & 0xff);
    }
    return datagram;
}

QList<QPair<QString, int>> queriesSent(const MdnsBus &bus, const QObject *owner)
{
    QList<QPair<QString, int>> queries;
    for (const MdnsBus::Sent &sent : bus.sent()) {
        mdns::Datagram packet;
        // Leaves out datagrams of other owners, those that cannot be read, and responses, since a
        // service's own announcements are on the bus too.
        if (sent.owner != owner || !mdns::readDatagram(sent.datagram, packet) ||
            packet.header.isResponse())
            continue;
        for (const mdns::Question &question : packet.questions)
            queries.append({question.name, question.type});
    }
    return queries;
}

IntranetWireMsg wireMsg(const QString &from, const QString &guid, const QString &text,
                        const QString &domain)
{
    IntranetWireMsg msg;
    msg.t = QStringLiteral("msg");
    msg.guid = guid;
    msg.from = from;
    msg.nick = from.toUpper();
    msg.domain = domain;
    // A fraction of .25 is exact in binary, so the time can be compared for equality.
    msg.ts = 1700000000.25;
    msg.kind = QStringLiteral("text");
    msg.text = text;
    return msg;
}

IntranetWireMsg controlMsg(const QString &type, const QString &from)
{
    IntranetWireMsg msg;
    msg.t = type;
    // A ping from "b" gets the guid "ping-b", so two of the same type and sender share one guid.
    msg.guid = type + QLatin1Char('-') + from;
    msg.from = from;
    msg.ts = 1700000000.5;
    return msg;
}

IntranetWireMsg paddedMsg(const QString &guid, int payloadBytes)
{
    IntranetWireMsg msg = wireMsg(QStringLiteral("b"), guid, QStringLiteral("x"));
    // The size of the JSON around the text, measured with a text of one byte. If that JSON takes
    // 151 bytes, the overhead is 150, and 1000 payload bytes need 850 times "x", a character that
    // takes one byte and no escaping. payloadBytes must not be below the overhead.
    const int overhead = int(buildWireJson(msg).toUtf8().size()) - 1;
    msg.text = QString(payloadBytes - overhead, QLatin1Char('x'));
    return msg;
}

QByteArray frame(const IntranetWireMsg &msg)
{
    return frame(buildWireJson(msg).toUtf8());
}

QByteArray frame(const QByteArray &payload)
{
    return linkframes::encode(payload);
}

// A bare big-endian length with no payload behind it: 258 becomes 00 00 01 02.
QByteArray lengthField(quint32 length)
{
    QByteArray field(4, Qt::Uninitialized);
    qToBigEndian(length, field.data());
    return field;
}

RawLink::RawLink(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    // The link owns the socket from here on, also one that a QTcpServer handed out and owned
    // before.
    m_socket->setParent(this);
    connect(m_socket, &QTcpSocket::readyRead, this, &RawLink::take);
}

RawLink::~RawLink()
{
    // Closes at once and drops bytes not yet sent, where an orderly close would wait for them.
    m_socket->abort();
}

bool RawLink::connectTo(const IntranetService &service, const QString &fromAddress)
{
    if (!service.tcpServer)
        return false;
    if (!fromAddress.isEmpty() && !m_socket->bind(QHostAddress(fromAddress)))
        return false;
    QHostAddress address = service.tcpServer->serverAddress();
    // A server listening on every interface reports a wildcard address, which is no target to
    // connect to; loopback reaches it.
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4)
        address = QHostAddress::LocalHost;
    m_socket->connectToHost(address, service.tcpServer->serverPort());
    // Blocking is fine here: the system completes the connection from the listening queue before
    // the service, on this same thread, accepts it.
    return m_socket->waitForConnected(kTryLimitMs);
}

void RawLink::send(const QByteArray &bytes)
{
    // The service reads on this thread: the event loop runs while the bytes leave.
    m_socket->write(bytes);
    waitUntil([this] {
        return m_socket->bytesToWrite() == 0 ||
               m_socket->state() != QAbstractSocket::ConnectedState;
    });
}

void RawLink::take()
{
    m_buffer.append(m_socket->readAll());
    const linkframes::Reading reading = linkframes::read(m_buffer);
    // Removes just what was decoded, so a frame that came in part waits for its remaining bytes.
    m_buffer.remove(0, reading.consumed);
    for (const QByteArray &payload : reading.payloads) {
        IntranetWireMsg msg;
        if (parseWireJson(QString::fromUtf8(payload), msg))
            m_frames.append(msg);
    }
}

// Returns all frames since the link began: fewer than count after a time-out, and more when others
// came along.
QList<IntranetWireMsg> RawLink::received(int count, int timeoutMs)
{
    waitUntil([&] { return m_frames.size() >= count; }, timeoutMs);
    return m_frames;
}

bool RawLink::waitClosed(int timeoutMs)
{
    return waitUntil([this] { return m_socket->state() == QAbstractSocket::UnconnectedState; },
                     timeoutMs);
}

bool RawLink::isConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

RawPeer::RawPeer(const QString &accid, const QString &address)
    : m_accid(accid)
    , m_address(address)
{
    m_server.listen(
        address.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(address), 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
        while (m_server.hasPendingConnections()) {
            ++m_connections;
            // A newer connection replaces the older link, whose destructor aborts its socket; a
            // pointer got earlier from incoming() is then no longer valid.
            m_incoming = std::make_unique<RawLink>(m_server.nextPendingConnection());
        }
    });
}

void RawPeer::announce(MdnsBus &bus, quint16 port) const
{
    // A port of 0 announces the one this peer listens on; another value lets a test announce a
    // port that is not its own.
    bus.inject(
        peerAnswer(m_accid, port ? port : this->port(), {"accid=" + m_accid.toUtf8()}, m_address),
        QStringLiteral("127.0.0.1"));
}

RawLink *RawPeer::incoming(int timeoutMs)
{
    waitUntil([this] { return bool(m_incoming); }, timeoutMs);
    return m_incoming.get();
}

LinkedPeer::LinkedPeer()
    : me(lanService(bus, clock, QStringLiteral("me"), QStringLiteral("Me")))
{}

// Links both ways: the announcement makes the service connect to the peer, then the peer connects
// to the service.
bool LinkedPeer::open()
{
    me->start();
    p.announce(bus);
    toP = p.incoming();
    if (!toP || !waitLinked(*me, p.accid(), true) || !fromP.connectTo(*me))
        return false;
    // An incoming connection does not say whose it is; the ping's sender lets the service note the
    // account for it.
    fromP.sendMsg(controlMsg(QStringLiteral("ping"), p.accid()));
    waitUntil([this] { return !me->linkAccids.isEmpty(); });
    // Two buffers stand for the two connections, and the one account noted belongs to the incoming
    // link.
    return me->readBuffers.size() == 2 && me->linkAccids.values() == QStringList{p.accid()};
}

QStringList guidsOf(const QList<IntranetMessage> &messages)
{
    QStringList guids;
    for (const IntranetMessage &message : messages)
        guids.append(message.guid);
    return guids;
}

qint64 bufferedBytes(const IntranetService &service)
{
    qint64 total = 0;
    for (const QByteArray &buffer : service.readBuffers)
        total += buffer.size();
    return total;
}

qint64 bufferedBytesOf(const IntranetService &service, const RawLink &link)
{
    const QTcpSocket *ours = link.socket();
    for (auto it = service.readBuffers.cbegin(); it != service.readBuffers.cend(); ++it) {
        // The service's end of the connection names our local address and port as its peer, which
        // picks out the matching socket.
        if (it.key()->peerPort() == ours->localPort() &&
            it.key()->peerAddress() == ours->localAddress())
            return it->size();
    }
    // Tells a connection the service does not hold from one whose buffer is empty, which gives 0.
    return -1;
}

bool waitLinked(const IntranetService &service, const QString &accid, bool linked, int timeoutMs)
{
    return waitUntil(
        [&] {
            const auto peer = service.peers.constFind(accid);
            // The peer has to be known in both cases: waiting for linked to be false does not
            // succeed on an account missing from peers.
            return peer != service.peers.cend() && peer->linked == linked;
        },
        timeoutMs);
}

} // namespace testsupport
