#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QUdpSocket;

// One endpoint on the multicast DNS group: the room and the monitor each open their own. The
// real one is a UDP socket on port 5353; tests put an in-process bus in its place.
class MdnsTransport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Binds the shared port; false when another program holds it without sharing.
    virtual bool bind() = 0;
    // Joins the group on the default interface and, with allInterfaces, on every interface that
    // can multicast. True when any join succeeded.
    virtual bool joinGroup(bool allInterfaces) = 0;
    // One datagram to the group.
    virtual void send(const QByteArray &datagram) = 0;
    virtual void close() = 0;

signals:
    // senderAddress: dotted IPv4 text, empty for other senders.
    void datagramReceived(const QByteArray &datagram, const QString &senderAddress);
};

class UdpMdnsTransport : public MdnsTransport
{
    Q_OBJECT

public:
    explicit UdpMdnsTransport(QObject *parent = nullptr);

    bool bind() override;
    bool joinGroup(bool allInterfaces) override;
    void send(const QByteArray &datagram) override;
    void close() override;

private:
    void readPending();

    QUdpSocket *m_socket = nullptr;
};
