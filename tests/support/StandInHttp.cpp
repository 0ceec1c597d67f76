/*
 * Sends HTTP requests to a local server in two ways. RawHttp writes bytes to a socket exactly as
 * given, with heads built by httpHead() and uploadHead(), so a request can be partial or
 * malformed; signInToBackend() and uploadFile() send whole requests through Qt's network stack.
 * The waits turn the event loop, so a server living in the same thread can answer meanwhile.
 */
#include "support/StandInHttp.h"

#include "support/HangLimit.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTest>

#include <memory>

namespace testsupport {

RawHttp::RawHttp(quint16 port, const QString &fromAddress)
{
    if (!fromAddress.isEmpty())
        socket.bind(QHostAddress(fromAddress));
    // Returns before the connection is made; send() waits for it.
    socket.connectToHost(QHostAddress::LocalHost, port);
}

bool RawHttp::send(const QByteArray &bytes)
{
    if (!QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; },
                         kTryLimitMs))
        return false;
    socket.write(bytes);
    // flush() is also false when nothing is left to write, so an empty buffer counts as sent. True
    // means the bytes were handed to the system, not that the server read them.
    return socket.flush() || socket.bytesToWrite() == 0;
}

int RawHttp::status(int timeoutMs)
{
    (void)QTest::qWaitFor(
        [this] {
            if (socket.isOpen())
                m_answer += socket.readAll();
            // The blank line ends the response head, so the body may still be on its way. A closed
            // connection ends the wait too.
            return m_answer.contains("\r\n\r\n") ||
                   socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
    // "HTTP/1.1 " is nine characters, so "HTTP/1.1 413 ..." gives 413; no answer, or one that
    // starts otherwise, gives 0.
    return m_answer.startsWith("HTTP/1.1 ") ? m_answer.mid(9, 3).toInt() : 0;
}

QByteArray RawHttp::received()
{
    if (socket.isOpen())
        m_answer += socket.readAll();
    return m_answer;
}

QByteArray httpHead(const QByteArray &method, const QByteArray &path, const QByteArray &token,
                    const QByteArray &extra)
{
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        bytes += "Authorization: Bearer " + token + "\r\n";
    // Each line in `extra` must bring its own CRLF, as the last one here is the blank line that
    // closes the head.
    return bytes + extra + "\r\n";
}

QByteArray uploadHead(const QByteArray &token, qint64 length)
{
    // Only announces `length`: the caller sends the body, or as much of it as the test wants.
    return httpHead("POST", "/im/files?name=f.bin", token,
                    "Content-Length: " + QByteArray::number(length) + "\r\n");
}

QByteArray signInToBackend(const QString &baseUrl, const QString &user)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(baseUrl + "/login")};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QJsonObject body{{"username", user}, {"password", "pw"}};
    // Declared after the manager, so the reply is deleted first; the manager would otherwise
    // delete it as its child.
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kTryLimitMs))
        return {};
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    // An answer that is not JSON, or lacks a level, falls through as empty objects to an empty
    // token.
    return answer.value("data").toObject().value("token").toString().toUtf8();
}

Posted uploadFile(const QString &url, const QByteArray &token, const QByteArray &bytes)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url + "?name=f.bin")};
    request.setRawHeader("Authorization", "Bearer " + token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    std::unique_ptr<QNetworkReply> reply(network.post(request, bytes));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, kTryLimitMs))
        return {};
    // The status is 0 when no HTTP response came, and the object is empty when the body is not a
    // JSON object.
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QJsonDocument::fromJson(reply->readAll()).object()};
}

} // namespace testsupport
