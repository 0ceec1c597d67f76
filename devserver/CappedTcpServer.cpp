#include "devserver/CappedTcpServer.h"

#include "devserver/RequestMeter.h"

#include <QTcpSocket>

#include <algorithm>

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

bool CappedTcpServer::mayUpgrade(const QHostAddress &address) const
{
    const QList<RequestMeter *> meters = m_byAddress.value(address);
    const auto upgraded =
        std::count_if(meters.cbegin(), meters.cend(),
                      [](const RequestMeter *meter) { return meter->isUpgraded(); });
    return upgraded < m_limits.upgradedPerAddress;
}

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
    addPendingConnection(socket);
}
