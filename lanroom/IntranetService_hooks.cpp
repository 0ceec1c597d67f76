// Where the peer links, the room history, the outbox and the room binding join the service core.
// Each is filled in by the work that builds it; until then the core runs without them.
#include "lanroom/IntranetService.h"

#include "core/NimService.h"

#include <QDebug>
#include <QTcpServer>
#include <QTcpSocket>

void IntranetService::hookImService()
{
    // The team history and send results are connected with the IM relay.
}

void IntranetService::onTcpConnection()
{
    // Accepted links are read once the link frames exist; until then they are refused.
    while (tcpServer && tcpServer->hasPendingConnections()) {
        QTcpSocket *socket = tcpServer->nextPendingConnection();
        socket->abort();
        socket->deleteLater();
    }
}

void IntranetService::connectToPeer(const IntranetPeer &peer) {}

void IntranetService::pingLinks(qint64 now) {}

void IntranetService::closeLinks()
{
    for (QTcpSocket *socket : std::as_const(outgoingLinks))
        socket->deleteLater();
    outgoingLinks.clear();
    for (auto it = readBuffers.cbegin(); it != readBuffers.cend(); ++it)
        it.key()->deleteLater();
    readBuffers.clear();
    linkAccids.clear();
}

void IntranetService::loadOutbox() {}

void IntranetService::flushOutbox() {}

void IntranetService::loadHistory(const QString &roomDomain) {}

void IntranetService::bindIntranetGroup()
{
    if (selfAccid.isEmpty() || !NimService::instance()->sdkLoggedIn || ensureRequested)
        return;
    // The "room/ensure" request comes with the room binding; ensureRequested guards it then.
    qDebug().noquote() << "[intranet] ensure begin selfAccid=" + selfAccid
                       << "bearerAccid=" + userInfo().accid;
}

void IntranetService::myRooms() {}

void IntranetService::resetBinding()
{
    boundTeamId.clear();
    networkKey.clear();
    ensureRequested = false;
}
