/*
 * Makes network replies that already carry their limits, so callers of get() or post() need not
 * set them. The constructor sets the transfer time-out; createRequest() then adds the size cap and
 * a deadline picked from the two members, and a handler on finished keeps the largest buffer size
 * seen.
 */
#include "core/BackendNetworkManager.h"

#include "core/ReplyGuard.h"

#include <QNetworkReply>

#include <algorithm>

BackendNetworkManager::BackendNetworkManager(QObject *parent)
    : QNetworkAccessManager(parent)
    , m_requestDeadlineMs(replyguard::kRequestDeadlineMs)
    , m_uploadDeadlineMs(replyguard::kUploadDeadlineMs)
{
    setTransferTimeout(replyguard::kTransferTimeoutMs);
    connect(this, &QNetworkAccessManager::finished, this, [this](QNetworkReply *reply) {
        m_peakBufferedBytes = std::max(m_peakBufferedBytes, replyguard::peakBufferedBytes(reply));
    });
}

void BackendNetworkManager::setDeadlines(int requestMs, int uploadMs)
{
    m_requestDeadlineMs = requestMs;
    m_uploadDeadlineMs = uploadMs;
}

QNetworkReply *BackendNetworkManager::createRequest(Operation operation,
                                                    const QNetworkRequest &request,
                                                    QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    // A streamed reply leaves before both caps, since a long-running answer would otherwise be cut
    // off by size or by time.
    if (request.attribute(replyguard::kStreamAttribute, false).toBool())
        return reply;
    replyguard::capSize(reply);
    const bool upload = request.attribute(replyguard::kUploadAttribute, false).toBool();
    replyguard::capTime(reply, upload ? m_uploadDeadlineMs : m_requestDeadlineMs);
    return reply;
}
