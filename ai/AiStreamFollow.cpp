#include "ai/AiStreamFollow.h"

#include "core/NimService.h"

namespace aistream {

namespace {

template<typename Signal, typename Handler>
void whileOwner(NimService *service, QObject *owner, Signal signal, Handler handler)
{
    QObject::connect(service, signal, owner, [service, owner, handler](const auto &...args) {
        if (service->aiStreamOwner() == owner)
            handler(args...);
    });
}

} // namespace

void follow(NimService *service, QObject *owner, Handlers handlers)
{
    whileOwner(service, owner, &NimService::aiStreamChunk, handlers.chunk);
    whileOwner(service, owner, &NimService::aiStreamTruncated, handlers.truncated);
    whileOwner(service, owner, &NimService::aiStreamFinished, handlers.finished);
    whileOwner(service, owner, &NimService::aiStreamError, handlers.failed);
    whileOwner(service, owner, &NimService::aiStreamAborted, handlers.aborted);
}

} // namespace aistream
