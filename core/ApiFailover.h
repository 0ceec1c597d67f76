#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>

#include <functional>

class BackendClient;

using RequestFactory = std::function<QNetworkRequest()>;
using ReplyHandler = std::function<void(QNetworkReply *)>;

// Set on every request that ApiFailover sends, so the manager's reply hook leaves base switching
// to it.
constexpr auto kFailoverAttribute =
    static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 1);
// Set on the sign-in's own requests: the sign-in judges an ended session in their replies, so
// the reply hook does not report it to a window that is not there yet.
constexpr auto kSignInAttribute =
    static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 2);

// Errors that mean the back end never answered; every other error is an answer.
bool isNetworkFailure(QNetworkReply::NetworkError error);

// The URL lies under the base address: the same scheme, host and port, and a path that is the
// base path or goes on below it. Another service on the back end's host is not the back end.
bool isUnderBase(const QUrl &url, const QString &base);

// Sends one back-end request and resends it on the next base address after a network failure.
// The handler receives exactly one reply and owns it.
class ApiFailover : public QObject
{
public:
    ApiFailover(BackendClient *owner, QNetworkAccessManager::Operation operation,
                RequestFactory requestFactory, QByteArray body, ReplyHandler replyHandler);

    void send();

private:
    void onFinished(QNetworkReply *reply);
    bool mayResend(QNetworkReply::NetworkError error) const;

    BackendClient *owner;
    QNetworkAccessManager::Operation operation;
    RequestFactory requestFactory;
    QByteArray body;
    ReplyHandler replyHandler;
    int retryCount = 0;
};

void requestWithFailover(BackendClient *owner, QNetworkAccessManager::Operation operation,
                         RequestFactory requestFactory, const QByteArray &body,
                         ReplyHandler replyHandler);
void getWithFailover(BackendClient *owner, RequestFactory requestFactory,
                     ReplyHandler replyHandler);
