/*
 * Connects the multicast DNS group to the rest of the program through one UDP socket. Call bind
 * before joinGroup, as a socket can join only once bound; incoming datagrams then arrive through
 * datagramReceived.
 */
#include "lanroom/MdnsTransport.h"

#include "lanroom/MdnsCodec.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

UdpMdnsTransport::UdpMdnsTransport(QObject *parent)
    : MdnsTransport(parent)
    , m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpMdnsTransport::readPending);
}

bool UdpMdnsTransport::bind()
{
    // Sharing lets the room, the monitor and other mDNS programs on the machine hold the port
    // together.
    return m_socket->bind(QHostAddress::AnyIPv4, mdns::kPort,
                          QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
}

bool UdpMdnsTransport::joinGroup(bool allInterfaces)
{
    const QHostAddress group(mdns::groupAddress());
    bool joined = m_socket->joinMulticastGroup(group);
    if (!allInterfaces)
        return joined;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (iface.flags().testFlag(QNetworkInterface::CanMulticast))
            joined = m_socket->joinMulticastGroup(group, iface) || joined;
    }
    return joined;
}

void UdpMdnsTransport::send(const QByteArray &datagram)
{
    m_socket->writeDatagram(datagram, QHostAddress(mdns::groupAddress()), mdns::kPort);
}

void UdpMdnsTransport::close()
{
    m_socket->close();
}

void UdpMdnsTransport::readPending()
{
    // Takes everything waiting, since one readyRead may stand for several datagrams.
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            continue;
        bool isIPv4 = false;
        const quint32 ipv4 = datagram.senderAddress().toIPv4Address(&isIPv4);
        emit datagramReceived(datagram.data(), isIPv4 ? QHostAddress(ipv4).toString() : QString());
    }
}
