// Monitor mode: while the room is closed, counts the clients nearby that the user has not met.
#include "lanroom/IntranetService.h"

#include "lanroom/MdnsCodec.h"
#include "lanroom/MdnsTransport.h"

#include <QTimer>

// Does nothing for a blank account id, while the room runs, or when monitoring is already on. If
// no transport opens, the flag is taken back, so a later call can try again.
void IntranetService::startMonitor()
{
    const UserInfo user = userInfo();
    if (user.accid.trimmed().isEmpty() || running || monitoring)
        return;
    monitoring = true;
    // Set before any datagram can arrive, since readMonitorDatagrams compares against it to leave
    // out this account's own records.
    selfAccid = user.accid;
    monitorSocket = openTransport();
    if (!monitorSocket) {
        monitoring = false;
        return;
    }
    monitorSocket->joinGroup(false);
    connect(monitorSocket, &MdnsTransport::datagramReceived, this,
            &IntranetService::readMonitorDatagrams);
    monitorTickCount = 0;
    // With an interval of 0 or less no timer is made, and only the query below goes out from here.
    if (m_seams.tickIntervalMs > 0) {
        monitorTimer = new QTimer(this);
        connect(monitorTimer, &QTimer::timeout, this, &IntranetService::onMonitorTick);
        monitorTimer->start(m_seams.tickIntervalMs);
    }
    sendMonitorQuery(mdns::serviceType(), mdns::kTypePtr);
}

void IntranetService::stopMonitor()
{
    if (monitoring)
        teardownMonitor();
}

void IntranetService::sendMonitorQuery(const QString &name, quint16 type)
{
    if (monitorSocket)
        monitorSocket->send(mdns::buildQuery(name, type));
}

// One tick drives both the repeated queries and the expiry of clients that have gone quiet.
void IntranetService::onMonitorTick()
{
    if (!monitoring || !monitorSocket)
        return;
    ++monitorTickCount;
    const qint64 nowMs = now();
    // The counter starts at 0 and is raised first, so this holds on ticks 1, 5, 9 and so on. The
    // instance queries below go out on ticks 10, 20, 30.
    if (monitorTickCount % 4 == 1)
        sendMonitorQuery(mdns::serviceType(), mdns::kTypePtr);
    if (monitorTickCount % 10 == 0) {
        QStringList names = monitorInstances.keys();
        names.sort();
        for (const QString &name : names) {
            sendMonitorQuery(name, mdns::kTypeTxt);
            sendMonitorQuery(name, mdns::kTypeSrv);
        }
    }
    bool expired = false;
    for (auto it = monitorLastSeen.begin(); it != monitorLastSeen.end();) {
        // An age of exactly kPeerTimeoutMs still counts as present.
        if (nowMs - it.value() <= kPeerTimeoutMs) {
            ++it;
            continue;
        }
        monitorSeenAccids.remove(it.key());
        // The acknowledgement goes with the client, so one that returns after the timeout is
        // counted as new again.
        acknowledgedAccids.remove(it.key());
        it = monitorLastSeen.erase(it);
        expired = true;
    }
    if (expired)
        updateMonitorCount();
}

void IntranetService::readMonitorDatagrams(const QByteArray &datagram)
{
    mdns::Datagram packet;
    if (!monitorSocket || !mdns::readDatagram(datagram, packet) || !packet.header.isResponse())
        return;
    const QString dotType = mdns::dotServiceType();
    for (const mdns::Record &record : packet.records) {
        const QString owner = record.owner.toLower();
        if (!owner.endsWith(dotType))
            continue;
        if (record.type == mdns::kTypePtr) {
            QString instance;
            if (mdns::readPtr(datagram, record, instance) && !instance.trimmed().isEmpty() &&
                monitorInstances.size() < kMaxKnownInstances)
                monitorInstances.insert(instance.toLower(), {});
        } else if (record.type == mdns::kTypeTxt) {
            QString accid = mdns::txtValue(mdns::readTxt(datagram, record), "accid=");
            // Without an accid in the TXT data, the first label of the owner name stands in, less
            // its hyphens: an owner starting "ab-12." gives "ab12".
            if (accid.isEmpty())
                accid = owner.section(QLatin1Char('.'), 0, 0).remove(QLatin1Char('-'));
            if (accid.isEmpty() || accid == selfAccid)
                continue;
            // At the cap, ids already held are still refreshed; a new one gets in only after
            // another has expired.
            if (monitorLastSeen.contains(accid) || monitorLastSeen.size() < kMaxMonitorIds) {
                monitorSeenAccids.insert(accid);
                monitorLastSeen.insert(accid, now());
            }
            updateMonitorCount();
        }
    }
}

// Acknowledged ids are taken out of the seen set itself, not just out of the sum: seen a, b, c
// with b acknowledged leaves 2. A later TXT record puts b back, and the next call removes it
// again. The signal goes out only when the number changes.
void IntranetService::updateMonitorCount()
{
    int count = 0;
    if (!monitorSeenAccids.isEmpty() || !acknowledgedAccids.isEmpty()) {
        monitorSeenAccids.subtract(acknowledgedAccids);
        count = monitorSeenAccids.size();
    }
    if (count == lastMonitorCount)
        return;
    lastMonitorCount = count;
    emit monitorPeerCountChanged(count);
}

void IntranetService::teardownMonitor()
{
    monitoring = false;
    if (monitorTimer) {
        monitorTimer->stop();
        monitorTimer->deleteLater(); // teardown may run inside the timer's own tick
        monitorTimer = nullptr;
    }
    closeTransport(monitorSocket);
    monitorInstances.clear();
    monitorLastSeen.clear();
    monitorSeenAccids.clear();
    // Must follow the clearing above: the count is then 0, and listeners hear of it if it was not
    // 0 before.
    updateMonitorCount();
}
