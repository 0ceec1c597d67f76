#include "ai/AiStreamFollow.h"

#include "core/NimService.h"

namespace aistream {

void follow(NimService *service, QObject *owner, Handlers handlers)
{
    const auto owns = [service, owner] { return service->aiStreamOwner() == owner; };
    QObject::connect(service, &NimService::aiStreamChunk, owner,
                     [owns, chunk = handlers.chunk](const QString &text) {
                         if (owns())
                             chunk(text);
                     });
    QObject::connect(service, &NimService::aiStreamTruncated, owner,
                     [owns, truncated = handlers.truncated] {
                         if (owns())
                             truncated();
                     });
    QObject::connect(service, &NimService::aiStreamFinished, owner,
                     [owns, finished = handlers.finished] {
                         if (owns())
                             finished();
                     });
    QObject::connect(service, &NimService::aiStreamError, owner,
                     [owns, failed = handlers.failed](const QString &message) {
                         if (owns())
                             failed(message);
                     });
    QObject::connect(service, &NimService::aiStreamAborted, owner,
                     [owns, aborted = handlers.aborted] {
                         if (owns())
                             aborted();
                     });
}

} // namespace aistream
