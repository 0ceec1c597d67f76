#include "devserver/CappedTcpServer.h"

#include "devserver/RequestMeter.h"

#include <QTcpSocket>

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

void CappedTcpServer::forget(RequestMeter *meter)
{
    for (auto it = m_byAddress.begin(); it != m_byAddress.end(); ++it) {
        if (it->removeOne(meter)) {
            if (it->isEmpty())
                m_byAddress.erase(it);
            return;
        }
    }
}

bool CappedTcpServer::makeWayFrom(const QHostAddress &address)
{
    RequestMeter *quietest = nullptr;
    for (RequestMeter *meter : m_byAddress.value(address)) {
        if (meter->mayMakeWay() && (!quietest || meter->lastActivity() < quietest->lastActivity()))
            quietest = meter;
    }
    if (!quietest)
        return false;
    quietest->makeWay();
    forget(quietest);
    return true;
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
    // Connected before the HTTP server takes the socket, so the meter runs first.
    m_byAddress[address].append(new RequestMeter(socket, this));
    addPendingConnection(socket);
}
