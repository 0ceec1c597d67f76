#pragma once

#include "lanroom/MdnsTransport.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

// The multicast group in one process: every joined endpoint gets what the others send, from
// 127.0.0.1, one event-loop turn later, as a network would deliver it.
class MdnsBus : public QObject
{
    Q_OBJECT

public:
    struct Sent
    {
        const QObject *owner; // the service that sent it
        QByteArray datagram;
    };

    explicit MdnsBus(QObject *parent = nullptr);

    // What a service's seams take to open its endpoints on this bus.
    std::function<MdnsTransport *(QObject *parent)> factory();

    // Delivers what is queued, and what that makes the services send, until the bus is quiet
    // or maxRounds rounds have passed. Returns the number of datagrams delivered.
    int settle(int maxRounds = 50);
    // A datagram from outside (another address) to every joined endpoint.
    void inject(const QByteArray &datagram, const QString &senderAddress);

    QList<Sent> sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }
    // Endpoints of one owner bound at the same time, at most, since the bus was made.
    int mostBoundAtOnce(const QObject *owner) const { return m_mostBound.value(owner); }
    int boundCount(const QObject *owner) const;
    // Refuses every bind from now on, as when another program holds the port.
    void setPortTaken(bool taken) { m_portTaken = taken; }

private:
    class Endpoint;
    struct Pending
    {
        QPointer<Endpoint> from;
        QByteArray datagram;
        QString senderAddress;
    };

    bool attach(Endpoint *endpoint);
    void detach(Endpoint *endpoint);
    void post(Endpoint *from, const QByteArray &datagram);
    void deliverQueued();

    QList<QPointer<Endpoint>> m_bound;
    QList<Pending> m_queue;
    QList<Sent> m_sent;
    QHash<const QObject *, int> m_mostBound;
    bool m_portTaken = false;
    bool m_scheduled = false;
};
