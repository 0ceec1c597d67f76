/*
 * Collects history through the readHistoryPage seam and turns it into one completion request.
 * summarize opens a job, fetchNextPage and collect alternate while the anchor time moves back, and
 * buildTranscript takes the job out of m_running before requestCompletion posts it. m_job outlives
 * the job itself: it is compared when a page arrives, after the progress signal and when the reply
 * finishes, so a replaced job stops at its next step without being cancelled. Failures to reach
 * the service and empty results both come out as summaryFinished with false.
 */
#include "ai/Summaries.h"

#include "core/BackendClient.h"
#include "core/Clock.h"
#include "core/LogCategories.h"
#include "core/MessageKind.h"
#include "core/ReplyGuard.h"

#include <BuildConfig.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QUrl>

namespace {

constexpr int kMinCount = 1;
constexpr int kMaxCount = 1000;
constexpr int kPageLimit = 100;
constexpr int kMaxTranscriptUnits = 30000;
// A completion is silent while it works; the shared manager's transfer time-out would cut it.
constexpr int kCompletionTimeoutMs = 120000;

QString emptyTranscriptText()
{
    return QStringLiteral("该范围内没有可总结的文本消息");
}

// Own messages get a fixed label whatever the conversation; for others an empty name gives way to
// the sender's id, so no line is left without a speaker.
QString speakerOf(const MessageInfo &message, bool isTeam, const QString &peerName,
                  const std::function<QString(const QString &)> &nameOf)
{
    if (message.isSelf)
        return QStringLiteral("我");
    const QString name = isTeam ? nameOf(message.senderId) : peerName;
    return name.isEmpty() ? message.senderId : name;
}

// Pages come newest first, so the transcript reads the kept messages backwards; it keeps its
// newest end.
QString transcriptOf(const QList<MessageInfo> &messages, bool isTeam, const QString &peerName,
                     const std::function<QString(const QString &)> &nameOf)
{
    // An empty list gives an empty string, while any kept message gives at least a label and
    // colon; buildTranscript tells the two cases apart by this.
    QStringList lines;
    lines.reserve(messages.size());
    for (auto it = messages.crbegin(); it != messages.crend(); ++it)
        lines << speakerOf(*it, isTeam, peerName, nameOf) + QStringLiteral("：") + it->content;
    const QString transcript = lines.join(QLatin1Char('\n'));
    // Keeps the last 30000 UTF-16 units. The cut ignores line ends, so the first line may lack its
    // speaker.
    return transcript.size() > kMaxTranscriptUnits ? transcript.right(kMaxTranscriptUnits)
                                                   : transcript;
}

QByteArray completionBody(const QString &transcript)
{
    const QJsonObject body{
        {QStringLiteral("input"), QJsonObject{{QStringLiteral("prompt"), transcript}}},
        {QStringLiteral("parameters"), QJsonObject()},
        {QStringLiteral("debug"), QJsonObject()}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

// Holds the backend as a plain pointer that is not deleted here, so it must outlive requests made
// through it; the seams are copied.
Summaries::Summaries(BackendClient *backend, const SummariesSeams &seams, QObject *parent)
    : QObject(parent)
    , m_backend(backend)
    , m_seams(seams)
{}

Summaries::~Summaries() = default;

// Both values are read when a request is built, so a change also reaches a job that is still
// collecting, but not a request already posted.
void Summaries::setCompletionService(const QString &origin, const QString &key)
{
    m_completionOrigin = origin;
    m_completionKey = key;
}

void Summaries::summarize(const QString &conversationId, bool isTeam, int count,
                          const QString &peerName)
{
    // From here on, answers meant for the former job no longer match and are ignored.
    ++m_job;
    m_conversation = conversationId;
    auto job = std::make_unique<Job>();
    job->conversationId = conversationId;
    job->isTeam = isTeam;
    job->wantedCount = qBound(kMinCount, count, kMaxCount);
    job->peerName = peerName;
    // The pull runs backwards from the present; collect lowers this after each page that brings
    // older messages.
    job->anchorTime = clock::now().toMSecsSinceEpoch();
    qCDebug(lcSummaries).noquote() << "[Summaries] 总结聊天记录" << conversationId << "type"
                                   << (isTeam ? 1 : 0) << "count" << job->wantedCount << peerName;
    m_running = std::move(job);
    emit summaryProgress(QStringLiteral("正在拉取聊天记录…"));
    fetchNextPage();
}

// Closes the job or asks the seam for one page. Does nothing without a running job, as after
// buildTranscript has taken it.
void Summaries::fetchNextPage()
{
    if (!m_running)
        return;
    const Job &job = *m_running;
    // The IM layer never answers a query for an empty id.
    if (job.conversationId.isEmpty() || job.fetchedCount >= job.wantedCount) {
        buildTranscript();
        return;
    }
    // Asks only for what is still missing: with 130 wanted and 100 counted, the limit is 30.
    const int limit = qMin(job.wantedCount - job.fetchedCount, kPageLimit);
    const bool online = job.useOnline;
    const quint64 number = m_job;
    const HistoryPageQuery query{job.conversationId, job.isTeam, limit, job.anchorTime, online};
    // The seam keeps a plain function that knows nothing of this object's lifetime, so the answer
    // has to notice by itself when the object is gone.
    const QPointer<Summaries> self(this);
    const auto answer = [self, number, limit, online](bool ok, const QList<MessageInfo> &page) {
        if (!self || number != self->m_job)
            return; // a replaced job's page
        self->collect(page, ok, limit, online);
    };
    // False means no answer will come, so the job must be closed here or it would never finish.
    // What earlier pages brought is still summarised.
    if (!m_seams.readHistoryPage(query, answer))
        buildTranscript();
}

// Takes in one page, then chooses between another page, a switch to the server and the transcript.
// `requested` and `online` describe the query that produced the page.
void Summaries::collect(const QList<MessageInfo> &page, bool ok, int requested, bool online)
{
    if (!m_running)
        return;
    Job &job = *m_running;
    // A failed server page ends the pull; a failed local page reads as a short one.
    if (online && !ok) {
        buildTranscript();
        return;
    }
    const int pageCount = int(page.size());
    int taken = 0;
    qint64 earliest = job.anchorTime;
    for (const MessageInfo &message : page) {
        const QString &id = message.msgId;
        if (!id.isEmpty()) {
            // Skipped before any counting, so a message returned by both the local log and the
            // server neither uses up the wanted count nor appears twice.
            if (job.seenIds.contains(id))
                continue;
            job.seenIds.insert(id);
        }
        ++job.fetchedCount;
        ++taken;
        // Only text enters the transcript, but the count and the anchor advance for every kind;
        // otherwise a run of pictures would be fetched again.
        if (messagekind::is(message, MessageKind::Text) && !message.content.isEmpty())
            job.messages.append(message);
        earliest = qMin(earliest, message.time.toMSecsSinceEpoch());
    }
    // An empty page leaves the anchor alone, so an empty local log still leads to a server query
    // from the starting time.
    if (pageCount > 0) {
        job.anchorTime = earliest;
        if (taken == 0) {
            buildTranscript();
            return;
        }
    }
    // If the local log gives 40 of 100, the next query goes to the server for messages older than
    // those 40. The switch is one way for the rest of the job.
    if (pageCount < requested) {
        if (online) {
            buildTranscript();
            return;
        }
        job.useOnline = true;
    }
    if (job.fetchedCount < job.wantedCount)
        fetchNextPage();
    else
        buildTranscript();
}

void Summaries::buildTranscript()
{
    if (!m_running)
        return;
    // The job now lives only until this method returns, and m_running is null while the signals
    // below run, so their slots may safely call summarize.
    const std::unique_ptr<Job> job = std::move(m_running);
    const QString transcript =
        transcriptOf(job->messages, job->isTeam, job->peerName, m_seams.nameOf);
    qCDebug(lcSummaries).noquote()
        << "[Summaries] 总结记录拉取完成, 消息:" << job->fetchedCount
        << "文本:" << job->messages.size() << "长度:" << transcript.size();
    if (transcript.isEmpty()) {
        emit summaryFinished(false, emptyTranscriptText());
        return;
    }
    const quint64 number = m_job;
    emit summaryProgress(QStringLiteral("AI 正在总结…"));
    // Emitting runs directly connected slots at once; if one of them started a new job, this
    // transcript is dropped unsent.
    if (number == m_job)
        requestCompletion(transcript);
}

void Summaries::requestCompletion(const QString &transcript)
{
    const QString key =
        m_completionKey.isEmpty() ? buildconfig::aiCompletionKey() : m_completionKey;
    if (key.isEmpty()) {
        qCDebug(lcSummaries).noquote() << "[Summaries] AI 总结服务密钥未配置，不发送请求";
        emit summaryFinished(false, QStringLiteral("未配置 AI 服务密钥"));
        return;
    }
    const QString origin =
        m_completionOrigin.isEmpty() ? buildconfig::aiCompletionOrigin() : m_completionOrigin;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/api/v1/apps/") +
                                 buildconfig::aiCompletionAppId() + QStringLiteral("/completion")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + key.toUtf8());
    request.setTransferTimeout(kCompletionTimeoutMs);
    // The upload's overall deadline is the same 120 s.
    request.setAttribute(replyguard::kUploadAttribute, true);
    QNetworkReply *reply = m_backend->networkManager()->post(request, completionBody(transcript));
    qCDebug(lcSummaries).noquote()
        << "[Summaries] AI 总结请求已发送，文本长度:" << transcript.size();
    const quint64 number = m_job;
    // With `this` as context, the connection ends with the object and the lambda never runs on a
    // destroyed one.
    connect(reply, &QNetworkReply::finished, this, [this, reply, number] {
        // Read even after an error, because an HTTP error reply can carry a JSON body whose
        // message is shown below.
        const QByteArray body = reply->readAll();
        const bool failed = reply->error() != QNetworkReply::NoError;
        const QString errorText = replyguard::errorText(reply);
        reply->deleteLater();
        if (number != m_job) {
            qCDebug(lcSummaries).noquote() << "[Summaries] 丢弃已被替换的总结任务的回答";
            return;
        }
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        const QString text =
            json.value(QLatin1String("output")).toObject().value(QLatin1String("text")).toString();
        // Both are needed: a reply without a transport error may still lack output.text, and that
        // is reported as a failure.
        if (!failed && !text.isEmpty()) {
            qCDebug(lcSummaries).noquote() << "[Summaries] AI 总结完成，长度:" << text.size();
            emit summaryFinished(true, text);
            return;
        }
        QString message = json.value(QLatin1String("message")).toString();
        if (message.isEmpty())
            message = failed ? errorText : QStringLiteral("AI 服务异常");
        qCDebug(lcSummaries).noquote() << "[Summaries] AI 总结失败:" << reply->error();
        emit summaryFinished(false, message);
    });
}
