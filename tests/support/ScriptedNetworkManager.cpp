/*
 * Answers network requests from a script instead of a connection. createRequest() records the
 * request, asks take() for the matching response and either queues the reply's completion or keeps
 * the reply open for finishPending(). Queued responses are used up one by one before a standing
 * one applies, so a test sets its script before the request is made. Replies finish from the event
 * loop, unless aborted.
 */
#include "ScriptedNetworkManager.h"

#include <QJsonDocument>
#include <QTimer>

namespace testsupport {

namespace {

// A reply that serves its body from memory. complete() is the one place where it ends, whether by
// script or by abort().
class ScriptedReply : public QNetworkReply
{
public:
    ScriptedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                  QObject *parent)
        : QNetworkReply(parent)
    {
        setOperation(op);
        setRequest(request);
        setUrl(request.url());
        // A QIODevice refuses reads until it is opened, so the body could not be read without
        // this.
        open(QIODevice::ReadOnly);
    }

    // Completes asynchronously, as a real reply does.
    void finishWith(const ScriptedResponse &response)
    {
        // The delay lets the caller connect to the reply's signals first. With the reply as
        // context, the call is dropped if the reply is deleted before it runs.
        QTimer::singleShot(0, this, [this, response] { complete(response); });
    }

    void abort() override
    {
        // Aborting a finished reply changes nothing. Otherwise it ends at once with a cancel
        // error, and a completion still queued is then ignored by complete().
        if (isFinished())
            return;
        complete(ScriptedResponse::networkError(QNetworkReply::OperationCanceledError));
    }
    qint64 bytesAvailable() const override
    {
        // The base class counts what QIODevice has already buffered; leaving it out would hide
        // those bytes from the reader.
        return content.size() - offset + QNetworkReply::bytesAvailable();
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(content.size() - offset));
        // Zero means no data yet, -1 means the end, so the end is reported only once the reply has
        // finished.
        if (n <= 0)
            return isFinished() ? -1 : 0;
        memcpy(data, content.constData() + offset, size_t(n));
        offset += n;
        return n;
    }

private:
    void complete(const ScriptedResponse &response)
    {
        if (isFinished())
            return;
        // Body, status and error are set before the signals that announce them, so a slot that
        // reads the reply sees the final values.
        content = response.body;
        if (response.httpStatus != 0)
            setAttribute(QNetworkRequest::HttpStatusCodeAttribute, response.httpStatus);
        if (response.error != QNetworkReply::NoError) {
            setError(response.error, QStringLiteral("scripted error %1").arg(response.error));
            emit errorOccurred(response.error);
        }
        if (!content.isEmpty())
            emit readyRead();
        // Set before the signal, so isFinished() is already true in slots connected to finished().
        setFinished(true);
        emit finished();
    }

    QByteArray content;
    qint64 offset = 0;
};

} // namespace

ScriptedResponse ScriptedResponse::json(const QJsonObject &object, int httpStatus)
{
    ScriptedResponse response;
    response.httpStatus = httpStatus;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

ScriptedResponse ScriptedResponse::networkError(QNetworkReply::NetworkError error)
{
    ScriptedResponse response;
    response.error = error;
    // The default is 200, so it must be cleared here; complete() then sets no status attribute, as
    // when no HTTP answer arrived.
    response.httpStatus = 0;
    return response;
}

ScriptedResponse ScriptedResponse::httpError(int httpStatus, QNetworkReply::NetworkError error,
                                             const QByteArray &body)
{
    ScriptedResponse response;
    response.httpStatus = httpStatus;
    response.error = error;
    response.body = body;
    return response;
}

ScriptedResponse ScriptedResponse::pending()
{
    ScriptedResponse response;
    response.neverFinish = true;
    return response;
}

ScriptedNetworkManager::ScriptedNetworkManager(QObject *parent)
    : QNetworkAccessManager(parent)
{}

void ScriptedNetworkManager::respond(const QString &pathSuffix, const ScriptedResponse &response)
{
    standing.insert(pathSuffix, response);
}

void ScriptedNetworkManager::enqueue(const QString &pathSuffix, const ScriptedResponse &response)
{
    queued[pathSuffix].enqueue(response);
}

void ScriptedNetworkManager::finishPending(const ScriptedResponse &response)
{
    const auto replies = open;
    open.clear();
    for (const QPointer<QNetworkReply> &reply : replies) {
        // The pointer is null for a reply deleted meanwhile. The cast holds because
        // createRequest() adds nothing but ScriptedReply objects to this list.
        if (auto *scripted = static_cast<ScriptedReply *>(reply.data()))
            scripted->finishWith(response);
    }
}

int ScriptedNetworkManager::countSent(const QString &pathSuffix) const
{
    int count = 0;
    // Any path with this ending counts: "/heart" also counts requests to "/keep-online/heart".
    for (const SentRequest &request : sent)
        count += request.path().endsWith(pathSuffix) ? 1 : 0;
    return count;
}

ScriptedResponse ScriptedNetworkManager::take(const QString &path)
{
    // The longest matching suffix wins, so "/keep-online/heart" is not taken for "/heart".
    QString best;
    // A queue that has run empty keeps its key but is skipped, so the path falls back to its
    // standing response.
    for (auto it = queued.begin(); it != queued.end(); ++it) {
        if (!it->isEmpty() && path.endsWith(it.key()) && it.key().size() > best.size())
            best = it.key();
    }
    if (!best.isEmpty())
        return queued[best].dequeue();
    for (auto it = standing.cbegin(); it != standing.cend(); ++it) {
        if (path.endsWith(it.key()) && it.key().size() > best.size())
            best = it.key();
    }
    if (!best.isEmpty())
        return standing.value(best);
    return ScriptedResponse::httpError(404, QNetworkReply::ContentNotFoundError);
}

QNetworkReply *ScriptedNetworkManager::createRequest(Operation op, const QNetworkRequest &request,
                                                     QIODevice *outgoingData)
{
    // Reading the body here consumes the device; the record keeps the copy that tests inspect.
    SentRequest record{op, request, outgoingData ? outgoingData->readAll() : QByteArray()};
    sent.append(record);
    auto *reply = new ScriptedReply(op, request, this);
    const ScriptedResponse response = take(record.path());
    if (response.neverFinish)
        open.append(reply);
    else
        reply->finishWith(response);
    // The response is already taken, so a script added in a slot of this signal serves the next
    // request, not this one.
    emit requestSent(record.path());
    return reply;
}

} // namespace testsupport
