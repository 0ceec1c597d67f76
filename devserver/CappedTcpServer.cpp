#include "devserver/CappedTcpServer.h"

#include <QTcpSocket>

namespace {

// Of the head at the front of `bytes`: its announced body length (-1 when none), and whether it
// asks for a WebSocket.
struct Head
{
    qint64 contentLength = -1;
    bool upgrade = false;
};

Head readHead(const QByteArray &bytes)
{
    Head head;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = bytes.left(end < 0 ? bytes.size() : end).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            head.contentLength = value.toLongLong();
        else if (name == "upgrade" && value.toLower() == "websocket")
            head.upgrade = true;
    }
    return head;
}

// Counts what the client sends of one request. It sees each byte before the HTTP server, which
// reads everything that arrived at every turn.
class RequestMeter : public QObject
{
public:
    explicit RequestMeter(QTcpSocket *socket)
        : QObject(socket)
        , m_socket(socket)
    {
        setObjectName(QStringLiteral("RequestMeter"));
        connect(socket, &QTcpSocket::readyRead, this, &RequestMeter::onReadyRead);
    }

    void restart() { m_received = 0; }

private:
    void onReadyRead()
    {
        const qint64 fresh = m_socket->bytesAvailable();
        if (m_received == 0) {
            const Head head = readHead(m_socket->peek(CappedTcpServer::kMaxHeadBytes));
            if (head.upgrade) {
                m_socket->disconnect(this);
                deleteLater();
                return;
            }
            if (head.contentLength > CappedTcpServer::kMaxBodyBytes) {
                refuse();
                return;
            }
        }
        m_received += fresh;
        if (m_received > CappedTcpServer::kMaxBodyBytes + CappedTcpServer::kMaxHeadBytes)
            refuse();
    }

    void refuse()
    {
        m_socket->disconnect(this);
        m_socket->write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n"
                        "Connection: close\r\n\r\n");
        m_socket->flush();
        // What is buffered goes with the connection, before the HTTP server reads it.
        m_socket->abort();
    }

    QTcpSocket *m_socket;
    qint64 m_received = 0;
};

} // namespace

CappedTcpServer::CappedTcpServer(QObject *parent)
    : QTcpServer(parent)
{}

void CappedTcpServer::requestRead(QTcpSocket *socket)
{
    // Only the meter has this name among a socket's children.
    if (auto *meter = socket->findChild<QObject *>(QStringLiteral("RequestMeter"),
                                                   Qt::FindDirectChildrenOnly))
        static_cast<RequestMeter *>(meter)->restart();
}

void CappedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // Connected before the HTTP server takes the socket, so the meter runs first.
    new RequestMeter(socket);
    addPendingConnection(socket);
}
