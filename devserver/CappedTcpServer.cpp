#include "devserver/CappedTcpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

constexpr qint64 kFileChunkBytes = 64 * 1024;
constexpr int kMaxLengthDigits = 18; // stays inside qint64

bool isPlainDecimal(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > kMaxLengthDigits)
        return false;
    return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `bytes` is a whole head, up to and with its blank line.
RequestHead readHead(const QByteArray &bytes)
{
    RequestHead head;
    const QList<QByteArray> lines = bytes.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    head.method = requestLine.value(0);
    head.target = requestLine.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        head.headers.append({name, value});
        const QByteArray lower = name.toLower();
        if (lower == "content-length") {
            // Two different lengths are as bad as one that is no number.
            const qint64 length = value.toLongLong();
            if (!isPlainDecimal(value) || (head.contentLength >= 0 && head.contentLength != length))
                head.malformedLength = true;
            head.contentLength = length;
        } else if (lower == "transfer-encoding") {
            head.chunked = value.toLower().contains("chunked");
        } else if (lower == "upgrade" && value.toLower() == "websocket") {
            head.upgrade = true;
        } else if (lower == "authorization" && value.startsWith("Bearer ")) {
            head.bearer = value.mid(7).trimmed();
        }
    }
    // A body both chunked and counted can be read two ways.
    if (head.chunked && head.contentLength >= 0)
        head.malformedLength = true;
    return head;
}

QByteArray refusal(int status)
{
    QByteArray reason;
    switch (status) {
    case 400:
        reason = "Bad Request";
        break;
    case 401:
        reason = "Unauthorized";
        break;
    case 408:
        reason = "Request Timeout";
        break;
    case 411:
        reason = "Length Required";
        break;
    case 413:
        reason = "Payload Too Large";
        break;
    case 429:
        reason = "Too Many Requests";
        break;
    case 431:
        reason = "Request Header Fields Too Large";
        break;
    case 507:
        reason = "Insufficient Storage";
        break;
    default:
        reason = "Service Unavailable";
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// Follows one connection's requests, each byte before the HTTP server reads it: the head is
// copied aside as it comes, the body only counted (or taken into a file for a file route).
class RequestMeter : public QObject
{
public:
    RequestMeter(QTcpSocket *socket, CappedTcpServer *server)
        : QObject(socket)
        , m_socket(socket)
        , m_server(server)
    {
        setObjectName(QStringLiteral("RequestMeter"));
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            if (m_discardLeft > 0)
                m_socket->abort();
            else
                refuse(408);
        });
        connect(socket, &QTcpSocket::readyRead, this, &RequestMeter::onReadyRead);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            finishBody();
            // The HTTP server leaves a socket with a request begun alive for ever.
            if (m_socket->isTransactionStarted())
                m_socket->commitTransaction();
        });
    }
    ~RequestMeter() override { finishBody(); }

    // A chunked body ends when the HTTP server has read it.
    void requestRead()
    {
        if (m_inBody && m_bodyLeft < 0)
            finishBody();
    }

private:
    void onReadyRead()
    {
        if (m_discardLeft > 0) {
            discard();
            return;
        }
        if (m_file) {
            takeIntoFile();
            return;
        }
        const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
        qsizetype at = 0;
        while (at < fresh.size()) {
            if (m_inBody) {
                at += countBody(fresh.size() - at);
                if (!m_socket->isOpen())
                    return;
                continue;
            }
            if (m_head.isEmpty() && m_server)
                m_deadline.start(m_server->bodyDeadline());
            const qsizetype before = m_head.size();
            m_head += fresh.mid(at);
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end < 0) {
                if (m_head.size() > CappedTcpServer::kMaxHeadBytes)
                    refuse(431);
                return;
            }
            m_head.truncate(end + 4);
            at += m_head.size() - before;
            const RequestHead head = readHead(std::exchange(m_head, {}));
            if (head.upgrade) {
                m_deadline.stop();
                m_socket->disconnect(this);
                deleteLater();
                return;
            }
            if (!admit(head, at))
                return;
        }
    }

    // True when the body (if any) may come; the head ends at `headEnd` of the fresh bytes.
    bool admit(const RequestHead &head, qsizetype headEnd)
    {
        if (!m_server)
            return false;
        if (head.malformedLength) {
            refuse(400);
            return false;
        }
        if (head.contentLength > CappedTcpServer::kMaxBodyBytes) {
            refuse(413);
            return false;
        }
        RequestGate *gate = m_server->gate();
        QString folder;
        const int fileStatus = gate ? gate->fileBody(head, &folder) : 0;
        if (fileStatus != 0 && fileStatus != 200) {
            refuseBody(head, fileStatus, headEnd);
            return false;
        }
        const bool chunked = head.chunked;
        if (!chunked && head.contentLength <= 0 && fileStatus == 0) {
            m_deadline.stop();
            return true;
        }
        const bool large = chunked || head.contentLength > CappedTcpServer::kMaxOpenBodyBytes;
        if ((large || fileStatus == 200) &&
            (head.bearer.isEmpty() || !gate || !gate->acceptsBearer(head.bearer))) {
            refuseBody(head, 401, headEnd);
            return false;
        }
        const qint64 inMemory =
            fileStatus == 200 ? 0 : (chunked ? CappedTcpServer::kMaxBodyBytes : head.contentLength);
        int status = 0;
        if (!m_server->reserve(head.bearer, inMemory, &status)) {
            refuseBody(head, status, headEnd);
            return false;
        }
        m_inBody = true;
        m_bearer = head.bearer;
        m_reserved = inMemory;
        m_bodyLeft = chunked ? -1 : head.contentLength;
        if (fileStatus == 200)
            return takeOver(head, folder, headEnd);
        if (m_bodyLeft == 0)
            finishBody();
        return true;
    }

    // A client still sending its body would lose an answer to the reset of a connection closed
    // under it: the body is read and dropped, within the deadline, and then the connection
    // closes. A body of unknown length is not waited for.
    void refuseBody(const RequestHead &head, int status, qsizetype headEnd)
    {
        if (head.chunked || head.contentLength <= 0) {
            refuse(status);
            return;
        }
        takeFromHttpServer(headEnd);
        m_socket->write(refusal(status));
        m_discardLeft = head.contentLength;
        discard();
    }

    void discard()
    {
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        while (m_discardLeft > 0 && m_socket->bytesAvailable() > 0)
            m_discardLeft -= m_socket->skip(std::min(m_discardLeft, m_socket->bytesAvailable()));
        if (m_discardLeft > 0)
            return;
        m_deadline.stop();
        m_socket->disconnect(this);
        m_socket->disconnectFromHost();
    }

    // From here on this meter reads the connection, and the HTTP server nothing more of it.
    void takeFromHttpServer(qsizetype headEnd)
    {
        QObject::disconnect(m_socket, &QIODevice::readyRead, m_server->parent(), nullptr);
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->read(headEnd); // the head's last bytes, which only this meter looked at
    }

    // How many of `available` fresh bytes belong to the body under way.
    qsizetype countBody(qsizetype available)
    {
        if (m_bodyLeft < 0) {
            m_chunkedBytes += available;
            if (m_chunkedBytes > CappedTcpServer::kMaxBodyBytes + CappedTcpServer::kMaxHeadBytes)
                refuse(413);
            return available;
        }
        const qsizetype taken = qsizetype(std::min<qint64>(m_bodyLeft, available));
        m_bodyLeft -= taken;
        if (m_bodyLeft == 0)
            finishBody();
        return taken;
    }

    // The body goes to a file: the HTTP server reads nothing more of this connection.
    bool takeOver(const RequestHead &head, const QString &folder, qsizetype headEnd)
    {
        takeFromHttpServer(headEnd);
        m_file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/upload-XXXXXX"));
        if (!m_file->open()) {
            refuse(507);
            return false;
        }
        m_fileHead = head;
        takeIntoFile();
        return false;
    }

    void takeIntoFile()
    {
        // Should the HTTP server still read this socket, the transaction it begins would keep
        // every byte in memory.
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        while (m_bodyLeft > 0 && m_socket->bytesAvailable() > 0) {
            const QByteArray chunk = m_socket->read(std::min(m_bodyLeft, kFileChunkBytes));
            if (m_file->write(chunk) != chunk.size()) {
                refuse(507);
                return;
            }
            m_bodyLeft -= chunk.size();
            m_inFile += chunk.size();
            if (m_server)
                m_server->countFileBytes(chunk.size());
        }
        if (m_bodyLeft > 0)
            return;
        finishBody();
        m_socket->disconnect(this);
        // Whatever follows the body is not read: the connection closes after the answer.
        if (m_server && m_server->gate() && m_file->flush())
            m_server->gate()->answerFileBody(m_fileHead, *m_file, m_socket);
        m_file.reset();
        m_socket->disconnectFromHost();
    }

    void finishBody()
    {
        m_deadline.stop();
        if (!m_inBody)
            return;
        m_inBody = false;
        m_chunkedBytes = 0;
        if (m_server) {
            m_server->release(m_bearer, m_reserved);
            m_server->countFileBytes(-m_inFile);
        }
        m_inFile = 0;
        m_reserved = 0;
    }

    void refuse(int status)
    {
        finishBody();
        m_file.reset();
        m_socket->disconnect(this);
        if (m_server)
            QObject::disconnect(m_socket, &QIODevice::readyRead, m_server->parent(), nullptr);
        m_socket->write(refusal(status));
        m_socket->flush();
        // What is buffered goes with the connection, before the HTTP server reads it.
        m_socket->abort();
    }

    QTcpSocket *m_socket;
    QPointer<CappedTcpServer> m_server;
    QTimer m_deadline;
    QByteArray m_head;
    bool m_inBody = false;
    qint64 m_bodyLeft = 0; // -1: chunked
    qint64 m_chunkedBytes = 0;
    qint64 m_discardLeft = 0; // of a refused body
    QByteArray m_bearer;
    qint64 m_reserved = 0;
    std::unique_ptr<QTemporaryFile> m_file; // unnamed until kept: nothing is left after a crash
    qint64 m_inFile = 0;
    RequestHead m_fileHead;
};

} // namespace

CappedTcpServer::CappedTcpServer(RequestGate *gate, QObject *httpServer)
    : QTcpServer(httpServer)
    , m_gate(gate)
{}

int CappedTcpServer::unfinishedBodies() const
{
    int total = 0;
    for (const int count : m_unfinished)
        total += count;
    return total;
}

bool CappedTcpServer::reserve(const QByteArray &bearer, qint64 inMemory, int *status)
{
    if (!bearer.isEmpty() && m_unfinished.value(bearer) >= kMaxUnfinishedPerBearer) {
        *status = 429;
        return false;
    }
    if (m_inMemory + inMemory > kMaxBodiesInMemory) {
        *status = 503;
        return false;
    }
    m_inMemory += inMemory;
    ++m_unfinished[bearer];
    return true;
}

void CappedTcpServer::release(const QByteArray &bearer, qint64 inMemory)
{
    m_inMemory -= inMemory;
    auto it = m_unfinished.find(bearer);
    if (it != m_unfinished.end() && --*it <= 0)
        m_unfinished.erase(it);
}

void CappedTcpServer::requestRead(QTcpSocket *socket)
{
    // Only the meter has this name among a socket's children.
    if (auto *meter = socket->findChild<QObject *>(QStringLiteral("RequestMeter"),
                                                   Qt::FindDirectChildrenOnly))
        static_cast<RequestMeter *>(meter)->requestRead();
}

void CappedTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    // Connected before the HTTP server takes the socket, so the meter runs first.
    new RequestMeter(socket, this);
    addPendingConnection(socket);
}
