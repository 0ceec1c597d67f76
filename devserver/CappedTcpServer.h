#pragma once

#include "devserver/BodyBudget.h"
#include "devserver/RequestHead.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QTcpServer>

class QTcpSocket;
class QTemporaryFile;
class RequestMeter;

// What the back end decides about a request before its body is read.
class RequestGate
{
public:
    virtual ~RequestGate() = default;
    // The account a bearer token belongs to (a session's or a service key's), empty when the
    // back end does not take the token. Every token of one account gives the same name.
    virtual QByteArray accountOf(const QByteArray &token) = 0;
    // The one path a WebSocket upgrade may ask for.
    virtual QByteArray upgradePath() const = 0;
    // 0 for a route that takes its body in memory. For one that takes it as a file: 200 to
    // take it into a temporary file in *folder, any other status to refuse it unread.
    virtual int fileBody(const RequestHead &head, QString *folder) = 0;
    // The file route's body is whole in `body`: the answer goes out on the socket.
    virtual void answerFileBody(const RequestHead &head, QTemporaryFile &body,
                                QTcpSocket *socket) = 0;
    // The accounts signed in on upgraded connections, by connection.
    virtual QHash<const QTcpSocket *, QString> signedInAccounts() = 0;
};

// The back end's listening socket. It reads each request's head on a connection before the HTTP
// server parses it and refuses (400) a head the server could read another way: a length that is
// not one plain number, a Transfer-Encoding other than one lone "chunked", both, a line end
// other than CR LF, a folded line, an upgrade but a body-less GET of the upgrade path. Before a
// byte of the body is read it refuses: a body past the cap (413), a body of more than
// kMaxOpenBodyBytes without a token the gate takes (401), an account with all its bodies
// unfinished already (429). Bodies, counted or chunked, are charged to the BodyBudget as their
// bytes come (503 when refused). A connection has a deadline for each head and each body (408)
// and an idle limit between requests. One source address has a bounded number of connections, of
// which only a part may be upgraded, and all addresses together a bound of their own (a local
// client may take any 127.x.y.z). A newcomer past a bound takes the place of the connection that
// has proved least (RequestMeter::standing), from its own address or, past the total, from the
// address holding the most. A route that takes its body as a file reads it into a temporary file
// as it arrives; its connection closes after the answer.
class CappedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    // Request line and headers.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;
    static constexpr qint64 kMaxOpenBodyBytes = 64 * 1024;

    struct Limits
    {
        // The largest body: the largest upload, with room for a multipart envelope around it.
        qint64 maxBodyBytes = 20 * 1024 * 1024 + 64 * 1024;
        // From a connection's opening, or a later request's first byte, to its whole head.
        int headMs = 5000;
        // From a head to the end of its body.
        int bodyMs = 30000;
        // Between requests, with nothing read or written.
        int keepAliveMs = 60000;
        // Far below the descriptors the stand-in may hold, so other addresses always get in.
        int perAddress = 256;
        // Upgraded connections, which make way only for another upgrade: the rest of an address's
        // places stay for sign-ins and uploads.
        int upgradedPerAddress = 128;
        // All addresses together, below a desktop's 1024 descriptors with room for the store and
        // the uploads' files.
        int total = 768;
        // Upgraded connections of all addresses: the rest of the total stays for sign-ins and
        // uploads, however many accounts hold sockets.
        int upgradedTotal = 512;
        BodyBudget::Caps bodies;
    };

    // `httpServer` reads the connections (and owns this); `gate` outlives this.
    CappedTcpServer(RequestGate *gate, QObject *httpServer);

    // Tests shorten the deadlines and lower the caps; new values hold for what begins after.
    void setLimits(const Limits &limits);
    const Limits &limits() const { return m_limits; }
    // Body bytes that came for requests not whole yet, which the HTTP server keeps in memory.
    qint64 bodyBytesInMemory() const { return m_budget.inMemory(); }
    qint64 mostBodyBytesInMemory() const { return m_budget.mostInMemory(); }
    // Bytes taken into files by uploads not whole yet.
    qint64 bodyBytesInFiles() const { return m_inFiles; }
    // Requests begun and not whole, with a body going to a file or to memory.
    int unfinishedBodies() const { return m_budget.unfinished(); }
    // Connections open from `address`, upgraded ones too; from all addresses; the most open at
    // once since the start.
    int connectionsFrom(const QHostAddress &address) const;
    int connections() const { return m_connections; }
    int mostConnections() const { return m_mostConnections; }
    int upgradedConnections() const;
    // Makes room for one more upgraded connection from `address`, closing another upgraded one
    // past a bound; false when there is none to close.
    bool makeRoomToUpgrade(const QHostAddress &address);

    RequestGate *gate() const { return m_gate; }
    BodyBudget &budget() { return m_budget; }
    void countFileBytes(qint64 bytes) { m_inFiles += bytes; }
    // A count that grows with every byte any connection moves.
    quint64 tick() { return ++m_ticks; }
    // The connection of `meter` is gone or going.
    void forget(RequestMeter *meter);

protected:
    void incomingConnection(qintptr handle) override;

private:
    // Closes the connection of `address` that proved least; false when none may make way.
    bool makeWayFrom(const QHostAddress &address);
    // Past the total: one of the address holding the most that has one to give.
    bool makeWayAnywhere();
    // Closes the idlest upgraded connection of the account holding the most among `meters`.
    bool closeUpgradedAmong(const QList<RequestMeter *> &meters);
    QList<RequestMeter *> upgradedOf(const QList<RequestMeter *> &meters) const;

    RequestGate *m_gate;
    Limits m_limits;
    BodyBudget m_budget;
    qint64 m_inFiles = 0;
    quint64 m_ticks = 0;
    int m_connections = 0;
    int m_mostConnections = 0;
    QHash<QHostAddress, QList<RequestMeter *>> m_byAddress;
};
