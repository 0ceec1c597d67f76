/*
 * Accepts connections under bounds per source address and over all addresses, and decides which
 * open one gives up its place when a bound is reached. incomingConnection() makes room before it
 * gives the newcomer a RequestMeter; makeRoomToUpgrade() does the same among upgraded connections
 * alone. Both work on m_byAddress, the meters by peer address, and m_connections must equal the
 * number of meters in it, so whatever is closed to make room is also passed to forget().
 */
#include "devserver/CappedTcpServer.h"

#include "devserver/RequestMeter.h"

#include <QTcpSocket>

#include <algorithm>
#include <iterator>

CappedTcpServer::CappedTcpServer(RequestGate *gate, QObject *httpServer)
    : QTcpServer(httpServer)
    , m_gate(gate)
{
    m_budget.setCaps(m_limits.bodies);
}

void CappedTcpServer::setLimits(const Limits &limits)
{
    m_limits = limits;
    m_budget.setCaps(limits.bodies);
}

int CappedTcpServer::connectionsFrom(const QHostAddress &address) const
{
    return int(m_byAddress.value(address).size());
}

QList<RequestMeter *> CappedTcpServer::upgradedOf(const QList<RequestMeter *> &meters) const
{
    QList<RequestMeter *> upgraded;
    std::copy_if(meters.cbegin(), meters.cend(), std::back_inserter(upgraded),
                 [](const RequestMeter *meter) { return meter->isUpgraded(); });
    return upgraded;
}

int CappedTcpServer::upgradedConnections() const
{
    int upgraded = 0;
    for (const QList<RequestMeter *> &meters : m_byAddress)
        upgraded += int(upgradedOf(meters).size());
    return upgraded;
}

bool CappedTcpServer::makeRoomToUpgrade(const QHostAddress &address)
{
    // At 128 upgraded with a bound of 128, one closes and leaves 127. The list is read anew each
    // round because closeUpgradedAmong() takes the closed meter out of m_byAddress, which is what
    // ends the loop.
    while (upgradedOf(m_byAddress.value(address)).size() >= m_limits.upgradedPerAddress) {
        if (!closeUpgradedAmong(upgradedOf(m_byAddress.value(address))))
            return false;
    }
    while (upgradedConnections() >= m_limits.upgradedTotal) {
        QList<RequestMeter *> all;
        for (const QList<RequestMeter *> &meters : std::as_const(m_byAddress))
            all += upgradedOf(meters);
        if (!closeUpgradedAmong(all))
            return false;
    }
    return true;
}

// Signing in on more sockets buys an account no place: the one holding the most gives one up,
// the one that moved a byte longest ago, and an account's own newest sign-in still gets in.
bool CappedTcpServer::closeUpgradedAmong(const QList<RequestMeter *> &meters)
{
    if (meters.isEmpty())
        return false;
    // Connections not signed in, or all of them without a gate, share the empty name and so count
    // as one account.
    const QHash<const QTcpSocket *, QString> accounts =
        m_gate ? m_gate->signedInAccounts() : QHash<const QTcpSocket *, QString>();
    QHash<QString, int> held;
    for (const RequestMeter *meter : meters)
        ++held[accounts.value(meter->socket())];
    RequestMeter *idlest = nullptr;
    int most = 0;
    for (RequestMeter *meter : meters) {
        const int count = held.value(accounts.value(meter->socket()));
        // The first meter is always taken, its count being at least 1 against 0, so idlest is set
        // before the activity is compared. With accounts holding 3 and 1, only the three compete.
        if (count > most || (count == most && meter->lastActivity() < idlest->lastActivity())) {
            idlest = meter;
            most = count;
        }
    }
    idlest->makeWay();
    forget(idlest);
    return true;
}

// A meter no longer listed changes nothing, so a second call cannot lower m_connections twice. The
// return right after the erase keeps the spent iterator from being used.
void CappedTcpServer::forget(RequestMeter *meter)
{
    for (auto it = m_byAddress.begin(); it != m_byAddress.end(); ++it) {
        if (it->removeOne(meter)) {
            if (it->isEmpty())
                m_byAddress.erase(it);
            --m_connections;
            return;
        }
    }
}

bool CappedTcpServer::makeWayFrom(const QHostAddress &address)
{
    RequestMeter *least = nullptr;
    for (RequestMeter *meter : m_byAddress.value(address)) {
        if (meter->mayMakeWay() && (!least || meter->standing() < least->standing()))
            least = meter;
    }
    if (!least)
        return false;
    least->makeWay();
    forget(least);
    return true;
}

bool CappedTcpServer::makeWayAnywhere()
{
    // A copy of the keys, since makeWayFrom() can erase an address from the hash. An address with
    // no connection to give passes the turn to the next largest.
    QList<QHostAddress> addresses = m_byAddress.keys();
    std::sort(addresses.begin(), addresses.end(),
              [this](const QHostAddress &a, const QHostAddress &b) {
                  return m_byAddress.value(a).size() > m_byAddress.value(b).size();
              });
    return std::any_of(addresses.cbegin(), addresses.cend(),
                       [this](const QHostAddress &address) { return makeWayFrom(address); });
}

void CappedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    const QHostAddress address = socket->peerAddress();
    while (connectionsFrom(address) >= m_limits.perAddress) {
        if (!makeWayFrom(address)) {
            delete socket;
            return;
        }
    }
    while (m_connections >= m_limits.total) {
        if (!makeWayAnywhere()) {
            delete socket;
            return;
        }
    }
    // Connected before the HTTP server takes the socket, so the meter runs first.
    m_byAddress[address].append(new RequestMeter(socket, this));
    m_mostConnections = std::max(m_mostConnections, ++m_connections);
    // With incomingConnection() overridden, nextPendingConnection() returns only sockets queued
    // here.
    addPendingConnection(socket);
}
