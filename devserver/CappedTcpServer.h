#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QTcpServer>

class QTcpSocket;
class QTemporaryFile;

// The head of one HTTP request, read before its body.
struct RequestHead
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray bearer;            // the Authorization bearer token, empty when none
    qint64 contentLength = -1;    // -1: none announced
    bool malformedLength = false; // not one plain decimal number
    bool chunked = false;
    bool upgrade = false;
};

// What the back end decides about a request before its body is read.
class RequestGate
{
public:
    virtual ~RequestGate() = default;
    // Whether the bearer token is one the back end takes (a session's or a service key).
    virtual bool acceptsBearer(const QByteArray &token) = 0;
    // 0 for a route that takes its body in memory. For one that takes it as a file: 200 to
    // take it into a temporary file in *folder, any other status to refuse it unread.
    virtual int fileBody(const RequestHead &head, QString *folder) = 0;
    // The file route's body is whole in `body`: the answer goes out on the socket.
    virtual void answerFileBody(const RequestHead &head, QTemporaryFile &body,
                                QTcpSocket *socket) = 0;
};

// The back end's listening socket. It reads each request's head on a connection before the HTTP
// server parses it, and refuses, before a byte of the body is read: a length that is not a plain
// number (400), a body past the cap (413), a body of more than kMaxOpenBodyBytes without a
// token the gate takes (401), a token with kMaxUnfinishedPerBearer bodies unfinished already
// (429), and a body that would bring what all connections hold in memory past
// kMaxBodiesInMemory (503). A request not whole within the body deadline closes its connection
// (408). A route that takes its body as a file reads it into a temporary file as it arrives;
// its connection closes after the answer. A WebSocket upgrade ends the metering of its
// connection.
class CappedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    // The largest upload, with room for a multipart envelope around it.
    static constexpr qint64 kMaxBodyBytes = 20 * 1024 * 1024 + 64 * 1024;
    // Request line and headers.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;
    static constexpr qint64 kMaxOpenBodyBytes = 64 * 1024;
    static constexpr qint64 kMaxBodiesInMemory = 64 * 1024 * 1024;
    static constexpr int kMaxUnfinishedPerBearer = 3;
    static constexpr int kBodyDeadlineMs = 30000;

    // `httpServer` reads the connections (and owns this); `gate` outlives this.
    CappedTcpServer(RequestGate *gate, QObject *httpServer);

    // Tests: a shorter deadline for the requests begun from now on.
    void setBodyDeadline(int ms) { m_bodyDeadlineMs = ms; }
    int bodyDeadline() const { return m_bodyDeadlineMs; }
    // Body bytes announced by requests not whole yet, which the HTTP server keeps in memory.
    qint64 bodyBytesInMemory() const { return m_inMemory; }
    // Bytes taken into files by uploads not whole yet.
    qint64 bodyBytesInFiles() const { return m_inFiles; }
    // Requests begun and not whole, with a body going to a file or to memory.
    int unfinishedBodies() const;

    // The HTTP server has read a whole request from the socket: a chunked one is done.
    static void requestRead(QTcpSocket *socket);

    RequestGate *gate() const { return m_gate; }
    // Reserves what a body costs; false (and nothing reserved) when past a bound.
    bool reserve(const QByteArray &bearer, qint64 inMemory, int *status);
    void release(const QByteArray &bearer, qint64 inMemory);
    void countFileBytes(qint64 bytes) { m_inFiles += bytes; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    RequestGate *m_gate;
    int m_bodyDeadlineMs = kBodyDeadlineMs;
    qint64 m_inMemory = 0;
    qint64 m_inFiles = 0;
    QHash<QByteArray, int> m_unfinished; // by bearer; "" for requests without one
};
