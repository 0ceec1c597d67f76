/*
 * Runs a summary as a chain of asynchronous steps: summarizeConversation sets up the job,
 * fetchSummaryNextPage and collectSummaryMessages take turns until enough messages are counted or
 * the history ends, buildSummaryTranscript closes the job, and requestSummaryCompletion posts the
 * text. The steps share runningSummary, which is set only while history is being collected, and
 * summaryJob, which rises with each call. A page or reply carries the number it was requested
 * under and is dropped once that number is no longer the current one. A job that is not replaced
 * ends in summaryFinished, with false and a readable text on failure.
 */
#include "core/NimService.h"

#include "core/Clock.h"
#include "core/GuiThread.h"
#include "core/ReplyGuard.h"
#include "platform/nim/MsgLog.h"

#include <BuildConfig.h>

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>

// Conversation summaries: the conversation's history, page by page from the IM SDK (the local
// log first, then the server), as a plain transcript to the AI application-completion service.

namespace {

constexpr int kMinCount = 1;
constexpr int kMaxCount = 1000;
constexpr int kPageLimit = 100;
// Counted in UTF-16 code units, as QString::size() does, not in bytes or messages.
constexpr int kMaxTranscriptUnits = 30000;
// A completion is silent while it works; the shared manager's transfer time-out would cut it.
constexpr int kCompletionTimeoutMs = 120000;

QString emptyTranscriptText()
{
    return QStringLiteral("该范围内没有可总结的文本消息");
}

QString speakerOf(const MessageInfo &message, bool isTeam, const QString &peerName,
                  const QMap<QString, QString> &names)
{
    if (message.isSelf)
        return QStringLiteral("我");
    // A sender missing from the map reads as an empty name, so the line falls back to the account
    // id; an empty peerName does the same.
    const QString name = isTeam ? names.value(message.senderId) : peerName;
    return name.isEmpty() ? message.senderId : name;
}

// Pages come newest first, so the transcript reads the kept messages backwards; it keeps its
// newest end.
QString transcriptOf(const QList<MessageInfo> &messages, bool isTeam, const QString &peerName,
                     const QMap<QString, QString> &names)
{
    // Each kept message adds at least its colon, so the result is empty only when no message was
    // kept; buildSummaryTranscript relies on that.
    QStringList lines;
    lines.reserve(messages.size());
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        lines << speakerOf(*it, isTeam, peerName, names) + QStringLiteral("：") + it->content;
    const QString transcript = lines.join(QLatin1Char('\n'));
    // A transcript of 30500 units loses its first 500, the oldest, so it may begin in the middle
    // of a line.
    return transcript.size() > kMaxTranscriptUnits ? transcript.right(kMaxTranscriptUnits)
                                                   : transcript;
}

QByteArray completionBody(const QString &transcript)
{
    // Gives {"debug":{},"input":{"prompt":"..."},"parameters":{}}; QJsonDocument escapes line
    // breaks and quotes in the transcript.
    const QJsonObject body{
        {QStringLiteral("input"), QJsonObject{{QStringLiteral("prompt"), transcript}}},
        {QStringLiteral("parameters"), QJsonObject()},
        {QStringLiteral("debug"), QJsonObject()}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

void NimService::summarizeConversation(const QString &conversationId, bool isTeam, int count,
                                       const QString &peerName)
{
    // Raised first, so that pages and replies still under way for the former job fail their number
    // check.
    ++summaryJob;
    summaryConversation = conversationId;
    auto job = std::make_unique<SummaryJob>();
    job->conversationId = conversationId;
    job->isTeam = isTeam;
    // A count of 0 becomes 1 and 5000 becomes 1000, so at least one message is always wanted.
    job->wantedCount = qBound(kMinCount, count, kMaxCount);
    job->peerName = peerName;
    job->anchorTime = clock::now().toMSecsSinceEpoch();
    qDebug().noquote() << "[NimService] 总结聊天记录" << conversationId << "type"
                       << (isTeam ? 1 : 0) << "count" << job->wantedCount << peerName;
    // Frees a former job that was still collecting. Its queries are not cancelled, which is why
    // callbacks hold the number and not a pointer to the job.
    runningSummary = std::move(job);
    emit summaryProgress(QStringLiteral("正在拉取聊天记录…"));
    fetchSummaryNextPage();
}

// Asks for the next page, or closes the job when nothing more can be asked. Losing the SDK login
// midway is no failure in itself: what was collected so far still goes into the transcript.
void NimService::fetchSummaryNextPage()
{
    if (!runningSummary)
        return;
    // buildSummaryTranscript frees the job behind this reference, so nothing may read it after
    // that call.
    const SummaryJob &job = *runningSummary;
    // The SDK never answers a query for an empty id.
    if (!sdkLoggedIn || job.conversationId.isEmpty() || job.fetchedCount >= job.wantedCount) {
        buildSummaryTranscript();
        return;
    }
    // With 250 wanted, full pages without duplicates are asked for as 100, 100 and 50.
    const int limit = qMin(job.wantedCount - job.fetchedCount, kPageLimit);
    const bool online = job.useOnline;
    const quint64 number = summaryJob;
    // The limit and source travel with the query, because collectSummaryMessages judges the page
    // by what was asked for, not by the job's later state.
    auto hop = guiCallback<nim::QueryMsglogResult, int>(
        this,
        [number, limit, online](NimService *self, const nim::QueryMsglogResult &page, int code) {
            if (number != self->summaryJob)
                return; // a replaced job's page
            self->collectSummaryMessages(page, code == nim::kResSuccess, limit, online);
        });
    auto answer = [hop](int code, const std::string &, int, const nim::QueryMsglogResult &page) {
        hop(page, code);
    };
    // Must stay in scope until the query below is issued, so that the call acts for this service's
    // client.
    const nim::ActingClient acting(sdkClient);
    const std::string id = job.conversationId.toStdString();
    const int type = job.isTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
    if (online)
        nim::MsgLog::QueryMsgOnlineAsync(id, type, limit, 0, job.anchorTime, 0, false, false,
                                         answer);
    else
        nim::MsgLog::QueryMsgAsync(id, type, limit, job.anchorTime, answer);
}

void NimService::collectSummaryMessages(const nim::QueryMsglogResult &page, bool ok, int requested,
                                        bool online)
{
    if (!runningSummary)
        return;
    SummaryJob &job = *runningSummary;
    // A failed server page ends the pull; a failed local page reads as a short one.
    if (online && !ok) {
        buildSummaryTranscript();
        return;
    }
    // Duplicates count here: whether a page is short depends on what the source returned, not on
    // how much of it was new.
    const int pageCount = int(page.msglogs_.size());
    int taken = 0;
    qint64 earliest = job.anchorTime;
    for (const nim::IMMessage &message : page.msglogs_) {
        const QString id = QString::fromStdString(message.client_msg_id);
        // A message without an id cannot be recognised again, so it counts each time it turns up.
        if (!id.isEmpty()) {
            if (job.seenIds.contains(id))
                continue;
            job.seenIds.insert(id);
        }
        // Messages of other kinds use up the wanted count too: 50 wanted with 20 pictures among
        // them leave at most 30 lines.
        ++job.fetchedCount;
        ++taken;
        const MessageInfo info = historyMessageInfo(message, job.conversationId);
        if (info.msgType == QLatin1String("text") && !info.content.isEmpty())
            job.messages.append(info);
        earliest = qMin(earliest, qint64(message.time));
    }
    if (pageCount > 0) {
        job.anchorTime = earliest;
        // Nothing new means the anchor has not moved, and asking again from the same time could
        // return the same page forever.
        if (taken == 0) {
            buildSummaryTranscript();
            return;
        }
    }
    // 30 messages for a limit of 100 mean the source has run out. After the local log the server
    // goes on from the same anchor; after the server the pull is over.
    if (pageCount < requested) {
        if (online) {
            buildSummaryTranscript();
            return;
        }
        job.useOnline = true;
    }
    if (job.fetchedCount < job.wantedCount)
        fetchSummaryNextPage();
    else
        buildSummaryTranscript();
}

void NimService::buildSummaryTranscript()
{
    if (!runningSummary)
        return;
    // Emptied before any signal goes out, so a slot that starts a new summary stores its job
    // without this one overwriting or freeing it.
    const std::unique_ptr<SummaryJob> job = std::move(runningSummary);
    const QString transcript = transcriptOf(job->messages, job->isTeam, job->peerName, nameCache);
    qDebug().noquote() << "[NimService] 总结记录拉取完成, 消息:" << job->fetchedCount
                       << "文本:" << job->messages.size() << "长度:" << transcript.size();
    if (transcript.isEmpty()) {
        emit summaryFinished(false, emptyTranscriptText());
        return;
    }
    const quint64 number = summaryJob;
    emit summaryProgress(QStringLiteral("AI 正在总结…"));
    // A slot on summaryProgress may have started another summary; this transcript then belongs to
    // a replaced job and is not sent.
    if (number == summaryJob)
        requestSummaryCompletion(transcript);
}

void NimService::requestSummaryCompletion(const QString &transcript)
{
    const QString key =
        aiCompletionKey.isEmpty() ? buildconfig::aiCompletionKey() : aiCompletionKey;
    if (key.isEmpty()) {
        qDebug().noquote() << "[NimService] AI 总结服务密钥未配置，不发送请求";
        emit summaryFinished(false, QStringLiteral("未配置 AI 服务密钥"));
        return;
    }
    const QString origin =
        aiCompletionOrigin.isEmpty() ? buildconfig::aiCompletionOrigin() : aiCompletionOrigin;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/api/v1/apps/") +
                                 buildconfig::aiCompletionAppId() + QStringLiteral("/completion")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    request.setTransferTimeout(kCompletionTimeoutMs);
    // The upload's overall deadline is the same 120 s.
    request.setAttribute(replyguard::kUploadAttribute, true);
    QNetworkReply *reply = networkManager->post(request, completionBody(transcript));
    qDebug().noquote() << "[NimService] AI 总结请求已发送，文本长度:" << transcript.size();
    const quint64 number = summaryJob;
    connect(reply, &QNetworkReply::finished, this, [this, reply, number] {
        const QByteArray body = reply->readAll();
        const bool failed = reply->error() != QNetworkReply::NoError;
        const QString errorText = replyguard::errorText(reply);
        // Done before the number check so that a replaced job's reply is freed as well. Deletion
        // waits for the event loop, so reply->error() below can still be read.
        reply->deleteLater();
        if (number != summaryJob) {
            qDebug().noquote() << "[NimService] 丢弃已被替换的总结任务的回答";
            return;
        }
        // A body that is not JSON parses to an empty object, so the lookups below give empty
        // strings and the reply counts as a failure.
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        const QString text =
            json.value(QLatin1String("output")).toObject().value(QLatin1String("text")).toString();
        if (!failed && !text.isEmpty()) {
            qDebug().noquote() << "[NimService] AI 总结完成，长度:" << text.size();
            emit summaryFinished(true, text);
            return;
        }
        // The service's own message comes first, then the transport error, then a general text for
        // a reply that arrived without an error but held no answer.
        QString message = json.value(QLatin1String("message")).toString();
        if (message.isEmpty())
            message = failed ? errorText : QStringLiteral("AI 服务异常");
        qDebug().noquote() << "[NimService] AI 总结失败:" << reply->error();
        emit summaryFinished(false, message);
    });
}
