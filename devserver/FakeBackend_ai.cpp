/*
 * Serves chat completions from one route that checks the bearer key, then replies with a whole
 * JSON answer or a stream, as the request's stream flag says. Each form has its own queue of
 * prepared replies, used up in the order they were added; with the queue empty, the answer is made
 * from the prompt by demoAnswer. A stream is only described in its FakeReply, as chunks and flags,
 * and sendChunks later plays it out on a timer.
 */
#include "devserver/FakeBackend.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

// The AI bot's chat completions, answered as server-sent events, and the AI panel's scene
// dictionary on the back end.

namespace {

// What an endless stream leaves unsent before it waits for the client.
constexpr qint64 kEndlessBacklogBytes = 64 * 1024;

QJsonObject sceneEntry(const QString &label, const QString &value, const QString &remark)
{
    return {{QStringLiteral("dictLabel"), label},
            {QStringLiteral("dictValue"), value},
            {QStringLiteral("remark"), remark},
            {QStringLiteral("dictType"), QStringLiteral("ai_scene")}};
}

// The demo's answer: a scene prompt's text after its colon, rewritten a little; a question is
// answered in a few sentences.
QString demoAnswer(const QString &prompt)
{
    // Cuts at the first full-width colon, so later colons in the user's own text survive:
    // 请将以下内容翻译成英文：你好 gives 你好，麻烦你了，谢谢！ A prompt that ends in its only colon is treated as a
    // question.
    const qsizetype colon = prompt.indexOf(QStringLiteral("："));
    if (colon >= 0 && colon + 1 < prompt.size())
        return prompt.mid(colon + 1).trimmed() + QStringLiteral("，麻烦你了，谢谢！");
    return QStringLiteral("关于「%1」：这是 Tuppo 在演示环境里的回答。"
                          "答案会一段一段地出现，就像真正的 AI 在思考一样。")
        .arg(prompt);
}

QString promptOf(const RecordedRequest &request)
{
    // Only the first message counts. A missing or mistyped part yields an empty string, since Qt's
    // JSON lookups fall back to empty values.
    return request.json()
        .value(QStringLiteral("messages"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("content"))
        .toString();
}

} // namespace

QString FakeBackend::aiCompletionsPath()
{
    return QStringLiteral("/api/v3/bots/chat/completions");
}

QByteArray FakeBackend::aiEvent(const QString &text)
{
    // Compact JSON escapes line breaks in the text, so the event stays on one data line; the blank
    // line after it ends the event.
    const QJsonObject delta{{QStringLiteral("content"), text}};
    const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("delta"), delta}};
    const QJsonObject event{{QStringLiteral("object"), QStringLiteral("chat.completion.chunk")},
                            {QStringLiteral("choices"), QJsonArray{choice}}};
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

// Chunks go out byte for byte, so the caller supplies the event framing and any closing [DONE]
// event, for example with aiEvent.
void FakeBackend::queueAiStream(const QList<QByteArray> &chunks, bool leaveOpen)
{
    FakeReply reply;
    reply.contentType = QByteArrayLiteral("text/event-stream; charset=utf-8");
    reply.chunks = chunks;
    reply.leaveOpen = leaveOpen;
    queuedAiStreams.append(reply);
}

void FakeBackend::queueEndlessAiStream(const QList<QByteArray> &chunks)
{
    queueAiStream(chunks, true);
    // Marks the reply just appended. The chunks must not be empty, because sendChunks picks one by
    // the remainder of their count.
    queuedAiStreams.last().repeatChunks = true;
}

QJsonArray FakeBackend::demoAiScenes()
{
    // Each remark has a full-width colon before $message, which is where demoAnswer splits the
    // finished prompt.
    return {sceneEntry(QStringLiteral("润色"), QStringLiteral("polish"),
                       QStringLiteral("请帮我润色以下文字，使其更加流畅优美：$message")),
            sceneEntry(QStringLiteral("翻译"), QStringLiteral("translate"),
                       QStringLiteral("请将以下内容翻译成英文：$message")),
            sceneEntry(QStringLiteral("客气"), QStringLiteral("polite"),
                       QStringLiteral("请把下面这句话说得更客气一些：$message")),
            sceneEntry(QStringLiteral("幽默"), QStringLiteral("humor"),
                       QStringLiteral("请将以下内容改写为幽默风趣的风格：$message"))};
}

void FakeBackend::queueAiAnswer(const FakeReply &reply)
{
    queuedAiAnswers.append(reply);
}

FakeReply FakeBackend::wholeAiAnswer(const RecordedRequest &request)
{
    if (!queuedAiAnswers.isEmpty())
        return queuedAiAnswers.takeFirst();
    const QJsonObject message{{QStringLiteral("role"), QStringLiteral("assistant")},
                              {QStringLiteral("content"), demoAnswer(promptOf(request))}};
    const QJsonObject choice{{QStringLiteral("index"), 0}, {QStringLiteral("message"), message}};
    return FakeReply::json({{QStringLiteral("object"), QStringLiteral("chat.completion")},
                            {QStringLiteral("choices"), QJsonArray{choice}}});
}

void FakeBackend::installAiRoutes()
{
    route("POST", aiCompletionsPath(), [this](const RecordedRequest &request) {
        // With no aiBotKey set, every request is refused, even one that sends no key.
        if (aiBotKey.isEmpty() || request.bearerToken() != aiBotKey) {
            const QJsonObject error{
                {QStringLiteral("code"), QStringLiteral("AuthenticationError")},
                {QStringLiteral("message"), QStringLiteral("The API key is invalid.")}};
            FakeReply refused = FakeReply::json({{QStringLiteral("error"), error}});
            refused.status = 401;
            return refused;
        }
        // A request without the stream field counts as not streaming.
        if (!request.json().value(QStringLiteral("stream")).toBool())
            return wholeAiAnswer(request);
        FakeReply reply;
        if (!queuedAiStreams.isEmpty()) {
            reply = queuedAiStreams.takeFirst();
        } else {
            reply.contentType = QByteArrayLiteral("text/event-stream; charset=utf-8");
            const QString answer = demoAnswer(promptOf(request));
            // Three UTF-16 units an event, the last one taking what is left: 8 units go out as 3,
            // 3 and 2.
            for (qsizetype i = 0; i < answer.size(); i += 3)
                reply.chunks.append(aiEvent(answer.mid(i, 3)));
            reply.chunks.append(QByteArrayLiteral("data: [DONE]\n\n"));
        }
        // Set for queued streams too, so the interval in force when the request arrives decides
        // the pace.
        reply.chunkIntervalMs = aiChunkIntervalMs;
        return reply;
    });
    aiScenes = demoAiScenes();
    // The handler reads aiScenes at each request, so a later change to the list shows in the next
    // reply.
    route("GET", QStringLiteral("/dic-data/list-by-dic-type/ai_scene"),
          [this](const RecordedRequest &) { return FakeReply::ok(aiScenes); });
}

void FakeBackend::sendChunks(QTcpSocket *socket, const FakeReply &reply)
{
    // No Content-Length is sent, so the client learns where the body ends only when the connection
    // closes.
    socket->write("HTTP/1.1 " + QByteArray::number(reply.status) +
                  " OK\r\nContent-Type: " + reply.contentType +
                  "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
    // The socket owns the timer, so ticks cannot outlive the connection object.
    auto *tick = new QTimer(socket);
    // The position is shared through a pointer because it must outlast this function and the
    // lambda's own captures are read-only.
    auto next = std::make_shared<qsizetype>(0);
    QObject::connect(tick, &QTimer::timeout, socket, [socket, tick, next, reply] {
        if (reply.repeatChunks) {
            // A chunk a tick; without a pause between chunks, as many as the socket takes.
            const auto room = [socket] {
                return socket->state() == QAbstractSocket::ConnectedState &&
                       socket->bytesToWrite() < kEndlessBacklogBytes;
            };
            if (socket->state() != QAbstractSocket::ConnectedState)
                tick->stop();
            // The counter only grows and the remainder wraps it: three chunks go out as 0, 1, 2,
            // 0. With the backlog full, this tick writes nothing and the next one tries again.
            for (bool more = room(); more; more = reply.chunkIntervalMs == 0 && room())
                socket->write(reply.chunks.at((*next)++ % reply.chunks.size()));
            return;
        }
        if (*next < reply.chunks.size()) {
            socket->write(reply.chunks.at((*next)++));
            socket->flush();
            return;
        }
        // Reached one tick after the last chunk: two chunks at 50 ms go out at about 50 and 100,
        // and the close follows at 150. Qt sends pending bytes before it disconnects.
        tick->stop();
        if (!reply.leaveOpen)
            socket->disconnectFromHost();
    });
    tick->start(reply.chunkIntervalMs);
}
