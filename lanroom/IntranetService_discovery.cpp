// Discovery: answering queries about this client, learning the others from answers, and the
// peer table they make.
#include "lanroom/IntranetService.h"

#include "lanroom/MdnsCodec.h"
#include "lanroom/MdnsTransport.h"

#include <QDebug>
#include <QHostAddress>
#include <QTcpServer>

#include <algorithm>

namespace {

// Turns mDNS datagrams into answers about this client and into the peer table. handleMdnsPacket
// answers a matching question, then storeRecords fills mdnsRecords, one entry per owner name, and
// notes the names it wrote. applyCache builds or refreshes peers from the entries those names
// affect and opens links to new or moved ones. If a peer was stored, rebuildPeerList sorts the
// list, settles the room's domain and emits peersChanged. Names are lower-cased before they are
// stored or compared, as DNS names ignore case.
QString dottedIPv4(quint32 address)
{
    return address ? QHostAddress(address).toString() : QString();
}

} // namespace

void IntranetService::onMdnsReady(const QByteArray &datagram, const QString &senderAddress)
{
    if (mdnsSocket)
        handleMdnsPacket(datagram, senderAddress);
}

void IntranetService::sendMdnsQuery(const QStringList &names, const QList<int> &types)
{
    if (!mdnsSocket)
        return;
    for (const QString &name : names) {
        for (int type : types) {
            mdnsSocket->send(mdns::buildQuery(name, quint16(type)));
            qDebug().noquote() << "[intranet] mDNS query sent type=" + QString::number(type)
                               << "name=" + name;
        }
    }
}

// Without a server there is no port to announce, and without an account no instance name, so
// nothing is sent. ownerOffset is where the matched question's name stands in the query, as
// firstMatchingQuestion found it.
void IntranetService::sendMdnsResponse(const QByteArray &query, int ownerOffset)
{
    if (!mdnsSocket || !tcpServer || selfAccid.isEmpty())
        return;
    const UserInfo user = userInfo();
    mdns::Announcement self;
    self.instanceName = mdns::instanceNameFor(selfAccid);
    self.hostName = mdns::hostNameFor(self.instanceName);
    self.port = tcpServer->serverPort();
    self.txt = mdns::announcedTxt(user.accid, user.nickname, user.avatarUrl);
    self.ipv4 = QHostAddress(announcedAddress()).toIPv4Address();
    const QByteArray response = mdns::buildResponse(query, ownerOffset, self);
    if (!response.isEmpty())
        mdnsSocket->send(response);
}

// Gives the name offset of the first question to answer, or -1. Later matches are not looked at,
// so a packet gets at most one response.
int IntranetService::firstMatchingQuestion(const mdns::Datagram &packet) const
{
    // The service type is answered for anyone asking; records of an instance only for our own.
    const QString ownInstance = mdns::instanceNameFor(selfAccid).toLower();
    for (const mdns::Question &question : packet.questions) {
        const QString name = question.name.toLower();
        const bool ptr = question.type == mdns::kTypePtr && name == mdns::serviceType();
        const bool own = (question.type == mdns::kTypeA || question.type == mdns::kTypeTxt ||
                          question.type == mdns::kTypeSrv) &&
                         name == ownInstance;
        if (ptr || own)
            return question.nameOffset;
    }
    return -1;
}

void IntranetService::handleMdnsPacket(const QByteArray &datagram, const QString &senderAddress)
{
    mdns::Datagram packet;
    if (!mdns::readDatagram(datagram, packet))
        return;
    if (!packet.header.isResponse() && packet.header.qdCount != 0) {
        const int owner = firstMatchingQuestion(packet);
        if (owner >= 0)
            sendMdnsResponse(datagram, owner);
        // A query may carry records as well; those are read like a response's.
        if (packet.header.recordCount() == 0)
            return;
    }
    const qint64 nowMs = now();
    QSet<QString> touched;
    storeRecords(datagram, packet, senderAddress, nowMs, touched);
    if (applyCache(touched, nowMs))
        rebuildPeerList();
}

// Records are taken in packet order, and those of one owner share one cache entry, whose expiry is
// set by the record read last. The order matters for an address under a host name: it is taken
// only if an SRV record naming that host is already cached.
void IntranetService::storeRecords(const QByteArray &datagram, const mdns::Datagram &packet,
                                   const QString &senderAddress, qint64 nowMs,
                                   QSet<QString> &touched)
{
    const QString dotType = mdns::dotServiceType();
    for (const mdns::Record &record : packet.records) {
        const QString owner = record.owner.toLower();
        const bool instanceOwner = owner.endsWith(dotType);
        // The ttl is in seconds: 120 gives nowMs + 120000. Widening it first keeps the product
        // from overflowing 32 bits. A ttl of 0 expires at nowMs itself, so applyCache purges the
        // entry before it looks for peers.
        const qint64 expiresAt = nowMs + qint64(record.ttl) * 1000;
        if (record.type == mdns::kTypePtr && owner.endsWith(mdns::serviceType())) {
            QString instance;
            if (mdns::readPtr(datagram, record, instance) && !instance.trimmed().isEmpty())
                learnInstance(instance.toLower());
        } else if (record.type == mdns::kTypeSrv && instanceOwner && record.rdLength >= 6) {
            quint16 port = 0;
            QString target;
            mdns::readSrv(datagram, record, port, target);
            if (MdnsRecord *entry = cacheEntry(owner, nowMs)) {
                entry->type = mdns::kTypeSrv;
                entry->port = port;
                // A target that came back empty leaves the earlier one in place.
                if (!target.isEmpty())
                    entry->target = target.toLower();
                entry->source = senderAddress;
                entry->expiresAt = expiresAt;
                touched.insert(owner);
            }
        } else if (record.type == mdns::kTypeTxt && instanceOwner) {
            if (MdnsRecord *entry = cacheEntry(owner, nowMs)) {
                entry->type = mdns::kTypeTxt;
                entry->txt = mdns::readTxt(datagram, record);
                entry->source = senderAddress;
                entry->expiresAt = expiresAt;
                touched.insert(owner);
            }
        } else if (record.type == mdns::kTypeA && record.rdLength == 4) {
            // Only addresses someone asked for: an instance's own, or a known SRV target's.
            const bool isTarget =
                std::any_of(mdnsRecords.cbegin(), mdnsRecords.cend(),
                            [&owner](const MdnsRecord &entry) { return entry.target == owner; });
            if (!instanceOwner && !isTarget)
                continue;
            if (MdnsRecord *entry = cacheEntry(owner, nowMs)) {
                entry->type = mdns::kTypeA;
                entry->ipv4 = mdns::readA(datagram, record);
                entry->expiresAt = expiresAt;
                touched.insert(owner);
            }
        }
    }
}

// Asks for the details of an instance heard of for the first time. At kMaxKnownInstances new names
// are ignored.
void IntranetService::learnInstance(const QString &instance)
{
    // A known instance waits for the next round of onTick: every response carries a PTR, so
    // querying again here would answer every response with three more queries.
    if (knownInstances.contains(instance) || knownInstances.size() >= kMaxKnownInstances)
        return;
    knownInstances.insert(instance);
    sendMdnsQuery({instance}, {mdns::kTypeSrv, mdns::kTypeTxt});
    sendMdnsQuery({instance}, {mdns::kTypeA});
}

// Expired entries are purged here just when the cache is full; if that frees nothing, the result
// is null and the caller drops the record. The pointer leads into the hash, so it must be used
// before the next insert or removal.
MdnsRecord *IntranetService::cacheEntry(const QString &owner, qint64 nowMs)
{
    auto it = mdnsRecords.find(owner);
    if (it == mdnsRecords.end()) {
        if (mdnsRecords.size() >= kMaxCacheEntries)
            purgeExpiredRecords(nowMs);
        if (mdnsRecords.size() >= kMaxCacheEntries)
            return nullptr;
        it = mdnsRecords.insert(owner, MdnsRecord());
        it->name = owner;
    }
    return &it.value();
}

void IntranetService::purgeExpiredRecords(qint64 nowMs)
{
    mdnsRecords.removeIf(
        [nowMs](const QHash<QString, MdnsRecord>::iterator it) { return it->expiresAt <= nowMs; });
}

// Returns whether a peer was stored. The purge comes before the loop, so an expired record neither
// makes nor refreshes a peer.
bool IntranetService::applyCache(const QSet<QString> &touched, qint64 nowMs)
{
    if (touched.isEmpty())
        return false;
    purgeExpiredRecords(nowMs);
    const QString dotType = mdns::dotServiceType();
    bool stored = false;
    for (auto it = mdnsRecords.cbegin(); it != mdnsRecords.cend(); ++it) {
        const MdnsRecord &entry = it.value();
        if (!it.key().endsWith(dotType) || entry.port == 0)
            continue;
        // An address record for a host also refreshes each instance whose SRV target is that host.
        if (!touched.contains(it.key()) && !(entry.target.size() && touched.contains(entry.target)))
            continue;
        QString accid = mdns::txtValue(entry.txt, "accid=");
        const QString nick = mdns::txtValue(entry.txt, "nick=");
        const QString avatar = mdns::txtValue(entry.txt, "avatar=");
        // The host is the address of the SRV target, else the instance's own, else the sender of
        // its SRV or TXT record.
        QString host = dottedIPv4(mdnsRecords.value(entry.target).ipv4);
        if (host.isEmpty())
            host = dottedIPv4(entry.ipv4);
        if (host.isEmpty())
            host = entry.source;
        // Without an accid in the text, the first label of the name stands in: "ab12.rest" gives
        // "ab12".
        if (accid.isEmpty())
            accid = it.key().section(QLatin1Char('.'), 0, 0);
        // Our own announcement must not make us a peer with a link to ourselves.
        if (accid == selfAccid)
            continue;

        const auto old = peers.constFind(accid);
        const bool known = old != peers.cend();
        // A nick, avatar or host the records lack keeps its known value, and linked is carried
        // over, since discovery says nothing about the state of a link.
        IntranetPeer peer;
        peer.accid = accid;
        peer.nick = !nick.isEmpty() ? nick : known ? old->nick : accid;
        peer.avatarUrl = !avatar.isEmpty() ? avatar : known ? old->avatarUrl : QString();
        peer.host = !host.isEmpty() ? host : known ? old->host : QString();
        peer.port = entry.port;
        peer.linked = known && old->linked;
        peer.lastSeen = nowMs;
        // Worked out before the insert below, which overwrites the entry old points to.
        const bool moved = known && (old->host != peer.host || old->port != peer.port);
        peers.insert(accid, peer);
        stored = true;
        if (!known) {
            qDebug().noquote() << "[intranet] NEW peer discovered acc=" + accid
                               << "nick=" + peer.nick << "host=" + peer.host
                               << "port=" + QString::number(peer.port);
            connectToPeer(peer);
        } else if (moved) {
            connectToPeer(peer);
        }
    }
    return stored;
}

void IntranetService::sortByAccid(QList<IntranetPeer> &list)
{
    std::sort(list.begin(), list.end(),
              [](const IntranetPeer &a, const IntranetPeer &b) { return a.accid < b.accid; });
}

// The list is refreshed before settleDomain, which reads it through currentDomain. The signal goes
// last, so its receivers find the new domain in place.
void IntranetService::rebuildPeerList()
{
    peerList = peers.values();
    sortByAccid(peerList);
    settleDomain();
    emit peersChanged(peerList);
}

QString IntranetService::currentDomain() const
{
    // The bound team names the room whoever is online; the smallest account seen only stands in
    // for it, and changes as clients come and go.
    if (!boundTeamId.isEmpty())
        return QStringLiteral("TEAM-") + boundTeamId;
    QStringList ids;
    for (const IntranetPeer &peer : peerList)
        ids.append(peer.accid);
    // Accounts compare as text, not as numbers: "9" and "10" give "LAN-10". An empty account would
    // sort before the others, so it is taken out.
    ids.append(selfAccid);
    ids.removeAll(QString());
    return ids.isEmpty() ? QString()
                         : QStringLiteral("LAN-") + *std::min_element(ids.begin(), ids.end());
}

void IntranetService::settleDomain()
{
    const QString previous = domain;
    domain = currentDomain();
    if (domain == previous)
        return;
    // A LAN room that learns its team stays the same room: what it holds moves under the team.
    if (previous.startsWith(QLatin1String("LAN-")) && domain.startsWith(QLatin1String("TEAM-")))
        adoptMessages(previous, domain);
    // Has to follow the move: loadHistory keeps messages of the new domain or of none, so those
    // still under the LAN name would drop out of the recent list.
    if (!domain.isEmpty())
        loadHistory(domain);
}
