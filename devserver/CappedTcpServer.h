#pragma once

#include <QTcpServer>

class QTcpSocket;

// The back end's listening socket. It meters each request on a connection before the HTTP
// server reads it: a request announcing a body past the cap, or sending more than the cap and a
// head's worth, is answered 413 and its connection closed, so no body past the cap is ever held.
// A WebSocket upgrade ends the metering of its connection.
class CappedTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    // The largest upload, with room for a multipart envelope around it.
    static constexpr qint64 kMaxBodyBytes = 20 * 1024 * 1024 + 64 * 1024;
    // Request line and headers.
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;

    explicit CappedTcpServer(QObject *parent = nullptr);

    // The HTTP server has read a whole request from the socket: the next one is metered anew.
    static void requestRead(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr handle) override;
};
