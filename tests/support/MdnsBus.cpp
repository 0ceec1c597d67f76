/*
 * Carries datagrams between endpoints in memory in place of a multicast socket. A service gets
 * endpoints from factory(), binds and joins them, and what it sends is queued by post() and handed
 * out by deliverQueued(), from a zero timer, settle() or inject(). Endpoints and the bus hold each
 * other by QPointer, so either may go first.
 */
#include "MdnsBus.h"

#include <QTimer>

class MdnsBus::Endpoint : public MdnsTransport
{
public:
    Endpoint(MdnsBus *bus, QObject *parent)
        : MdnsTransport(parent)
        , m_bus(bus)
    {}
    ~Endpoint() override { close(); }

    bool bind() override { return m_bus && m_bus->attach(this); }
    bool joinGroup(bool) override
    {
        // Joining works only after a successful bind, and close() undoes both.
        joined = m_bound;
        return joined;
    }
    void send(const QByteArray &datagram) override
    {
        if (m_bus && m_bound)
            m_bus->post(this, datagram);
    }
    void close() override
    {
        // Only a bound endpoint is detached, so closing twice, or closing and then destroying,
        // does nothing the second time.
        if (m_bus && m_bound)
            m_bus->detach(this);
        m_bound = false;
        joined = false;
    }
    void deliver(const QByteArray &datagram, const QString &sender)
    {
        emit datagramReceived(datagram, sender);
    }

    bool joined = false;
    bool m_bound = false;

private:
    QPointer<MdnsBus> m_bus;
};

MdnsBus::MdnsBus(QObject *parent)
    : QObject(parent)
{}

std::function<MdnsTransport *(QObject *)> MdnsBus::factory()
{
    return [this](QObject *parent) { return new Endpoint(this, parent); };
}

bool MdnsBus::attach(Endpoint *endpoint)
{
    if (m_portTaken)
        return false;
    endpoint->m_bound = true;
    m_bound.append(endpoint);
    const QObject *owner = endpoint->parent();
    // The peak is kept per parent object and never falls: binding two, closing both and binding
    // one leaves it at 2.
    m_mostBound[owner] = qMax(m_mostBound.value(owner), boundCount(owner));
    return true;
}

void MdnsBus::detach(Endpoint *endpoint)
{
    m_bound.removeAll(endpoint);
}

int MdnsBus::boundCount(const QObject *owner) const
{
    int count = 0;
    for (const QPointer<Endpoint> &endpoint : m_bound)
        count += endpoint && endpoint->parent() == owner ? 1 : 0;
    return count;
}

void MdnsBus::post(Endpoint *from, const QByteArray &datagram)
{
    m_sent.append({from->parent(), datagram});
    m_queue.append({from, datagram, QStringLiteral("127.0.0.1")});
    // One timer serves all that is sent in a turn. The flag is dropped before delivery, so an
    // answer sent by a receiver schedules a turn of its own.
    if (!m_scheduled) {
        m_scheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_scheduled = false;
            deliverQueued();
        });
    }
}

void MdnsBus::inject(const QByteArray &datagram, const QString &senderAddress)
{
    // With no sending endpoint nobody is skipped. Delivery happens inside this call and takes
    // along whatever was queued earlier.
    m_queue.append({nullptr, datagram, senderAddress});
    deliverQueued();
}

void MdnsBus::deliverQueued()
{
    // The queue is taken over first, so what receivers send meanwhile waits for the next round.
    // The endpoints are copied too, because a receiver may close or open some while the loop runs.
    const QList<Pending> round = m_queue;
    m_queue.clear();
    for (const Pending &pending : round) {
        const QList<QPointer<Endpoint>> bound = m_bound;
        for (const QPointer<Endpoint> &endpoint : bound) {
            if (endpoint && endpoint->joined && endpoint != pending.from)
                endpoint->deliver(pending.datagram, pending.senderAddress);
        }
    }
}

int MdnsBus::settle(int maxRounds)
{
    int delivered = 0;
    for (int round = 0; round < maxRounds && !m_queue.isEmpty(); ++round) {
        // Counts datagrams, not receivers: one question that draws two answers gives 1 + 2 = 3.
        delivered += m_queue.size();
        deliverQueued();
    }
    return delivered;
}
