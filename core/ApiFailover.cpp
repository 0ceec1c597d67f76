/*
 * Sends a back-end request and, when the network fails, tries again at the next base address. Each
 * request is one heap object that waits for its reply, then either switches address and sends
 * again or passes the reply to the handler and deletes itself. The switch is made on the client
 * that owns it, so later requests through that client are affected too.
 */
#include "core/ApiFailover.h"

#include "core/BackendClient.h"
#include "core/LogCategories.h"
#include "core/ReplyGuard.h"

#include <QUrl>

namespace {

// Counts repeats, not sends: with 3, a request goes out at most four times before its failed reply
// reaches the handler.
constexpr int kMaxResends = 3;

} // namespace

bool isNetworkFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::UnknownServerError:
        return true;
    // An error such as ContentNotFoundError, Qt's code for HTTP 404, lands here: the server did
    // answer.
    default:
        return false;
    }
}

bool isUnderBase(const QUrl &reached, const QString &base)
{
    // "/base/../other" is not under "/base".
    const QUrl url = reached.adjusted(QUrl::NormalizePathSegments);
    const QUrl root = QUrl(base, QUrl::TolerantMode).adjusted(QUrl::NormalizePathSegments);
    if (!url.isValid() || !root.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() != root.scheme() || url.host() != root.host())
        return false;
    // A missing port counts as the scheme's default, so an https URL without one matches a base
    // that names 443.
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port(defaultPort) != root.port(defaultPort))
        return false;
    QString rootPath = root.path();
    if (rootPath.endsWith(QLatin1Char('/')))
        rootPath.chop(1);
    const QString path = url.path();
    // The base "/api" takes "/api" and "/api/user" but not "/apix", whose character at index 4 is
    // no slash. Equality is tested first, so at() is reached only with a longer path and stays in
    // range.
    return path == rootPath ||
           (path.startsWith(rootPath) && path.at(rootPath.size()) == QLatin1Char('/'));
}

ApiFailover::ApiFailover(BackendClient *owner, QNetworkAccessManager::Operation operation,
                         RequestFactory requestFactory, QByteArray body, ReplyHandler replyHandler)
    : QObject(owner)
    , owner(owner)
    , operation(operation)
    , requestFactory(std::move(requestFactory))
    , body(std::move(body))
    , replyHandler(std::move(replyHandler))
{}

void ApiFailover::send()
{
    Q_ASSERT(requestFactory);
    // Built anew for each attempt, so a factory that reads the client's base address picks up the
    // one just switched to.
    QNetworkRequest request = requestFactory();
    request.setAttribute(kFailoverAttribute, true);
    QNetworkAccessManager *manager = owner->networkManager();
    QNetworkReply *reply = nullptr;
    switch (operation) {
    case QNetworkAccessManager::PostOperation:
        reply = manager->post(request, body);
        break;
    case QNetworkAccessManager::DeleteOperation:
        reply = manager->deleteResource(request);
        break;
    default:
        reply = manager->get(request);
        break;
    }
    // With this object as context, the handler is not called once the owner has gone and taken
    // this object with it.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
}

// A POST that may have reached the server is not sent again: a message or a registration must not
// arrive twice. Only a refused connection or an unknown host proves it never left.
bool ApiFailover::mayResend(QNetworkReply::NetworkError error) const
{
    if (operation != QNetworkAccessManager::PostOperation)
        return true;
    return error == QNetworkReply::ConnectionRefusedError ||
           error == QNetworkReply::HostNotFoundError;
}

void ApiFailover::onFinished(QNetworkReply *reply)
{
    if (replyguard::isNetworkFailure(reply) && retryCount < kMaxResends) {
        if (mayResend(reply->error())) {
            ++retryCount;
            qCDebug(lcBackend).noquote()
                << "[NimService] 请求网络失败，域名轮巡重试第" << retryCount << "次";
            reply->deleteLater();
            // Must come before send(), which calls the factory at once.
            owner->switchToNextBaseUrl();
            send();
            return;
        }
        // Not resent, but the next request still moves on to the next base address.
        owner->switchToNextBaseUrl();
    }
    // Success, a final failure and a POST that may not be repeated all end here. The reply is not
    // released, unlike a resent one; that is left to the handler.
    replyHandler(reply);
    deleteLater();
}

void requestWithFailover(BackendClient *owner, QNetworkAccessManager::Operation operation,
                         RequestFactory requestFactory, const QByteArray &body,
                         ReplyHandler replyHandler)
{
    auto *failover =
        new ApiFailover(owner, operation, std::move(requestFactory), body, std::move(replyHandler));
    failover->send();
}

void getWithFailover(BackendClient *owner, RequestFactory requestFactory, ReplyHandler replyHandler)
{
    requestWithFailover(owner, QNetworkAccessManager::GetOperation, std::move(requestFactory),
                        QByteArray(), std::move(replyHandler));
}
