/*
 * Connects a feature's handlers to the shared stream's signals and passes on only those that
 * arrive while that feature owns the stream.
 */
#include "ai/AiStreamFollow.h"

#include "ai/AiStream.h"

namespace aistream {

namespace {

template<typename Signal, typename Handler>
void whileOwner(AiStream *stream, QObject *owner, Signal signal, Handler handler)
{
    // With `owner` as context, the connection ends when it is destroyed. Ownership is checked at
    // each signal, so one follow serves later starts too.
    QObject::connect(stream, signal, owner, [stream, owner, handler](const auto &...args) {
        if (stream->owner() == owner)
            handler(args...);
    });
}

} // namespace

void follow(AiStream *stream, QObject *owner, Handlers handlers)
{
    whileOwner(stream, owner, &AiStream::aiStreamChunk, handlers.chunk);
    whileOwner(stream, owner, &AiStream::aiStreamTruncated, handlers.truncated);
    whileOwner(stream, owner, &AiStream::aiStreamFinished, handlers.finished);
    whileOwner(stream, owner, &AiStream::aiStreamError, handlers.failed);
    whileOwner(stream, owner, &AiStream::aiStreamAborted, handlers.aborted);
}

} // namespace aistream
