/*
 * Answers completion requests with a summary worked out from the prompt itself. The handler checks
 * the bearer token against aiCompletionKey instead of asking for a signed-in account, then hands
 * the prompt to demoSummary and wraps the text in "output".
 */
#include "devserver/FakeBackend.h"

#include <BuildConfig.h>

#include <QSet>
#include <QStringList>

// The AI application-completion service that summarises conversations.

namespace {

// A transcript's lines read "speaker：text"; the demo names who spoke and quotes the last line.
QString demoSummary(const QString &prompt)
{
    // Blank lines are dropped here, so they count neither as messages nor as the last line.
    const QStringList lines = prompt.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A speaker is the text before the first full-width colon. A line without one counts whole, as
    // a speaker of its own.
    QSet<QString> speakers;
    for (const QString &line : lines)
        speakers.insert(line.section(QStringLiteral("："), 0, 0));
    // Everything after the first colon is kept, later colons included; a last line without a colon
    // gives an empty quote.
    const QString last =
        lines.isEmpty() ? QString() : lines.last().section(QStringLiteral("："), 1);
    // The quoted text is filled in last, so a "%1" inside it is not taken for a place marker.
    return QStringLiteral("演示总结：这段聊天共 %1 条消息，%2 人发言。\n最近一句：%3")
        .arg(lines.size())
        .arg(speakers.size())
        .arg(last);
}

} // namespace

QString FakeBackend::aiAppCompletionPath()
{
    return QStringLiteral("/api/v1/apps/%1/completion").arg(buildconfig::aiCompletionAppId());
}

void FakeBackend::installCompletionRoutes()
{
    route("POST", aiAppCompletionPath(), [this](const RecordedRequest &request) {
        // With no key set, every request is refused, even one whose token is empty as well.
        if (aiCompletionKey.isEmpty() || request.bearerToken() != aiCompletionKey) {
            FakeReply refused = FakeReply::json(
                {{QStringLiteral("code"), QStringLiteral("InvalidApiKey")},
                 {QStringLiteral("message"), QStringLiteral("Invalid API-key provided.")}});
            refused.status = 401;
            return refused;
        }
        // Any missing level reads as empty, so a request without a prompt gets a summary of 0
        // messages, not an error.
        const QString prompt = request.json()
                                   .value(QStringLiteral("input"))
                                   .toObject()
                                   .value(QStringLiteral("prompt"))
                                   .toString();
        const QJsonObject output{{QStringLiteral("text"), demoSummary(prompt)},
                                 {QStringLiteral("finish_reason"), QStringLiteral("stop")}};
        return FakeReply::json(
            {{QStringLiteral("output"), output},
             {QStringLiteral("request_id"), QStringLiteral("demo-%1").arg(++entrySerial)}});
    });
}
