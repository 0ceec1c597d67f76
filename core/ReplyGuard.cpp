#include "core/ReplyGuard.h"

#include "core/ApiFailover.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QVariant>

namespace replyguard {
namespace {

const char *const kTooLargeProperty = "nuvarinReplyTooLarge";
const char *const kPeakBufferedProperty = "nuvarinPeakBuffered";

DeadlineTimer &deadlineTimer()
{
    static DeadlineTimer timer;
    return timer;
}

void startTimer(QNetworkReply *reply, int deadlineMs, const std::function<void()> &expire)
{
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, expire);
    QObject::connect(reply, &QNetworkReply::finished, deadline, &QTimer::stop);
    deadline->start(deadlineMs);
}

void abortTooLarge(QNetworkReply *reply)
{
    if (reply->property(kTooLargeProperty).toBool())
        return;
    reply->setProperty(kTooLargeProperty, true);
    reply->abort();
}

} // namespace

void limitReadBuffer(QNetworkReply *reply, qint64 bytes)
{
    reply->setReadBufferSize(bytes);
    // Posted after the reply's own start, so the transport is there to hear it; the headers'
    // arrival is later still, for a body the reply first had to gather.
    const auto again = [reply, bytes] { reply->setReadBufferSize(bytes); };
    QMetaObject::invokeMethod(reply, again, Qt::QueuedConnection);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, again);
}

void capSize(QNetworkReply *reply, qint64 maxBytes)
{
    // The reply holds little more than the cap.
    limitReadBuffer(reply, maxBytes + kReadRoomBytes);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            abortTooLarge(reply);
    });
    // Every chunk that arrives is announced by readyRead; the handlers read only once the reply
    // has finished, so what is buffered is what came.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBytes] {
        const qint64 buffered = reply->bytesAvailable();
        if (buffered > peakBufferedBytes(reply))
            reply->setProperty(kPeakBufferedProperty, buffered);
        if (buffered > maxBytes)
            abortTooLarge(reply);
    });
    // A caller that reads as the body comes keeps the buffer low; the total still counts.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBytes](qint64 received, qint64) {
                         if (received > maxBytes)
                             abortTooLarge(reply);
                     });
}

qint64 peakBufferedBytes(const QNetworkReply *reply)
{
    return reply->property(kPeakBufferedProperty).toLongLong();
}

void capTime(QNetworkReply *reply, int deadlineMs)
{
    const auto expire = [target = QPointer<QNetworkReply>(reply)] {
        if (target && !target->isFinished())
            target->abort();
    };
    if (deadlineTimer())
        deadlineTimer()(reply, deadlineMs, expire);
    else
        startTimer(reply, deadlineMs, expire);
}

void setDeadlineTimer(DeadlineTimer timer)
{
    deadlineTimer() = std::move(timer);
}

Failure failureOf(const QNetworkReply *reply)
{
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::NoError)
        return Failure::None;
    if (reply->property(kTooLargeProperty).toBool())
        return Failure::TooLarge;
    if (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError)
        return Failure::TimedOut;
    return Failure::Other;
}

QString errorText(const QNetworkReply *reply)
{
    switch (failureOf(reply)) {
    case Failure::TooLarge:
        return QStringLiteral("响应内容过大（超过 %1 MiB）").arg(kMaxReplyBytes / (1024 * 1024));
    case Failure::TimedOut:
        return QStringLiteral("请求超时");
    default:
        return reply->errorString();
    }
}

bool isNetworkFailure(const QNetworkReply *reply)
{
    return ::isNetworkFailure(reply->error()) || failureOf(reply) == Failure::TimedOut;
}

} // namespace replyguard
