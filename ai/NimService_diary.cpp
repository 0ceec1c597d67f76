#include "core/NimService.h"

#include "core/BackendClient.h"
#include "core/RestCall.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>

// The AI circle's posts on the back end's comment board.

namespace {

std::function<void(bool, const QString &)> diaryResult(NimService *service)
{
    return [service](bool ok, const QString &msg) { emit service->diaryOperationResult(ok, msg); };
}

} // namespace

void NimService::fetchDiaryList(int pageNum, int pageSize)
{
    m_backend->sendBackendLoad(
        QStringLiteral("/ai/comment/comments?pageNum=%1&pageSize=%2").arg(pageNum).arg(pageSize),
        [this](const QJsonObject &json) {
            const QJsonObject data = json.value(QLatin1String("data")).toObject();
            emit diaryListLoaded(data.value(QLatin1String("list")).toArray());
        });
}

void NimService::publishDiary(const QString &content, const QList<int> &imgIds)
{
    QJsonArray ids;
    for (int id : imgIds)
        ids.append(id);
    const QJsonObject body{{QStringLiteral("content"), content},
                           {QStringLiteral("imgIds"), ids},
                           {QStringLiteral("latitude"), QString()},
                           {QStringLiteral("longitude"), QString()}};
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/ai/comment/publish/comment"),
                                 restcall::indented(body), true, diaryResult(this));
}

void NimService::replyDiary(int commentId, const QString &content)
{
    const QJsonObject body{{QStringLiteral("commentId"), commentId},
                           {QStringLiteral("content"), content}};
    m_backend->sendBackendChange(QNetworkAccessManager::PostOperation,
                                 QStringLiteral("/ai/comment/app-user/reply/comment"),
                                 restcall::indented(body), true, diaryResult(this));
}

// A delete is sent once: the manager's reply hook moves the base address on after a failure.
void NimService::deleteDiary(int id)
{
    m_backend->sendBackendChange(QNetworkAccessManager::DeleteOperation,
                                 QStringLiteral("/ai/comment/del/") + QString::number(id),
                                 QByteArray(), false, diaryResult(this));
}
