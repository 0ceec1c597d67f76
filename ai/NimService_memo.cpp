#include "core/NimService.h"

#include "core/RestCall.h"
#include "core/ServerText.h"

#include <QDebug>
#include <QJsonObject>

// Saving a text as a memo, for the chat's message action and the conversation summary.

namespace {

constexpr int kMemoSummaryChars = 100;

} // namespace

void NimService::saveMemo(const QString &title, const QString &content)
{
    const QJsonObject body{{QStringLiteral("memoTitle"), title},
                           {QStringLiteral("memoDetail"), content},
                           {QStringLiteral("memoSummary"), content.left(kMemoSummaryChars)}};
    restcall::call(this, QNetworkAccessManager::PostOperation, QStringLiteral("/memo/add-memo"),
                   restcall::compact(body), [this](const QJsonObject &reply) {
                       const bool ok =
                           reply.value(QLatin1String("code")).toInt() == restcall::kCodeOk;
                       const QString message = reply.value(QLatin1String("msg")).toString();
                       qDebug().noquote() << "[NimService] 保存备忘录" << (ok ? "成功" : "失败")
                                          << servertext::logged(message);
                       emit memoSaved(ok, message);
                   });
}
