/*
 * Passes prompt, abort and scene requests down to the object in m_aiStream and sends its signals
 * up as the service's own. The request methods return nothing, so a caller follows an answer
 * through the signals joined in wireAiStream. Only aiStreamOwner reads something back directly.
 */
#include "app/NimService.h"

#include "ai/AiStream.h"

// The AI bot stream and the AI panel's scene dictionary, answered by AiStream.

static_assert(NimService::kAiAnswerDeadlineMs == AiStream::kAnswerDeadlineMs,
              "the service names the stream's answer deadline");

void NimService::wireAiStream()
{
    // These connections join signal to signal, so the service re-emits without running code of its
    // own. Calling wireAiStream twice would deliver each signal twice, because a plain connect()
    // adds duplicates.
    connect(m_aiStream, &AiStream::aiDictListLoaded, this, &NimService::aiDictListLoaded);
    connect(m_aiStream, &AiStream::aiStreamChunk, this, &NimService::aiStreamChunk);
    connect(m_aiStream, &AiStream::aiStreamTruncated, this, &NimService::aiStreamTruncated);
    connect(m_aiStream, &AiStream::aiStreamFinished, this, &NimService::aiStreamFinished);
    connect(m_aiStream, &AiStream::aiStreamError, this, &NimService::aiStreamError);
    connect(m_aiStream, &AiStream::aiStreamAborted, this, &NimService::aiStreamAborted);
}

void AiFront::startAiStream(const QString &prompt, QObject *owner)
{
    m_aiStream->start(prompt, owner);
}

QObject *AiFront::aiStreamOwner() const
{
    return m_aiStream->owner();
}

void AiFront::abortAiStream()
{
    m_aiStream->abort();
}

void AiFront::fetchAiScenes()
{
    m_aiStream->fetchScenes();
}
