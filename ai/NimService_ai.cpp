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

} // namespace

void NimService::startAiStream(const QString &prompt, QObject *owner)
{
    abortAiStream();
    aiStreamBuffer.clear();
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
    qDebug().noquote() << "[NimService] AI 流式请求已发送，提示长度:" << prompt.size();
    connect(reply, &QNetworkReply::readyRead, this, &NimService::parseAiStream);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finishAiStream(reply); });
}

// The member is cleared before the abort, so the aborted reply's finished finds no stream.
void NimService::abortAiStream()
{
    aiStreamBuffer.clear();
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
    const QStringList fragments = AiEventDecoder(aiStreamBuffer).feed(aiStreamReply->readAll());
    for (const QString &fragment : fragments) {
        // A listener may start another stream; the rest of this one is then not its.
        if (!aiStreamReply)
            return;
        emit aiStreamChunk(fragment);
    }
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
