#include "core/NimService.h"

#include "ai/AiBotRequest.h"
#include "ai/AiEventDecoder.h"
#include "ai/AiScenes.h"
#include "core/ReplyGuard.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

// The AI bot stream (chat completions answered as server-sent events) and the AI panel's scene
// dictionary.

namespace {

const char *const kScenesPath = "/dic-data/list-by-dic-type/ai_scene";
// A read takes at most this much of the stream, so one turn of the event loop decodes a few
// hundred events at most, however fast they come.
constexpr qint64 kAiReadBufferBytes = 64 * 1024;

} // namespace

void NimService::startAiStream(const QString &prompt, QObject *owner)
{
    abortAiStream();
    aiStreamDecoder.reset();
    aiStreamStarter = owner;
    const QString key = aibot::key(*this);
    if (key.isEmpty()) {
        qDebug().noquote() << "[NimService] AI 服务密钥未配置，不发送请求";
        emit aiStreamError(QStringLiteral("未配置 AI 服务密钥"));
        return;
    }
    QNetworkRequest request = aibot::completionRequest(*this, key);
    request.setAttribute(replyguard::kStreamAttribute, true);
    QNetworkReply *reply =
        networkManager->post(request, aibot::completionBody(prompt, true, QJsonDocument::Compact));
    aiStreamReply = reply;
    // Read as it comes, a chunk at a time, and never longer than one answer may take.
    reply->setReadBufferSize(kAiReadBufferBytes);
    replyguard::capTime(reply, aiAnswerDeadlineMs);
    qDebug().noquote() << "[NimService] AI 流式请求已发送，提示长度:" << prompt.size();
    connect(reply, &QNetworkReply::readyRead, this, &NimService::parseAiStream);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishAiStream(reply); });
}

// The member is cleared before the abort, so the aborted reply's finished finds no stream.
void NimService::abortAiStream()
{
    aiStreamDecoder.reset();
    QNetworkReply *reply = aiStreamReply;
    if (!reply)
        return;
    aiStreamReply = nullptr;
    reply->abort();
    reply->deleteLater();
    emit aiStreamAborted();
}

void NimService::parseAiStream()
{
    if (!aiStreamReply)
        return;
    QNetworkReply *reply = aiStreamReply;
    const QStringList fragments = aiStreamDecoder.feed(reply->readAll());
    for (const QString &fragment : fragments) {
        // A listener may start another stream; the rest of this one is then not its.
        if (aiStreamReply != reply)
            return;
        emit aiStreamChunk(fragment);
    }
    if (aiStreamReply == reply && aiStreamDecoder.tooLong())
        endLongAiStream();
}

// The answer is as long as one may be: the rest is not fetched, and the answer so far ends well.
void NimService::endLongAiStream()
{
    QNetworkReply *reply = aiStreamReply;
    qDebug().noquote() << "[NimService] AI 回答过长，已截断";
    aiStreamReply = nullptr;
    reply->abort();
    reply->deleteLater();
    aiStreamDecoder.reset();
    emit aiStreamTruncated();
    emit aiStreamFinished();
}

void NimService::finishAiStream(QNetworkReply *reply)
{
    if (reply != aiStreamReply)
        return;
    // A cancelled reply that we did not abort was cut off by the network layer: a time-out.
    const bool failed = reply->error() != QNetworkReply::NoError;
    const QString message = replyguard::errorText(reply);
    aiStreamReply = nullptr;
    reply->deleteLater();
    if (!failed) {
        emit aiStreamFinished();
        return;
    }
    qDebug().noquote() << "[NimService] AI 流式请求失败:" << reply->error();
    emit aiStreamError(message);
}

void NimService::fetchAiScenes()
{
    QNetworkReply *reply = networkManager->get(buildRequest(QLatin1String(kScenesPath)));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        emit aiDictListLoaded(aiscenes::fromReply(reply->readAll()));
    });
}
