#include "core/BackendNetworkManager.h"

#include "core/ReplyGuard.h"

BackendNetworkManager::BackendNetworkManager(QObject *parent)
    : QNetworkAccessManager(parent)
{
    setTransferTimeout(replyguard::kTransferTimeoutMs);
}

QNetworkReply *BackendNetworkManager::createRequest(Operation operation,
                                                    const QNetworkRequest &request,
                                                    QIODevice *outgoingData)
{
    QNetworkReply *reply = QNetworkAccessManager::createRequest(operation, request, outgoingData);
    replyguard::capSize(reply);
    return reply;
}
