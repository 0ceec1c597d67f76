#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTcpSocket>

namespace testsupport {

// A WebSocket client of the stand-in written by hand over TCP: it sends frames cut short or
// dripped, from any loopback address, and after the handshake reads nothing unless it was told
// to read the server's frames; one that reads nothing lets the system hold little for it.
class HandClient
{
public:
    // Before start(): the server's frames are read and kept (frames()).
    void readFrames() { m_readFrames = true; }
    // Connects (from `fromAddress`, when given) and asks for the upgrade without waiting.
    void start(quint16 port, const QString &fromAddress = QString());
    // Takes the answer's head once it is whole, and nothing after it; true once upgraded.
    bool upgraded();
    // The handshake's answer came and was not an upgrade, or the connection closed first.
    bool refused();
    bool open(quint16 port);
    // A client's frame header for a text frame of `length` bytes, final or not: masked, with a
    // key of zeros, so the payload stays as it is.
    static QByteArray frameHead(qint64 length, bool final = true, bool continuation = false);
    static QByteArray frame(const QByteArray &payload)
    {
        return frameHead(payload.size()) + payload;
    }
    static QByteArray json(const QJsonObject &object);
    void send(const QByteArray &bytes);
    bool isClosed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    // Bounded against a hang only.
    bool waitClosed();
    // The server's text frames so far (readFrames() only).
    QList<QJsonObject> frames();
    // The code of the server's reply to the frame with `id`, -1 until it came.
    int replyCode(const QString &id);

    QTcpSocket socket;

private:
    bool m_upgraded = false;
    bool m_readFrames = false;
    int m_status = 0;
    QByteArray m_incoming;
    QList<QJsonObject> m_frames;
};

} // namespace testsupport
