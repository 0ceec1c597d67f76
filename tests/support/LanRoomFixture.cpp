#include "LanRoomFixture.h"

#include "lanroom/MdnsCodec.h"

#include <QDir>
#include <QHostAddress>

namespace testsupport {

std::unique_ptr<IntranetService> lanService(MdnsBus &bus, ManualClock &clock, const QString &accid,
                                            const QString &nick, const QString &address)
{
    IntranetSeams seams;
    UserInfo user;
    user.accid = accid;
    user.nickname = nick;
    seams.identity = [user] { return user; };
    seams.cacheDir = QDir::homePath() + "/lan-" + accid;
    seams.clock = clock.function();
    seams.transport = bus.factory();
    seams.announcedAddress = address;
    seams.listenAddress =
        address.isEmpty() ? QHostAddress(QHostAddress::LocalHost) : QHostAddress(address);
    seams.tickIntervalMs = 0;
    return std::make_unique<IntranetService>(seams);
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
    const QByteArray query = mdns::buildQuery(self.instanceName, mdns::kTypeSrv);
    return mdns::buildResponse(query, mdns::kHeaderSize, self);
}

QByteArray withTtl(QByteArray datagram, quint32 ttl)
{
    mdns::Datagram packet;
    mdns::readDatagram(datagram, packet);
    for (const mdns::Record &record : packet.records) {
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
        if (sent.owner != owner || !mdns::readDatagram(sent.datagram, packet) ||
            packet.header.isResponse())
            continue;
        for (const mdns::Question &question : packet.questions)
            queries.append({question.name, question.type});
    }
    return queries;
}

} // namespace testsupport
