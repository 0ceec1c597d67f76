#pragma once

#include "support/HangLimit.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QString>
#include <QTcpSocket>

namespace testsupport {

// One HTTP connection to the stand-in that writes what it is given and reads only when asked.
class RawHttp
{
public:
    // From `fromAddress`, when given (any 127.x.y.z).
    explicit RawHttp(quint16 port, const QString &fromAddress = QString());
    bool send(const QByteArray &bytes);
    // The answer's status once its head came; 0 when the connection closed without one.
    int status(int timeoutMs = kTryLimitMs);
    bool isClosed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    // Every byte of answers that came so far.
    QByteArray received();

    QTcpSocket socket;

private:
    QByteArray m_answer;
};

QByteArray httpHead(const QByteArray &method, const QByteArray &path, const QByteArray &token,
                    const QByteArray &extra);
// The head of an upload of `length` bytes to the IM service's files.
QByteArray uploadHead(const QByteArray &token, qint64 length);

// Signs `user` in on the back end, as the client's login page does: the new token, empty when
// no answer or a refusal came.
QByteArray signInToBackend(const QString &baseUrl, const QString &user);

struct Posted
{
    int status = 0;
    QJsonObject json;
};
// Uploads `bytes` to the files url as an account's client does.
Posted uploadFile(const QString &url, const QByteArray &token, const QByteArray &bytes);

} // namespace testsupport
