#pragma once

#include "MdnsBus.h"
#include "lanroom/IntranetService.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>

#include <memory>

namespace testsupport {

// A clock the services of one test share and the test moves by hand.
struct ManualClock
{
    qint64 nowMs = 1700000000000;
    std::function<qint64()> function()
    {
        return [this] { return nowMs; };
    }
};

// A service on the bus signed in as accid, announcing address (empty: none) and listening for
// links there, with no timers: the test drives the ticks.
std::unique_ptr<IntranetService> lanService(MdnsBus &bus, ManualClock &clock, const QString &accid,
                                            const QString &nick = QString(),
                                            const QString &address = QString());

// What another client answers about itself to a question for its instance's SRV record.
QByteArray peerAnswer(const QString &accid, quint16 port, const QList<QByteArray> &txt,
                      const QString &ipv4 = QString());
// The same datagram with every record's TTL replaced.
QByteArray withTtl(QByteArray datagram, quint32 ttl);

// The (name, type) of every query the owner sent on the bus, in order.
QList<QPair<QString, int>> queriesSent(const MdnsBus &bus, const QObject *owner);

} // namespace testsupport
