/*
 * Speaks just enough WebSocket over a plain TCP socket to put a server under awkward conditions.
 * start() sends the upgrade request once connected, upgraded() is polled until the answer's head
 * is there, and after that send() writes raw bytes that frameHead(), frame() or json() built.
 * Incoming data is parsed only when reading was asked for before start(); otherwise it is left to
 * pile up.
 */
#include "support/HandClient.h"

#include "support/RawImClient.h"

#include <QJsonDocument>

namespace testsupport {

namespace {

// The system's buffer for what a client that reads nothing leaves unread: small, so that what the
// server sends past it waits in the server, where its bounds count it.
constexpr int kUnreadBufferBytes = 4096;

} // namespace

void HandClient::start(quint16 port, const QString &fromAddress)
{
    QObject::connect(&socket, &QTcpSocket::connected, &socket, [this] {
        socket.write("GET /im HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                     "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                     "Sec-WebSocket-Version: 13\r\n\r\n");
    });
    // Bound before it connects, so that its buffer is set before the connection opens.
    socket.bind(QHostAddress(fromAddress.isEmpty() ? QStringLiteral("127.0.0.1") : fromAddress));
    if (!m_readFrames)
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, kUnreadBufferBytes);
    socket.connectToHost(QHostAddress::LocalHost, port);
}

bool HandClient::upgraded()
{
    // A status other than 0 means the answer's head was already taken, so it is parsed once and a
    // refusal stays a refusal.
    if (m_upgraded || m_status != 0 || !socket.isOpen() ||
        socket.state() != QAbstractSocket::ConnectedState)
        return m_upgraded;
    // Peeking leaves the bytes in the socket, so a head that came in part is looked at again
    // whole, and frames sent right behind it are not swallowed.
    const qsizetype end = socket.peek(socket.bytesAvailable()).indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QByteArray head = socket.read(end + 4);
    // "HTTP/1.1 " is 9 characters long, so the three after it are the status; any other start
    // gives -1, which counts as refused.
    m_status = head.startsWith("HTTP/1.1 ") ? head.mid(9, 3).toInt() : -1;
    m_upgraded = m_status == 101;
    // From now on the socket takes one byte off the system's buffer and no more.
    if (!m_readFrames)
        socket.setReadBufferSize(1);
    return m_upgraded;
}

bool HandClient::refused()
{
    return !upgraded() && (m_status != 0 || isClosed());
}

bool HandClient::open(quint16 port)
{
    start(port);
    return turnUntil([this] { return upgraded(); });
}

QByteArray HandClient::frameHead(qint64 length, bool final, bool continuation)
{
    // The first byte is 0x81 for a whole text message, 0x01 for its first fragment, 0x00 for a
    // middle one and 0x80 for the last.
    QByteArray bytes(1, char((final ? 0x80 : 0) | (continuation ? 0x0 : 0x1)));
    if (length < 126) {
        bytes.append(char(0x80 | length));
    } else if (length < 65536) {
        // 126 announces a 16-bit length, high byte first: 300 goes out as 0x01 0x2c.
        bytes.append(char(0x80 | 126));
        bytes.append(char(length >> 8));
        bytes.append(char(length & 0xff));
    } else {
        bytes.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            bytes.append(char((length >> shift) & 0xff));
    }
    return bytes + QByteArray(4, '\0');
}

QByteArray HandClient::json(const QJsonObject &object)
{
    QJsonObject framed = object;
    framed.insert("v", 1);
    return frame(QJsonDocument(framed).toJson(QJsonDocument::Compact));
}

void HandClient::send(const QByteArray &bytes)
{
    socket.write(bytes);
    socket.flush();
}

bool HandClient::waitClosed()
{
    // Reading again, the socket notices the server's close.
    socket.setReadBufferSize(0);
    return turnUntil([this] { return isClosed(); });
}

QList<QJsonObject> HandClient::frames()
{
    if (!m_readFrames || !upgraded())
        return m_frames;
    m_incoming += socket.readAll();
    for (;;) {
        if (m_incoming.size() < 2)
            break;
        // The lower seven bits are the length itself, or 126 or 127 when 2 or 8 more bytes carry
        // it. Whenever a piece is still missing, the loop stops with m_incoming untouched, and the
        // next call starts at this frame's head again.
        qint64 length = quint8(m_incoming[1]) & 0x7f;
        qsizetype at = 2;
        const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (m_incoming.size() < at + extra)
            break;
        if (extra > 0) {
            length = 0;
            for (int i = 0; i < extra; ++i)
                length = (length << 8) | quint8(m_incoming[at + i]);
            at += extra;
        }
        if (m_incoming.size() < at + length)
            break;
        m_frames.append(QJsonDocument::fromJson(m_incoming.mid(at, length)).object());
        m_incoming.remove(0, at + length);
    }
    return m_frames;
}

int HandClient::replyCode(const QString &id)
{
    // frames() reads what has arrived first, so polling this method is enough to see a new reply.
    for (const QJsonObject &frame : frames()) {
        if (frame.value("type") == "reply" && frame.value("id") == id)
            return frame.value("code").toInt();
    }
    return -1;
}

} // namespace testsupport
