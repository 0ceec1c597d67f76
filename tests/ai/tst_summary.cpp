// Conversation summaries end to end: the history pull from our IM layer (local log, then the
// server), the transcript, and the completion request against the stand-in.
#include "app/NimService.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <BuildConfig.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using namespace testsupport;

namespace {

// One value serves three places: the service sends it, the fake back end expects it, and
// completionRequest() searches the captured log for it.
const QString kKey = QStringLiteral("sk-0f1e2d3c4b5a69788796a5b4c3d2e1f0");
const QString kEmptyText = QStringLiteral("该范围内没有可总结的文本消息");

// Every Qt message since the last clear. init() empties it after signing in, so a test sees what
// was logged from then on.
QStringList capturedLog;
QtMessageHandler previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    capturedLog << message;
    // Passing the message on keeps the normal test output; the check covers there being no handler
    // to pass it to.
    if (previousHandler)
        previousHandler(type, context, message);
}

// Builds a message whose defaults are a one-to-one session and the text type, so most tests give
// just the sender, receiver, id, time and body.
nim::IMMessage message(const std::string &from, const std::string &to, const std::string &id,
                       int64_t time, const std::string &body, int toType = nim::kSessionTypeP2P,
                       int type = nim::kMessageTypeText)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = to;
    m.to_type = toType;
    m.client_msg_id = id;
    m.time = time;
    m.msg_type = type;
    m.msg_body = body;
    return m;
}

// `count` texts of alice's session, alternating sides, the newest at `newest`, 10 ms apart.
std::vector<nim::IMMessage> chat(const std::string &prefix, int count, int64_t newest)
{
    std::vector<nim::IMMessage> out;
    for (int i = 0; i < count; ++i) {
        const std::string id = prefix + std::to_string(i);
        // Even indexes come from alice and odd ones from "me". chat("l", 20, 5000000) starts with
        // l0 from alice at 5000000 and ends with l19 from "me" at 4999810. The body repeats the
        // id, so each transcript line can be traced back to its message.
        const bool mine = i % 2 == 1;
        out.push_back(message(mine ? "me" : "alice", mine ? "alice" : "me", id, newest - 10 * i,
                              "text " + id));
    }
    return out;
}

struct Query
{
    bool online = false;
    int limit = 0;
    // The point the page reaches back from: the "anchor" argument of a local query, the "end_time"
    // of a server query. One field for both lets pagesAsked() check a mixed sequence with one
    // formula.
    qint64 anchor = 0;
};
using Queries = QList<Query>;

// The history queries made, in order.
Queries queries()
{
    Queries out;
    // The record grows over a whole test, so a test that makes a second pull calls clearCalls()
    // first; other recorded operations are skipped.
    for (const nim::CallRecord &call : nim::testing::calls()) {
        if (call.op == QLatin1String("nim_msglog_query_msg_async"))
            out.append(
                {false, call.args.value("limit").toInt(), call.args.value("anchor").toLongLong()});
        else if (call.op == QLatin1String("nim_msglog_query_msg_online_async"))
            out.append(
                {true, call.args.value("limit").toInt(), call.args.value("end_time").toLongLong()});
    }
    return out;
}

// Turns the list into text such as "local 100, online 80", so a failed comparison shows the whole
// sequence. Anchors are left out and are checked separately where they matter.
QString describe(const Queries &list)
{
    QStringList parts;
    for (const Query &q : list)
        parts << QStringLiteral("%1 %2").arg(q.online ? "online" : "local").arg(q.limit);
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Each test gets a fresh service and fake back end from init(), puts messages in the local log or
// on the server, runs summarize(), and then checks three records: the signal, the history queries
// and the prompt that reached the back end.
class TestSummary : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveService> live;
    // Valid between init() and cleanup() only, since `live` is empty outside a test.
    NimService *service() const { return &live->service; }
    FakeBackend &backend() const { return live->backend; }

    // What one run reported. If no signal came before the time limit, finished stays 0, success
    // false and the text null.
    struct Outcome
    {
        // A count rather than a flag, so that a run which reports its end twice in a row does not
        // pass as one.
        int finished = 0;
        bool success = false;
        QString text;
    };

    // Runs one summary to its end. The spy is connected before the call because the service can
    // report within the call itself, as it does for an empty conversation id.
    Outcome summarize(const QString &id, bool isTeam, int count, const QString &peerName)
    {
        QSignalSpy finished(service(), &NimService::summaryFinished);
        service()->summarizeConversation(id, isTeam, count, peerName);
        // QSignalSpy::wait() waits for a further emission, so calling it after the signal has
        // already come would use up the whole time limit.
        if (finished.isEmpty())
            finished.wait(kTryLimitMs);
        Outcome outcome;
        outcome.finished = int(finished.size());
        if (!finished.isEmpty()) {
            outcome.success = finished.first().at(0).toBool();
            outcome.text = finished.first().at(1).toString();
        }
        return outcome;
    }

    // Counts what arrived at the fake back end. Requests answered by a ScriptedNetworkManager do
    // not get here, which is why timeOutOfItsOwn() reads the manager's own list.
    QList<RecordedRequest> completions() const
    {
        return backend().requestsTo("POST", FakeBackend::aiAppCompletionPath());
    }

    // The transcript is the input.prompt string of the latest completion request, or a null string
    // if none was sent. Splitting an empty string still gives one part, so a line count of 1 means
    // something only together with a successful outcome.
    QString lastPrompt() const
    {
        const QList<RecordedRequest> sent = completions();
        return sent.isEmpty()
                   ? QString()
                   : sent.last().json().value("input").toObject().value("prompt").toString();
    }

private slots:
    // Installed once for the whole class; the handler returned here is both the one messages are
    // forwarded to and the one cleanupTestCase() puts back.
    void initTestCase() { previousHandler = qInstallMessageHandler(captureMessage); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void init()
    {
        nim::testing::reset();
        live = std::make_unique<LiveService>(accountFor(8, QStringLiteral("13900000008")));
        // Checked first because the completion origin below is built from the back end's port.
        QVERIFY(live->listening);
        // Both sides must hold the same key: with a different one the back end refuses the
        // request, as the end of completionNetworkError() shows.
        backend().aiCompletionKey = kKey;
        service()->aiCompletionKey = kKey;
        service()->aiCompletionOrigin = QStringLiteral("http://localhost:%1").arg(backend().port());
        QVERIFY(signInToSdk(service()));
        // Cleared last, so that messages from setting up and signing in do not count towards the
        // test.
        capturedLog.clear();
    }
    void cleanup()
    {
        service()->cleanup();
        live.reset();
        nim::testing::reset();
    }

    void pagesAsked_data()
    {
        // `count` is what the caller asks for, `logged` how many messages the local log holds,
        // `asked` the expected queries as describe() writes them, and `lines` the length of the
        // transcript.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("logged");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("lines");
        // A count of 0 is raised to 1 instead of being refused.
        QTest::newRow("0 pulls one message") << 0 << 50 << "local 1" << 1;
        QTest::newRow("130: 100 then 30") << 130 << 500 << "local 100, local 30" << 130;
        // The log holds 1200, more than the ten pages take, so it is the cap of 1000 that ends
        // this pull and not a lack of messages.
        QTest::newRow("5000 pulls 1000")
            << 5000 << 1200
            << "local 100, local 100, local 100, local 100, local 100, local 100, local 100, "
               "local 100, local 100, local 100"
            << 1000;
        // 20 of 100 arrived, so the server is asked for the missing 80. It holds nothing, and the
        // summary still succeeds with the 20.
        QTest::newRow("a short local page moves to the server, which has no more")
            << 100 << 20 << "local 100, online 80" << 20;
    }
    void pagesAsked()
    {
        QFETCH(int, count);
        QFETCH(int, logged);
        QFETCH(QString, asked);
        QFETCH(int, lines);
        nim::testing::putLoggedMessages(chat("m", logged, 9000000));
        const Outcome outcome = summarize("alice", false, count, "Alice");
        QCOMPARE(outcome.finished, 1);
        QVERIFY2(outcome.success, qPrintable(outcome.text));
        QCOMPARE(describe(queries()), asked);
        QCOMPARE(int(lastPrompt().split('\n').size()), lines);
        // Each page asks before the earliest message taken so far.
        const Queries made = queries();
        // Starts at 1 because the first query has no earlier page. For count 130 the second anchor
        // is 9000000 - 10 * 99 = 8999010, the time of m99. With 20 logged, qMin gives 19 and the
        // server query ends at 8999810, the time of m19.
        for (int i = 1; i < made.size(); ++i)
            QCOMPARE(made[i].anchor, 9000000 - 10 * qint64(qMin(100 * i, logged) - 1));
    }

    void serverPagesSkipDuplicates()
    {
        // 20 local texts; the server holds 5 of them again (stamped earlier) and 30 of its own.
        const std::vector<nim::IMMessage> local = chat("l", 20, 5000000);
        nim::testing::putLoggedMessages(local);
        std::vector<nim::IMMessage> server = chat("s", 30, 4000000);
        for (int i = 0; i < 5; ++i) {
            nim::IMMessage copy = local[size_t(i)];
            // Only the time differs from the local original, so a duplicate cannot be recognised
            // by its time; the message id is what the two share. The new times also put the copies
            // ahead of the server's own 30 texts.
            copy.time = 4500000 - i;
            server.push_back(copy);
        }
        nim::testing::putServerMessages(server);
        QSignalSpy progress(service(), &NimService::summaryProgress);

        const Outcome outcome = summarize("alice", false, 100, "Alice");
        QVERIFY(outcome.success);
        const Queries made = queries();
        QCOMPARE(describe(made), QStringLiteral("local 100, online 80"));
        // The server pull continues from the oldest local message: 5000000 - 190 = 4999810.
        QCOMPARE(made[1].anchor, local.back().time);
        QStringList lines = lastPrompt().split('\n');
        // 20 local and 30 server texts; the 5 copies add nothing.
        QCOMPARE(lines.size(), 50);
        // removeDuplicates() returns how many entries it removed. At 0 the list is unchanged, so
        // the checks of its first and last line still hold.
        QCOMPARE(int(lines.removeDuplicates()), 0);
        // Oldest first: the server's oldest, then up to the local newest.
        QCOMPARE(lines.first(), QStringLiteral("我：text s29"));
        QCOMPARE(lines.last(), QStringLiteral("Alice：text l0"));
        // Two history queries were made but the pull is announced once, followed by one step for
        // the completion.
        QCOMPARE(progress.size(), 2);
        QCOMPARE(progress.at(0).at(0).toString(), QStringLiteral("正在拉取聊天记录…"));
        QCOMPARE(progress.at(1).at(0).toString(), QStringLiteral("AI 正在总结…"));
    }

    void aPageOfSeenMessagesEndsThePull()
    {
        // 30 wanted, 20 local: the server's page of 10 holds only copies of those 20.
        const std::vector<nim::IMMessage> local = chat("l", 20, 5000000);
        nim::testing::putLoggedMessages(local);
        std::vector<nim::IMMessage> copies;
        // The ten newest local messages again, stamped 4000000 down to 3999991, which exactly fill
        // the page of 10 the service asks for.
        for (int i = 0; i < 10; ++i) {
            nim::IMMessage copy = local[size_t(i)];
            copy.time = 4000000 - i;
            copies.push_back(copy);
        }
        // Lies behind the copies, so a second server page would be needed to reach it.
        copies.push_back(message("alice", "me", "older", 3000000, "older"));
        nim::testing::putServerMessages(copies);
        const Outcome outcome = summarize("alice", false, 30, "Alice");
        QVERIFY(outcome.success);
        // The server's page was full and 10 messages were still wanted, yet no further query
        // follows: a page that brings nothing new ends the pull, which otherwise could go on
        // asking without progress.
        QCOMPARE(describe(queries()), QStringLiteral("local 30, online 10"));
        QCOMPARE(lastPrompt().split('\n').size(), 20);
        QVERIFY(!lastPrompt().contains("older"));
    }

    void failedPages()
    {
        // A failed local page is taken in like a short one; a failed server page ends the pull.
        nim::testing::putServerMessages(chat("s", 10, 4000000));
        nim::testing::setNextResult("nim_msglog_query_msg_async", 408);
        Outcome outcome = summarize("alice", false, 50, "Alice");
        QVERIFY(outcome.success);
        QCOMPARE(describe(queries()), QStringLiteral("local 50, online 50"));
        // All ten lines come from the server, which was asked for the full 50 because the local
        // page gave nothing.
        QCOMPARE(lastPrompt().split('\n').size(), 10);

        // Without this the two queries of the first half would still be in queries().
        nim::testing::clearCalls();
        nim::testing::putLoggedMessages(chat("l", 5, 5000000));
        nim::testing::setNextResult("nim_msglog_query_msg_online_async", 408);
        outcome = summarize("alice", false, 50, "Alice");
        QVERIFY(outcome.success);
        // Five local texts leave 45 to ask for. That page fails, and the summary goes ahead with
        // the five instead of reporting an error.
        QCOMPARE(describe(queries()), QStringLiteral("local 50, online 45"));
        QCOMPARE(lastPrompt().split('\n').size(), 5);
    }

    void nothingToSummarize_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("mediaOnly");
        QTest::addColumn<int>("queriesMade");
        // One query, because the three messages fill the requested count of 3: messages without
        // usable text count towards the pull although they give no transcript line.
        QTest::newRow("pictures and voice clips only") << "alice" << true << true << 1;
        QTest::newRow("signed out of the IM SDK") << "alice" << false << false << 0;
        // The log holds five texts in this row, so it is the missing id that stops the summary,
        // before any query.
        QTest::newRow("empty conversation id") << "" << true << false << 0;
    }
    void nothingToSummarize()
    {
        QFETCH(QString, id);
        QFETCH(bool, signedIn);
        QFETCH(bool, mediaOnly);
        QFETCH(int, queriesMade);
        if (mediaOnly) {
            // The third message has the text type but an empty body, so the type alone does not
            // make a message worth a line. The picture's body is not empty, and it is left out all
            // the same.
            nim::testing::putLoggedMessages(
                {message("alice", "me", "p1", 3000, "[图片]", 0, nim::kMessageTypeImage),
                 message("me", "alice", "a1", 2000, "", 0, nim::kMessageTypeAudio),
                 message("alice", "me", "e1", 1000, "", 0, nim::kMessageTypeText)});
        } else {
            nim::testing::putLoggedMessages(chat("l", 5, 5000000));
        }
        service()->sdkLoggedIn = signedIn;
        QSignalSpy finished(service(), &NimService::summaryFinished);
        service()->summarizeConversation(id, false, 3, "Alice");
        // Rows without a query must have reported by the time the call returns, so there is no
        // wait for them and the count below checks just that.
        if (queriesMade > 0)
            QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(finished.first().at(1).toString(), kEmptyText);
        QCOMPARE(int(queries().size()), queriesMade);
        QVERIFY(completions().isEmpty());
        // Put back so that cleanup() finds the service in the state init() left it in.
        service()->sdkLoggedIn = true;
    }

    void labels_data()
    {
        QTest::addColumn<bool>("isTeam");
        QTest::addColumn<QString>("peerName");
        QTest::addColumn<QString>("transcript");
        // alice has an entry in the name cache and bob has none, so this row covers both the
        // cached name and the fallback. The peer name passed in must not appear.
        QTest::newRow("team: name card, else account id; own lines")
            << true << "ignored"
            << "爱丽丝：早\n我：早上好\nbob：开会吗";
        QTest::newRow("one-to-one: the name the dialog passes")
            << false << "Alice"
            << "Alice：早\n我：早上好\nAlice：开会吗";
        // The cache does hold a name for alice here, but a one-to-one transcript does not use it
        // and falls back to the account id.
        QTest::newRow("one-to-one without a name: account id")
            << false << ""
            << "alice：早\n我：早上好\nalice：开会吗";
    }
    void labels()
    {
        QFETCH(bool, isTeam);
        QFETCH(QString, peerName);
        QFETCH(QString, transcript);
        service()->nameCache.insert(QStringLiteral("alice"), QStringLiteral("爱丽丝"));
        if (isTeam) {
            // Given oldest first, while chat() builds its lists newest first; the transcript runs
            // oldest first in both cases.
            nim::testing::putLoggedMessages(
                {message("alice", "t7", "1", 1000, "早", nim::kSessionTypeTeam),
                 message("me", "t7", "2", 2000, "早上好", nim::kSessionTypeTeam),
                 message("bob", "t7", "3", 3000, "开会吗", nim::kSessionTypeTeam)});
        } else {
            nim::testing::putLoggedMessages({message("alice", "me", "1", 1000, "早"),
                                             message("me", "alice", "2", 2000, "早上好"),
                                             message("alice", "me", "3", 3000, "开会吗")});
        }
        const Outcome outcome = summarize(isTeam ? QStringLiteral("t7") : QStringLiteral("alice"),
                                          isTeam, 50, peerName);
        QVERIFY(outcome.success);
        QCOMPARE(lastPrompt(), transcript);
    }

    void longTranscriptKeepsItsNewestEnd()
    {
        // Three lines of 15000, 15000 and 14998 units: 45000 with the two line breaks.
        const std::string a(14998, 'a'), b(14998, 'b'), c(14996, 'c');
        nim::testing::putLoggedMessages({message("me", "alice", "1", 1000, a),
                                         message("me", "alice", "2", 2000, b),
                                         message("me", "alice", "3", 3000, c)});
        // The label 我： is 2 units, so the lines are 2 + 14998, 2 + 14998 and 2 + 14996 units long.
        const QString full = QStringLiteral("我：%1\n我：%2\n我：%3")
                                 .arg(QString::fromStdString(a), QString::fromStdString(b),
                                      QString::fromStdString(c));
        QCOMPARE(full.size(), 45000);
        QVERIFY(summarize("alice", false, 50, "Alice").success);
        QCOMPARE(lastPrompt().size(), 30000);
        // The cut goes by length and not by line. Unit 15000 is the break after the first line, so
        // the prompt begins with that line break: 1 + 15000 + 1 + 14998 = 30000.
        QCOMPARE(lastPrompt(), full.mid(15000));
    }

    void completionRequest()
    {
        nim::testing::putLoggedMessages({message("alice", "me", "1", 1000, "周五聚餐")});
        const Outcome outcome = summarize("alice", false, 50, "Alice");
        QCOMPARE(outcome.finished, 1);
        QVERIFY(outcome.success);
        // No answer is injected here, so this is the fake back end's own reply, which quotes the
        // last message.
        QVERIFY(outcome.text.contains(QStringLiteral("最近一句：周五聚餐")));
        const QList<RecordedRequest> sent = completions();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().path,
                 "/api/v1/apps/" + buildconfig::aiCompletionAppId() + "/completion");
        QCOMPARE(sent.first().header("Authorization"), "Bearer " + kKey.toUtf8());
        QVERIFY(sent.first().header("Content-Type").startsWith("application/json"));
        // Compared byte for byte. QJsonObject keeps its keys sorted, which fixes the order debug,
        // input, parameters; the empty objects must be sent too.
        QCOMPARE(
            sent.first().body,
            QByteArray(R"({"debug":{},"input":{"prompt":"Alice：周五聚餐"},"parameters":{}})"));
        for (const QString &line : std::as_const(capturedLog))
            QVERIFY2(!line.contains(kKey), qPrintable(line));
    }

    void completionAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QByteArray(R"({"output":{"text":"要点：周五聚餐"}})") << 200
                              << true << "要点：周五聚餐";
        // Status 200 is not enough for success: without any text the run fails, and with no
        // message from the service the fixed error text is shown.
        QTest::newRow("empty text, no message")
            << QByteArray(R"({"output":{"text":""}})") << 200 << false << "AI 服务异常";
        QTest::newRow("no output") << QByteArray("{}") << 200 << false << "AI 服务异常";
        QTest::newRow("not JSON") << QByteArray("<html>") << 200 << false << "AI 服务异常";
        // The service's message takes the place of the fixed text when there is one, even with
        // status 200.
        QTest::newRow("the service's message")
            << QByteArray(R"({"output":{"text":""},"message":"Throttling"})") << 200 << false
            << "Throttling";
        // The message is read from an error reply as well, and is shown rather than the code.
        QTest::newRow("refused with a message")
            << QByteArray(R"({"code":"Arrearage","message":"账户欠费"})") << 400 << false
            << "账户欠费";
    }
    void completionAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, success);
        QFETCH(QString, text);
        FakeReply reply;
        reply.body = body;
        reply.status = status;
        // Without a repeat argument the injected reply serves one request, which is all a run
        // sends.
        backend().injectFault("POST", FakeBackend::aiAppCompletionPath(), reply);
        nim::testing::putLoggedMessages({message("alice", "me", "1", 1000, "周五聚餐")});
        const Outcome outcome = summarize("alice", false, 50, "Alice");
        QCOMPARE(outcome.finished, 1);
        QCOMPARE(outcome.success, success);
        QCOMPARE(outcome.text, text);
    }

    void completionNetworkError()
    {
        // The completion host is not the back end: its failure leaves the base URL alone.
        const QString base = service()->baseUrl;
        // The -1 keeps the fault in place until clearFaults(), so a repeated attempt would be cut
        // off as well.
        backend().injectFault("POST", FakeBackend::aiAppCompletionPath(),
                              FakeReply::closeConnection(), -1);
        nim::testing::putLoggedMessages({message("alice", "me", "1", 1000, "周五聚餐")});
        const Outcome outcome = summarize("alice", false, 50, "Alice");
        QCOMPARE(outcome.finished, 1);
        QVERIFY(!outcome.success);
        QVERIFY(!outcome.text.isEmpty());
        // A broken connection must be told apart from an answer without text, which gives this
        // fixed message.
        QVERIFY(outcome.text != QStringLiteral("AI 服务异常"));
        QCOMPARE(service()->baseUrl, base);
        // Needed before the second run, or its request would be cut off too and never reach the
        // key check.
        backend().clearFaults();

        // Any other key is refused with the service's message.
        service()->aiCompletionKey = QStringLiteral("sk-ffffffffffffffffffffffffffffffff");
        const Outcome refused = summarize("alice", false, 50, "Alice");
        QCOMPARE(refused.text, QStringLiteral("Invalid API-key provided."));
    }

    void timeOutOfItsOwn()
    {
        // Takes the place of the real network, so the request object can be inspected, including
        // its timeout, which a server cannot see.
        auto *manager = new ScriptedNetworkManager;
        service()->setNetworkManager(manager);
        const QString base = service()->baseUrl;
        manager->respond("/completion",
                         ScriptedResponse::networkError(QNetworkReply::HostNotFoundError));
        nim::testing::putLoggedMessages({message("alice", "me", "1", 1000, "周五聚餐")});
        const Outcome outcome = summarize("alice", false, 50, "Alice");
        QCOMPARE(outcome.finished, 1);
        QVERIFY(!outcome.success);
        QVERIFY(!outcome.text.isEmpty());
        // One request: a host that cannot be found does not lead to a second attempt.
        QCOMPARE(manager->sent.size(), 1);
        const QNetworkRequest request = manager->sent.first().request;
        // In milliseconds, so two minutes, set on this request itself.
        QCOMPARE(request.transferTimeout(), 120000);
        QCOMPARE(request.url().toString(), service()->aiCompletionOrigin + "/api/v1/apps/" +
                                               buildconfig::aiCompletionAppId() + "/completion");
        QCOMPARE(service()->baseUrl, base);
    }

    void withoutAKeyNothingIsSent()
    {
        // The test needs a build without a key of its own; clearing the service's key is not
        // enough otherwise.
        if (!buildconfig::aiCompletionKey().isEmpty())
            QSKIP("this build has a completion key");
        service()->aiCompletionKey.clear();
        nim::testing::putLoggedMessages({message("alice", "me", "1", 1000, "周五聚餐")});
        const Outcome outcome = summarize("alice", false, 50, "Alice");
        QCOMPARE(outcome.finished, 1);
        QVERIFY(!outcome.success);
        QCOMPARE(outcome.text, QStringLiteral("未配置 AI 服务密钥"));
        // The result is reported without a request, so this gives one sent late the time to show
        // up at the back end.
        QTest::qWait(50);
        QVERIFY(completions().isEmpty());
    }

    void aReplacedJobsAnswersAreDropped()
    {
        nim::testing::putLoggedMessages({message("alice", "me", "a", 1000, "alice 说"),
                                         message("bob", "me", "b", 1000, "bob 说")});
        // Alice's job: its completion is still on the way when Bob's starts.
        backend().injectFault(
            "POST", FakeBackend::aiAppCompletionPath(),
            FakeReply::json({{"output", QJsonObject{{"text", "alice 的总结"}}}}).delayed(400));
        // One spy covers all three jobs, so a report from a replaced job would raise its count.
        QSignalSpy finished(service(), &NimService::summaryFinished);
        service()->summarizeConversation("alice", false, 10, "Alice");
        // Alice's request has to be at the back end before Bob's job starts. That way it takes the
        // single delayed reply, and Bob's gets the normal answer.
        TRY_COMPARE(completions().size(), 1);
        // Bob's job: its first history page is slow, and a third job replaces it meanwhile.
        nim::Answer slow;
        slow.delayMs = 300;
        nim::testing::script("nim_msglog_query_msg_async", slow);
        service()->summarizeConversation("bob", false, 10, "Bob");
        // Same conversation as the job it replaces, so comparing conversation ids could not tell
        // their answers apart. The peer name "Bob 2" shows in the prompt which of the two got
        // through.
        service()->summarizeConversation("bob", false, 10, "Bob 2");

        TRY_COMPARE(finished.size(), 1);
        // Longer than both delays, 400 ms for Alice's answer and 300 ms for the slow page, so a
        // late report would have come by now.
        QTest::qWait(600);
        QCOMPARE(finished.size(), 1);
        QVERIFY(finished.first().at(0).toBool());
        QVERIFY(finished.first().at(1).toString().contains(QStringLiteral("最近一句：bob 说")));
        // Alice's request and the third job's. The second job was replaced while its history page
        // was pending and never got as far as a request.
        QCOMPARE(completions().size(), 2);
        QCOMPARE(lastPrompt(), QStringLiteral("Bob 2：bob 说"));
        QCOMPARE(service()->summaryConversationId(), QStringLiteral("bob"));
    }
};

NUVARIN_TEST_MAIN(TestSummary)
#include "tst_summary.moc"
