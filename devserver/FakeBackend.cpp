#include "devserver/FakeBackend.h"

#include "devserver/AnswerQueue.h"
#include "devserver/CappedTcpServer.h"

#include <BuildConfig.h>

#include <QDateTime>
#include <QFileInfo>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 507:
        return "Insufficient Storage";
    default:
        return "Status";
    }
}

// Feeds a long body to the socket a chunk at a time, as the socket drains.
constexpr qint64 kStreamChunkBytes = 64 * 1024;

// A negative length stands for an unknown one: no Content-Length is written, and the client must
// take the close of the connection as the end of the body. Zero is a real length and is announced.
QByteArray statusAndHeaders(int status, qint64 contentLength, const QByteArray &contentType)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                      "\r\nContent-Type: " + contentType + "\r\n";
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    else
        head += "Connection: close\r\n";
    return head + "\r\n";
}

void streamBody(QTcpSocket *socket, const FakeReply &reply)
{
    socket->write(statusAndHeaders(reply.status, reply.announceLength ? reply.streamedBytes : -1,
                                   reply.contentType));
    socket->write(reply.body);
    // Shared, because the connected copy of pump and the one called below must count down
    // together. For 200000 bytes with a 12-byte body, 199988 are left: three chunks of 65536 and a
    // last one of 3380.
    auto left = std::make_shared<qint64>(reply.streamedBytes - reply.body.size());
    const bool closeAtEnd = !reply.announceLength;
    auto pump = [socket, left, closeAtEnd] {
        // bytesWritten comes again as the backlog drains, so returning here only postpones the
        // next chunk. After a chunk at most 128 KiB wait: up to 64 KiB already there and the chunk
        // itself.
        if (socket->bytesToWrite() > kStreamChunkBytes)
            return;
        if (*left <= 0) {
            // disconnectFromHost() still sends what is waiting before it closes, so the last chunk
            // is not cut off.
            if (closeAtEnd)
                socket->disconnectFromHost();
            return;
        }
        const qint64 chunk = std::min(*left, kStreamChunkBytes);
        *left -= chunk;
        socket->write(QByteArray(chunk, ' '));
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
    pump();
}

// Writes the body one byte per tick; the socket's end ends the drip.
void dripBody(QTcpSocket *socket, const FakeReply &reply)
{
    socket->write(statusAndHeaders(reply.status, reply.body.size(), reply.contentType));
    auto *tick = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(tick, &QTimer::timeout, socket, [socket, tick, sent, body = reply.body] {
        // The tick after the last byte stops the timer: 12 bytes at 100 ms end at about 1200 ms,
        // the timer at 1300. An empty body stops it on the first tick.
        if (*sent >= body.size()) {
            tick->stop();
            return;
        }
        socket->write(body.mid((*sent)++, 1));
    });
    tick->start(reply.dripIntervalMs);
}

} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Names compare without case, as HTTP has them, and of a repeated header the first to arrive
    // counts. Missing and empty headers both give an empty value.
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

QJsonObject RecordedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

QString RecordedRequest::bearerToken() const
{
    const QByteArray value = header("Authorization");
    // "Bearer " is 7 characters, so "Bearer abc" gives "abc". Anything else gives an empty string,
    // for which accountByToken() returns null.
    return value.startsWith("Bearer ") ? QString::fromUtf8(value.mid(7)) : QString();
}

FakeReply FakeReply::json(const QJsonObject &object)
{
    FakeReply reply;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

FakeReply FakeReply::envelope(int code, const QString &msg, const QJsonValue &data)
{
    QJsonObject object{{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
    // A default QJsonValue is null, not undefined, so ok() without an argument sends "data":null.
    // Only an undefined value leaves the key out.
    if (!data.isUndefined())
        object.insert(QStringLiteral("data"), data);
    return json(object);
}

FakeReply FakeReply::ok(const QJsonValue &data)
{
    return envelope(200, QStringLiteral("操作成功"), data);
}

// The 401 stands only in the "code" of the body; the HTTP status stays 200.
FakeReply FakeReply::notSignedIn()
{
    return envelope(401, QStringLiteral("登录已过期，请重新登录"));
}

FakeReply FakeReply::httpStatus(int status, const QByteArray &body)
{
    FakeReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

FakeReply FakeReply::closeConnection()
{
    FakeReply reply;
    reply.closeWithoutAnswer = true;
    return reply;
}

FakeReply FakeReply::streamed(const QByteArray &head, qint64 totalBytes, bool announceLength)
{
    FakeReply reply;
    reply.body = head;
    reply.streamedBytes = totalBytes;
    reply.announceLength = announceLength;
    return reply;
}

FakeReply FakeReply::stalledAfterHeaders()
{
    FakeReply reply;
    // respond() announces these 12 bytes and sends none of them, which leaves the client waiting.
    reply.body = QByteArrayLiteral("{\"code\":200}");
    reply.stallAfterHeaders = true;
    return reply;
}

FakeReply FakeReply::dripped(const QByteArray &body, int intervalMs)
{
    FakeReply reply;
    reply.body = body;
    reply.dripIntervalMs = intervalMs;
    return reply;
}

FakeReply FakeReply::delayed(int ms) const
{
    FakeReply reply = *this;
    reply.delayMs = ms;
    return reply;
}

QString FakeBackend::apiPrefix()
{
    return QStringLiteral("/app-prod/app-api");
}

FakeBackend::FakeBackend(QObject *parent)
    : FakeBackend(LogLimits(), parent)
{}

FakeBackend::FakeBackend(const LogLimits &logLimits, QObject *parent)
    : QAbstractHttpServer(parent)
    , clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , holidayFeedOwner(buildconfig::holidayFeedOwner())
    , m_logLimits(logLimits)
{
    installAccountRoutes();
    installRegisterRoutes();
    installProfileRoutes();
    installContactRoutes();
    installDeviceRoutes();
    installRealNameRoutes();
    installMessageRoutes();
    installIntranetRoutes();
    installWeatherRoutes();
    installRankingRoutes();
    installPictureRoutes();
    installWalletRoutes();
    installMemoRoutes();
    installCommentRoutes();
    installAiRoutes();
    installCompletionRoutes();
    installAiPartnerRoutes();
}

bool FakeBackend::listenLocal(quint16 port)
{
    // The first `this` is the gate asked about requests, the second the parent among whose
    // children capped() looks for the server. It is deleted when listen() fails, or capped() would
    // find a server that does not listen.
    auto *server = new CappedTcpServer(this, this);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        delete server;
        return false;
    }
    bind(server);
    return true;
}

quint16 FakeBackend::port() const
{
    const QList<QTcpServer *> list = servers();
    return list.isEmpty() ? 0 : list.first()->serverPort();
}

QString FakeBackend::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + apiPrefix();
}

QString FakeBackend::routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

void FakeBackend::route(const QByteArray &method, const QString &path, Handler handler)
{
    routes.insert(routeKey(method, path), std::move(handler));
}

void FakeBackend::routeFileBody(const QByteArray &method, const QString &path, FileRoute route)
{
    fileRoutes.insert(routeKey(method, path), std::move(route));
}

CappedTcpServer *FakeBackend::capped() const
{
    return findChild<CappedTcpServer *>(QString(), Qt::FindDirectChildrenOnly);
}

qint64 FakeBackend::bodyBytesInMemory() const
{
    const CappedTcpServer *server = capped();
    return server ? server->bodyBytesInMemory() : 0;
}

qint64 FakeBackend::bodyBytesInFiles() const
{
    const CappedTcpServer *server = capped();
    return server ? server->bodyBytesInFiles() : 0;
}

int FakeBackend::unfinishedBodies() const
{
    const CappedTcpServer *server = capped();
    return server ? server->unfinishedBodies() : 0;
}

QByteArray FakeBackend::imPath()
{
    return QByteArrayLiteral("/im");
}

QByteArray FakeBackend::accountOf(const QByteArray &token)
{
    const QString text = QString::fromUtf8(token);
    if (const FakeAccount *account = accountByToken(text))
        return "account:" + QByteArray::number(account->userId);
    // An unset key is empty, and without the isEmpty() tests an empty token would match it.
    if ((!aiBotKey.isEmpty() && text == aiBotKey) ||
        (!aiCompletionKey.isEmpty() && text == aiCompletionKey))
        return "key:" + token;
    return {};
}

QHash<const QTcpSocket *, QString> FakeBackend::signedInAccounts()
{
    return signedInOnConnections ? signedInOnConnections() : QHash<const QTcpSocket *, QString>();
}

RecordedRequest FakeBackend::recordHead(const QByteArray &method, const QByteArray &target,
                                        const QList<QPair<QByteArray, QByteArray>> &headers)
{
    const QUrl url(QString::fromUtf8(target));
    RecordedRequest recorded;
    recorded.method = method;
    recorded.path = url.path();
    // The prefix must come off just as in handleRequest(), or one path would get two different
    // route keys. "/app-prod/app-api/user?x=1" becomes "/user" with the query x=1; a path outside
    // the prefix, such as "/files/a.png", stays whole.
    if (recorded.path.startsWith(apiPrefix()))
        recorded.path = recorded.path.mid(apiPrefix().size());
    recorded.query = QUrlQuery(url.query());
    recorded.headers = headers;
    return recorded;
}

int FakeBackend::fileBody(const RequestHead &head, QString *folder)
{
    const RecordedRequest request = recordHead(head.method, head.target, head.headers);
    const auto route = fileRoutes.constFind(routeKey(request.method, request.path));
    if (route == fileRoutes.constEnd())
        return 0;
    *folder = route->folder;
    // Only the status of this reply is used; its body goes nowhere. The folder is filled in even
    // when the status refuses the request.
    return route->admit(request).status;
}

void FakeBackend::answerFileBody(const RequestHead &head, QTemporaryFile &body, QTcpSocket *socket)
{
    RecordedRequest request = recordHead(head.method, head.target, head.headers);
    const auto route = fileRoutes.constFind(routeKey(request.method, request.path));
    // The record has an empty body here, so an upload taken as a file uses none of the log's byte
    // limit.
    logRequest(request);
    FakeReply reply =
        route == fileRoutes.constEnd() ? FakeReply::httpStatus(404) : route->answer(request, body);
    emit requestReceived(QString::fromLatin1(request.method), request.path);
    respond(socket, reply);
}

void FakeBackend::routePrefix(const QByteArray &method, const QString &prefix, Handler handler)
{
    const QString key = routeKey(method, prefix);
    for (auto &entry : prefixRoutes) {
        // A prefix set again keeps its place in the list, which matters because answer() takes the
        // first prefix that matches.
        if (entry.first == key) {
            entry.second = std::move(handler);
            return;
        }
    }
    prefixRoutes.append({key, std::move(handler)});
}

void FakeBackend::injectFault(const QByteArray &method, const QString &path, const FakeReply &reply,
                              int times)
{
    // A route has one fault at a time: a new one replaces the old together with what was left of
    // its count.
    faults.insert(routeKey(method, path), Fault{reply, times});
}

void FakeBackend::clearFaults()
{
    faults.clear();
}

QList<RecordedRequest> FakeBackend::requestsTo(const QByteArray &method, const QString &path) const
{
    QList<RecordedRequest> result;
    for (const RecordedRequest &request : log) {
        if (request.method == method && request.path == path)
            result.append(request);
    }
    return result;
}

FakeAccount &FakeBackend::addAccount(const FakeAccount &account)
{
    accounts.push_back(account);
    return accounts.back();
}

FakeAccount *FakeBackend::accountByUsername(const QString &username)
{
    for (FakeAccount &account : accounts) {
        if (account.username == username)
            return &account;
    }
    return nullptr;
}

FakeAccount *FakeBackend::accountByToken(const QString &token)
{
    // An account without a session has an empty token, which an empty argument would otherwise
    // match.
    if (token.isEmpty())
        return nullptr;
    for (FakeAccount &account : accounts) {
        if (account.token == token || account.otherTokens.contains(token))
            return &account;
    }
    return nullptr;
}

void FakeBackend::restoreSession(FakeAccount &account, const QString &token)
{
    if (token.isEmpty() || account.token == token || account.otherTokens.contains(token))
        return;
    // The former newest token stays valid among the others: with "a" current, restoring "b" makes
    // "b" current and keeps "a" in otherTokens. A token the account already has returned above, so
    // none is listed twice.
    if (!account.token.isEmpty())
        account.otherTokens.append(account.token);
    account.token = token;
}

FakeAccount *FakeBackend::authorised(const RecordedRequest &request)
{
    return accountByToken(request.bearerToken());
}

FakeBackend::Handler FakeBackend::signedIn(AccountHandler handler)
{
    return [this, handler](const RecordedRequest &request) {
        FakeAccount *account = authorised(request);
        if (!account)
            return FakeReply::notSignedIn();
        return handler(account, request);
    };
}

bool FakeBackend::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // A WebSocket upgrade taken here without an answer goes on to the IM service (ImServer).
    if (request.value(QByteArrayLiteral("upgrade")).compare("websocket", Qt::CaseInsensitive) == 0)
        return true;
    RecordedRequest recorded;
    recorded.method = methodName(request.method());
    recorded.path = request.url().path();
    if (recorded.path.startsWith(apiPrefix()))
        recorded.path = recorded.path.mid(apiPrefix().size());
    recorded.query = request.query();
    recorded.headers = request.headers();
    recorded.body = request.body();
    recorded.from = request.remoteAddress();
    logRequest(recorded);

    FakeReply reply = answer(recorded);
    // Coming after answer(), the rewrite also reaches injected faults and the 404 of an unknown
    // route.
    if (rewriteReply)
        rewriteReply(recorded, reply);
    emit requestReceived(QString::fromLatin1(recorded.method), recorded.path);
    respond(socket, reply);
    return true;
}

void FakeBackend::logRequest(const RecordedRequest &request)
{
    log.append(request);
    loggedBodyBytes += request.body.size();
    // The oldest go first until both limits hold. With 64 MiB allowed, bodies of 40 and 20 MiB and
    // a new one of 10 make 70; dropping the 40 leaves 30. A single body over the limit is dropped
    // as well, and the loop ends with an empty log and a count of 0.
    while (log.size() > m_logLimits.requests || loggedBodyBytes > m_logLimits.bodyBytes) {
        loggedBodyBytes -= log.first().body.size();
        log.removeFirst();
    }
}

void FakeBackend::noteUnsentAnswer(qint64 bytes)
{
    mostUnsentAnswer = std::max(mostUnsentAnswer, bytes);
}

void FakeBackend::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    respond(socket, FakeReply::httpStatus(404));
}

FakeReply FakeBackend::answer(const RecordedRequest &request)
{
    const QString key = routeKey(request.method, request.path);
    auto fault = faults.find(key);
    if (fault != faults.end()) {
        // Copied, because the erase() below destroys the Fault that holds it.
        const FakeReply reply = fault->reply;
        // With a count of 2, two requests get the fault and the third reaches the route. A
        // negative count is never lowered, so it lasts until clearFaults().
        if (fault->remaining > 0 && --fault->remaining == 0)
            faults.erase(fault);
        return reply;
    }
    const auto handler = routes.constFind(key);
    if (handler == routes.constEnd()) {
        for (const auto &prefixRoute : std::as_const(prefixRoutes)) {
            // The size test asks for something after the prefix: "GET /files/a.png" matches "GET
            // /files/", but "GET /files/" itself does not.
            if (key.startsWith(prefixRoute.first) && key.size() > prefixRoute.first.size())
                return prefixRoute.second(request);
        }
        FakeReply missing = FakeReply::envelope(404, QStringLiteral("接口不存在"));
        missing.status = 404;
        return missing;
    }
    return (*handler)(request);
}

void FakeBackend::respond(QTcpSocket *socket, const FakeReply &reply)
{
    // The kinds of reply are tried in turn and the first that fits wins, so a streamed reply never
    // gets as far as its drip interval or chunks.
    if (reply.streamedBytes > 0) {
        streamBody(socket, reply);
        return;
    }
    if (reply.dripIntervalMs > 0) {
        dripBody(socket, reply);
        return;
    }
    if (!reply.chunks.isEmpty()) {
        sendChunks(socket, reply);
        return;
    }
    const qint64 length =
        reply.bodyFile.isEmpty() ? reply.body.size() : QFileInfo(reply.bodyFile).size();
    const QByteArray head = statusAndHeaders(reply.status, length, reply.contentType);
    const QByteArray body = reply.stallAfterHeaders ? QByteArray() : reply.body;
    const QString file = reply.stallAfterHeaders ? QString() : reply.bodyFile;
    // Holds copies, not references to `reply`, since a delayed answer runs after respond() has
    // returned. The timer has the socket as its context, so nothing is delivered once the socket
    // is gone.
    auto deliver = [this, socket, head, body, file, close = reply.closeWithoutAnswer] {
        if (close) {
            socket->abort();
            return;
        }
        AnswerQueue *queue = AnswerQueue::of(socket);
        // UniqueConnection keeps a later answer through the same queue from adding a second
        // connection. Qt supports it only for member functions, so a lambda could not take the
        // slot's place.
        connect(queue, &AnswerQueue::unsentAfterWrite, this, &FakeBackend::noteUnsentAnswer,
                Qt::UniqueConnection);
        queue->push(head, body, file);
    };
    // A close is deferred too: the server still reads from the socket after the handler.
    if (reply.delayMs > 0 || reply.closeWithoutAnswer)
        QTimer::singleShot(reply.delayMs, socket, deliver);
    else
        deliver();
}
