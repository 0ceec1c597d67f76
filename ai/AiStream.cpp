#include "ai/AiStream.h"

#include "ai/AiBotRequest.h"
#include "ai/AiScenes.h"
#include "core/BackendClient.h"
#include "core/LogCategories.h"
#include "core/ReplyGuard.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

const char *const kScenesPath = "/dic-data/list-by-dic-type/ai_scene";

} // namespace

AiStream::AiStream(BackendClient *backend, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
{}

void AiStream::setBot(const QString &origin, const QString &key)
{
    m_botOrigin = origin;
    m_botKey = key;
}

void AiStream::start(const QString &prompt, QObject *owner)
{
    abort();
    m_decoder.reset();
    m_starter = owner;
    const QString key = aibot::key(m_botKey);
    if (key.isEmpty()) {
        qCDebug(lcAiStream).noquote() << "[AiStream] AI 服务密钥未配置，不发送请求";
        emit aiStreamError(QStringLiteral("未配置 AI 服务密钥"));
        return;
    }
    QNetworkRequest request = aibot::completionRequest(m_botOrigin, key);
    request.setAttribute(replyguard::kStreamAttribute, true);
    QNetworkReply *reply = m_backend->networkManager()->post(
        request, aibot::completionBody(prompt, true, QJsonDocument::Compact));
    m_reply = reply;
    // Read as it comes, a chunk at a time, and never longer than one answer may take.
    replyguard::limitReadBuffer(reply, kReadChunkBytes);
    replyguard::capTime(reply, m_deadlineMs);
    qCDebug(lcAiStream).noquote() << "[AiStream] AI 流式请求已发送，提示长度:" << prompt.size();
    connect(reply, &QNetworkReply::readyRead, this, &AiStream::parse);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finish(reply); });
}

// The member is cleared before the abort, so the aborted reply's finished finds no stream.
void AiStream::abort()
{
    m_decoder.reset();
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    m_reply = nullptr;
    reply->abort();
    reply->deleteLater();
    emit aiStreamAborted();
}

void AiStream::parse()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    // The events of one arriving chunk go on as one text: a stream of tiny events costs its
    // listeners one call per chunk, not one per event.
    const QString text = m_decoder.feed(reply->readAll()).join(QString());
    if (!text.isEmpty())
        emit aiStreamChunk(text);
    // A listener may start another stream; the rest of this one is then not its.
    if (m_reply == reply && m_decoder.tooLong())
        endLong();
}

// The answer is as long as one may be: the rest is not fetched, and the answer so far ends well.
void AiStream::endLong()
{
    QNetworkReply *reply = m_reply;
    qCDebug(lcAiStream).noquote() << "[AiStream] AI 回答过长，已截断";
    m_reply = nullptr;
    reply->abort();
    reply->deleteLater();
    m_decoder.reset();
    emit aiStreamTruncated();
    emit aiStreamFinished();
}

void AiStream::finish(QNetworkReply *reply)
{
    if (reply != m_reply)
        return;
    // A cancelled reply that we did not abort was cut off by the network layer: a time-out.
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QString message = replyguard::errorText(reply);
    m_reply = nullptr;
    reply->deleteLater();
    if (!failed) {
        emit aiStreamFinished();
        return;
    }
    qCDebug(lcAiStream).noquote() << "[AiStream] AI 流式请求失败:" << reply->error();
    emit aiStreamError(message);
}

void AiStream::fetchScenes()
{
    QNetworkReply *reply =
        m_backend->networkManager()->get(m_backend->buildRequest(QLatin1String(kScenesPath)));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        emit aiDictListLoaded(aiscenes::fromReply(reply->readAll()));
    });
}
