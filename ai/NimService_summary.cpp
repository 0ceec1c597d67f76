#include "core/NimService.h"

#include <QDebug>
#include <QTimer>

// Conversation summaries. Collecting the history and asking the completion service come with the
// AI assistant; until then a job ends with the service failure text.

namespace {

constexpr int kMinCount = 1;
constexpr int kMaxCount = 1000;

} // namespace

void NimService::summarizeConversation(const QString &conversationId, int type, int count,
                                       const QString &title)
{
    const quint64 job = ++summaryJob;
    summaryConversation = conversationId;
    const int limited = qBound(kMinCount, count, kMaxCount);
    qDebug().noquote() << "[NimService] 总结聊天记录" << conversationId << "type" << type << "count"
                       << limited << title;
    emit summaryProgress(QStringLiteral("正在拉取聊天记录…"));
    QTimer::singleShot(0, this, [this, job] {
        if (job != summaryJob)
            return; // replaced by a newer job
        qDebug().noquote() << "[NimService] 总结失败: AI 服务未接入";
        emit summaryFinished(false, QStringLiteral("AI 服务异常"));
    });
}
