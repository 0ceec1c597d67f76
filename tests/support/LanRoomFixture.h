#pragma once

#include "MdnsBus.h"
#include "lanroom/IntranetService.h"
#include "support/HangLimit.h"
#include "support/PortHold.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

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

// The IM services of the program's own client, which the program's room rides on.
IntranetIm programIm();

// Runs this thread's events until `done` holds, looking again after each turn of the loop rather
// than sleeping between looks as QTest::qWaitFor and the TRY macros do: a link's bytes come in
// many reads, and a test that waits for each of a hundred links would sleep through seconds.
// True once `done` holds.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = kTryLimitMs);

// The seams of lanService, for a test that changes one before building the service.
IntranetSeams lanSeams(MdnsBus &bus, ManualClock &clock, const QString &accid,
                       const QString &nick = QString(), const QString &address = QString());

// A service on the bus signed in as accid, announcing address (empty: none) and listening for
// links there, with no timers: the test drives the ticks. It rides on the program's IM services.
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

// A "msg" wire message from an account, with a text and the room's domain.
IntranetWireMsg wireMsg(const QString &from, const QString &guid,
                        const QString &text = QStringLiteral("hi"),
                        const QString &domain = QStringLiteral("LAN-a"));
IntranetWireMsg controlMsg(const QString &type, const QString &from);
// A "msg" from b whose JSON text is exactly payloadBytes long.
IntranetWireMsg paddedMsg(const QString &guid, int payloadBytes);
// A whole frame, length in front.
QByteArray frame(const IntranetWireMsg &msg);
QByteArray frame(const QByteArray &payload);
// A length field alone.
QByteArray lengthField(quint32 length);

// One end of a peer link that the test writes and reads by hand.
class RawLink : public QObject
{
public:
    explicit RawLink(QTcpSocket *socket = new QTcpSocket, QObject *parent = nullptr);
    ~RawLink() override;

    // Connects from the given loopback address to the service's link server.
    bool connectTo(const IntranetService &service, const QString &fromAddress = QString());
    // Writes and waits until the bytes have left.
    void send(const QByteArray &bytes);
    void sendMsg(const IntranetWireMsg &msg) { send(frame(msg)); }
    // Frames received so far, parsed; waits up to timeoutMs for at least count of them.
    QList<IntranetWireMsg> received(int count = 0, int timeoutMs = kTryLimitMs);
    // True once the other end has closed the link (within the wait).
    bool waitClosed(int timeoutMs = kTryLimitMs);
    bool isConnected() const;
    QTcpSocket *socket() const { return m_socket; }

private:
    void take();

    QTcpSocket *m_socket;
    QByteArray m_buffer;
    QList<IntranetWireMsg> m_frames;
};

// A client outside the process as a service sees it: announced on the bus with a link server of
// its own, which takes the service's outgoing link.
class RawPeer
{
public:
    // Its server listens on `address` (empty: 127.0.0.1), which its answer then names.
    explicit RawPeer(const QString &accid, const QString &address = QString());

    QString accid() const { return m_accid; }
    quint16 port() const { return m_server.serverPort(); }
    // Its answer on the bus, from 127.0.0.1, naming the given port (default: its server's).
    void announce(MdnsBus &bus, quint16 port = 0) const;
    // The link the service opened to it, once accepted.
    RawLink *incoming(int timeoutMs = kTryLimitMs);
    int connectionsSeen() const { return m_connections; }

private:
    QString m_accid;
    QString m_address;
    QTcpServer m_server;
    std::unique_ptr<RawLink> m_incoming;
    int m_connections = 0;
};

// A service "me" on a bus of its own with a peer p that holds both links: me's link to p's
// server and p's link to me, bound to p by a ping.
struct LinkedPeer
{
    MdnsBus bus;
    ManualClock clock;
    std::unique_ptr<IntranetService> me;
    RawPeer p{QStringLiteral("p")};
    RawLink *toP = nullptr; // p's end of me's link
    RawLink fromP;

    LinkedPeer();
    // Starts me and waits for both links; false when they did not come up.
    bool open();
};

QStringList guidsOf(const QList<IntranetMessage> &messages);
// Bytes waiting in the service's link buffers, all links together.
qint64 bufferedBytes(const IntranetService &service);
// Bytes waiting in the service's buffer of the link whose other end is `link`; -1 when the
// service holds no such link.
qint64 bufferedBytesOf(const IntranetService &service, const RawLink &link);

// Waits until the service lists the peer with the given linked flag.
bool waitLinked(const IntranetService &service, const QString &accid, bool linked,
                int timeoutMs = kTryLimitMs);

} // namespace testsupport
