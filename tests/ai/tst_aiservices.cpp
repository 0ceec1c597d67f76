// The AI feature services built alone over a back-end client and a scripted network: memos, the
// bot stream and summaries need nothing else from the program, and summaries read the IM layer
// only through their seams.
#include "ai/AiStream.h"
#include "ai/MemoApi.h"
#include "ai/Summaries.h"
#include "core/BackendClient.h"
#include "core/Clock.h"
#include "support/ScriptedNetworkManager.h"
#include "support/TestMain.h"

#include <BuildConfig.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTimer>

using namespace testsupport;

namespace {

const QString kToken = QStringLiteral("tk-9");
// The moment the clock is stopped at for the summary; message times are given as distances back
// from it.
const qint64 kNowMs = 1700000000000;

ScriptedResponse answerWith(const QByteArray &body)
{
    ScriptedResponse response;
    response.body = body;
    return response;
}

// One event of the stream: "data: ", the JSON with the fragment under choices[0].delta.content,
// and a blank line to end it. The JSON has to be compact, because a line break inside it would end
// the data line early.
QByteArray sse(const QString &fragment)
{
    const QJsonObject delta{{"content", fragment}};
    const QJsonObject event{{"choices", QJsonArray{QJsonObject{{"delta", delta}}}}};
    return "data: " + QJsonDocument(event).toJson(QJsonDocument::Compact) + "\n\n";
}

// The kind is set to Text outright, as summaries take text messages. isSelf decides later whether
// the line is headed "我" or by a name.
MessageInfo text(const QString &id, const QString &sender, bool isSelf, qint64 timeMs,
                 const QString &content)
{
    MessageInfo info;
    info.msgId = id;
    info.senderId = sender;
    info.isSelf = isSelf;
    info.time = QDateTime::fromMSecsSinceEpoch(timeMs);
    info.kind = MessageKind::Text;
    info.content = content;
    return info;
}

// A back-end client with a token whose requests a scripted manager answers.
struct Backend
{
    // The token comes through the seam, so no sign-in is needed. Requests go to the scripted
    // manager, and the base address is put in front of the paths that MemoApi asks for.
    Backend()
        : client(BackendSeams{[] { return kToken; }})
        , manager(new ScriptedNetworkManager)
    {
        client.setNetworkManager(manager);
        client.setBaseUrls({QStringLiteral("http://api.test/app-api")});
    }
    BackendClient client;
    ScriptedNetworkManager *manager;
};

// History pages handed out in order, answered on a later turn as the IM layer answers; the
// queries they answered are kept.
struct ScriptedHistory
{
    QList<QList<MessageInfo>> pages;
    QList<HistoryPageQuery> asked;

    // The lambda keeps a pointer to this object, so the history must outlive the Summaries that
    // uses the seams; the test declares it first for that reason.
    SummariesSeams seams()
    {
        SummariesSeams seams;
        seams.readHistoryPage = [this](const HistoryPageQuery &query,
                                       const SummariesSeams::PageAnswer &answer) {
            asked.append(query);
            // Once the pages run out an empty one is handed over, since takeFirst on an empty list
            // is not allowed.
            const QList<MessageInfo> page =
                pages.isEmpty() ? QList<MessageInfo>() : pages.takeFirst();
            // The answer comes from the event loop, after this call has returned. Callback and
            // page are captured by value because the references passed in may be gone by then.
            QTimer::singleShot(0, [answer, page] { answer(true, page); });
            return true;
        };
        seams.nameOf = [](const QString &accid) {
            // One account has a name. The empty name for all others lets the test see what a line
            // is headed with when the seam knows nothing.
            return accid == QLatin1String("u2") ? QStringLiteral("小明") : QString();
        };
        return seams;
    }
};

} // namespace

class TestAiServices : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test, also after a failed one, so the stopped clock of the summary test
    // does not reach the next.
    void cleanup() { clock::reset(); }

    void memosStandAlone()
    {
        Backend backend;
        MemoApi memos(&backend.client);
        backend.manager->respond("/memo/add-memo", answerWith(R"({"code":200,"msg":"已保存"})"));
        backend.manager->respond("/ai/comment/comments",
                                 answerWith(R"({"code":200,"data":{"list":[{"id":4}]}})"));
        // The spies are attached before the calls, so no signal can be missed.
        QSignalSpy saved(&memos, &MemoApi::memoSaved);
        QSignalSpy posts(&memos, &MemoApi::diaryListLoaded);

        memos.saveMemo(QStringLiteral("标题"), QStringLiteral("正文"));
        memos.fetchDiaryList(1, 20);

        QVERIFY(saved.wait(kTryLimitMs));
        QCOMPARE(saved.first(), (QVariantList{true, QStringLiteral("已保存")}));
        // The list reply may come before or after the saved memo, so it is waited for on its own.
        TRY_COMPARE(posts.size(), 1);
        QCOMPARE(posts.first().at(0).toJsonArray(), (QJsonArray{QJsonObject{{"id", 4}}}));
        // saveMemo is called first, so its request is the first one sent.
        const SentRequest &save = backend.manager->sent.first();
        QCOMPARE(save.request.url().toString(),
                 QStringLiteral("http://api.test/app-api/memo/add-memo"));
        QCOMPARE(save.request.rawHeader("Authorization"), "Bearer " + kToken.toUtf8());
        QCOMPARE(QJsonDocument::fromJson(save.body).object().value("memoDetail").toString(),
                 QStringLiteral("正文"));
    }

    void botStreamStandsAlone()
    {
        Backend backend;
        AiStream stream(&backend.client);
        stream.setBot(QStringLiteral("http://bot.test"), QStringLiteral("bot-key"));
        // Two fragments and the end mark arrive together in one body. They must come out as a
        // single chunk, "你好", and the end mark must not show up as text.
        backend.manager->respond("/api/v3/bots/chat/completions",
                                 answerWith(sse("你") + sse("好") + "data: [DONE]\n\n"));
        QSignalSpy chunks(&stream, &AiStream::aiStreamChunk);
        QSignalSpy finished(&stream, &AiStream::aiStreamFinished);
        QObject owner;

        stream.start(QStringLiteral("问候"), &owner);

        QVERIFY(finished.wait(kTryLimitMs));
        // One arriving body, one text.
        QCOMPARE(chunks.size(), 1);
        QCOMPARE(chunks.at(0).at(0).toString(), QStringLiteral("你好"));
        QCOMPARE(stream.owner(), &owner);
        const QNetworkRequest &sent = backend.manager->sent.first().request;
        QCOMPARE(sent.url().toString(),
                 QStringLiteral("http://bot.test/api/v3/bots/chat/completions"));
        // The bot gets its own key from setBot, not the token of the back-end client.
        QCOMPARE(sent.rawHeader("Authorization"), QByteArray("Bearer bot-key"));
    }

    // A team's history: a short local page sends the pull to the server, whose copy of a message
    // already taken is not taken twice; names come from the seam, own lines read "我".
    void summariesReadThroughTheirSeams()
    {
        // With the clock stopped, the time limit of the first query can be compared exactly with
        // kNowMs.
        clock::setNow(QDateTime::fromMSecsSinceEpoch(kNowMs));
        Backend backend;
        ScriptedHistory history;
        // Each page runs from newest to oldest. The first holds two messages where five are asked
        // for, so it counts as short. The second repeats m1, which is recognised as already taken,
        // and adds m0.
        history.pages = {
            {text("m2", "u2", false, kNowMs - 1000, "晚上好"),
             text("m1", "me", true, kNowMs - 2000, "你好")},
            {text("m1", "me", true, kNowMs - 2000, "你好"),
             text("m0", "u3", false, kNowMs - 3000, "早")},
        };
        Summaries summaries(&backend.client, history.seams());
        summaries.setCompletionService(QStringLiteral("http://ai.test"), QStringLiteral("sk-1"));
        backend.manager->respond("/completion", answerWith(R"({"output":{"text":"三人问好"}})"));
        QSignalSpy progress(&summaries, &Summaries::summaryProgress);
        QSignalSpy finished(&summaries, &Summaries::summaryFinished);

        summaries.summarize(QStringLiteral("team-1"), true, 5, QString());

        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(finished.first(), (QVariantList{true, QStringLiteral("三人问好")}));
        QCOMPARE(progress.size(), 2);
        QCOMPARE(summaries.conversationId(), QStringLiteral("team-1"));
        QCOMPARE(history.asked.size(), 2);
        QCOMPARE(history.asked.at(0).conversationId, QStringLiteral("team-1"));
        QVERIFY(history.asked.at(0).isTeam);
        QCOMPARE(history.asked.at(0).online, false);
        QCOMPARE(history.asked.at(0).limit, 5);
        QCOMPARE(history.asked.at(0).beforeMs, kNowMs);
        QCOMPARE(history.asked.at(1).online, true);
        // Five were wanted and two were taken, so the server is asked for the remaining three.
        QCOMPARE(history.asked.at(1).limit, 3);
        // The second query goes on from the oldest message already taken, m1, sent two seconds
        // before now.
        QCOMPARE(history.asked.at(1).beforeMs, kNowMs - 2000);
        QCOMPARE(backend.manager->sent.size(), 1);
        const SentRequest &sent = backend.manager->sent.first();
        QCOMPARE(sent.request.url().toString(),
                 "http://ai.test/api/v1/apps/" + buildconfig::aiCompletionAppId() + "/completion");
        QCOMPARE(sent.request.rawHeader("Authorization"), QByteArray("Bearer sk-1"));
        // The prompt runs from oldest to newest, the reverse of the pages. u3 has no name and
        // appears by account, the own line is headed "我", and u2 gets the name from the seam. m1
        // stands there once although it was read twice.
        QCOMPARE(QJsonDocument::fromJson(sent.body)
                     .object()
                     .value("input")
                     .toObject()
                     .value("prompt")
                     .toString(),
                 QStringLiteral("u3：早\n我：你好\n小明：晚上好"));
    }

    // The default seams read no history: the job ends with nothing to summarise and asks nothing
    // of the completion service.
    void summariesWithoutAnImLayer()
    {
        Backend backend;
        Summaries summaries(&backend.client, SummariesSeams());
        summaries.setCompletionService(QStringLiteral("http://ai.test"), QStringLiteral("sk-1"));
        QSignalSpy finished(&summaries, &Summaries::summaryFinished);

        summaries.summarize(QStringLiteral("alice"), false, 50, QStringLiteral("爱丽丝"));

        // No waiting is needed: with no history to read, the signal is sent before summarize
        // returns.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first(),
                 (QVariantList{false, QStringLiteral("该范围内没有可总结的文本消息")}));
        QVERIFY(backend.manager->sent.isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestAiServices)
#include "tst_aiservices.moc"
