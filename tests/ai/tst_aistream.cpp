// The AI bot stream against the stand-in: the request on the wire, the event stream cut at every
// awkward place, its ends (normal, refused, cut off, superseded, aborted), a missing key, the
// stream's exemption from the back end's reply bounds, and the scene dictionary.
#include "ai/AiEventDecoder.h"
#include "ai/AiScenes.h"
#include "ai/AiStream.h"
#include "app/NimService.h"
#include "core/BackendNetworkManager.h"
#include "support/EndlessServer.h"
#include "support/LogCapture.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <BuildConfig.h>

#include <QJsonArray>
#include <QNetworkReply>
#include <QSignalSpy>

using namespace testsupport;
using Chunks = QList<QByteArray>;

namespace {

const QString kKey = QStringLiteral("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
// No Content-Length is given, so by the rules of HTTP the body runs until the connection closes,
// which lets a server send events without end after this head.
const QByteArray kEndlessHead = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                                "Connection: close\r\n\r\n";

// Lives from initTestCase to cleanupTestCase and so gathers the lines of all tests; one that wants
// only its own lines clears it first.
std::unique_ptr<LogCapture> capturedLog;

QByteArray sse(const QString &text)
{
    return FakeBackend::aiEvent(text);
}

// Collects the first argument of each emission, in order. It serves aiStreamChunk and
// aiStreamError alike, as both carry their text there.
QStringList texts(const QSignalSpy &spy)
{
    QStringList list;
    for (const QList<QVariant> &arguments : spy)
        list << arguments.at(0).toString();
    return list;
}

} // namespace

// Tests reach into the service's members to shorten limits and to see the buffer and the running
// reply. The service is new each time, so a changed key, time-out or decoder bound does not leak
// into the next test.
class TestAiStream : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveService> live;
    NimService *service() const { return &live->service; }
    FakeBackend &backend() const { return live->backend; }
    int completionRequests() const
    {
        return int(backend().requestsTo("POST", FakeBackend::aiCompletionsPath()).size());
    }

private slots:
    void initTestCase() { capturedLog = std::make_unique<LogCapture>(); }
    void cleanupTestCase() { capturedLog.reset(); }

    // The key is set on both sides: the backend's copy is the one it accepts, the service's the
    // one it sends, and a test makes them differ to be refused. The port is of use only if the
    // backend listens, hence that check first.
    void init()
    {
        live = std::make_unique<LiveService>(accountFor(7, QStringLiteral("13900000007")));
        QVERIFY(live->listening);
        backend().aiBotKey = kKey;
        // The pause gives each chunk a chance to arrive as a read of its own; without it loopback
        // could join them and hide the cuts the tests make.
        backend().aiChunkIntervalMs = 15;
        service()->aiBotKey = kKey;
        service()->aiBotOrigin = QStringLiteral("http://localhost:%1").arg(backend().port());
    }
    void cleanup() { live.reset(); }

    void requestOnTheWire()
    {
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        service()->startAiStream(QStringLiteral(" 原样的提示 "), this);
        // Checked before the event loop runs again: startAiStream itself sets the owner, not the
        // arriving reply.
        QCOMPARE(service()->aiStreamOwner(), this);
        QVERIFY(finished.wait(kTryLimitMs));
        const QList<RecordedRequest> sent =
            backend().requestsTo("POST", FakeBackend::aiCompletionsPath());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), "Bearer " + kKey.toUtf8());
        QVERIFY(sent.first().header("Content-Type").startsWith("application/json"));
        const QJsonObject message{{"role", "user"}, {"content", " 原样的提示 "}};
        const QJsonObject body{{"model", "bot-" + buildconfig::aiBotId()},
                               {"stream", true},
                               {"messages", QJsonArray{message}}};
        // QJsonObject keeps its keys sorted, so the expected bytes run messages, model, stream
        // whatever the order written above. The prompt's outer spaces must survive as well.
        QCOMPARE(sent.first().body, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // The answer's text comes whole and in order however the events are cut; the events of one
    // arriving chunk go on together, never one signal per event.
    void eventStream_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QString>("answer");
        const QByteArray hello = sse(QStringLiteral("你好"));
        // 你 is the three bytes E4 BD A0. Index + 2 leaves two of them in the first chunk and one
        // in the second, so turning each chunk into text by itself would spoil the character.
        const qsizetype inChar = hello.indexOf("\xe4\xbd\xa0") + 2;
        QTest::newRow("cut inside a line and a UTF-8 character")
            << Chunks{hello.left(inChar), hello.mid(inChar) + sse("！")} << "你好！";
        // The blank line that closes the first event comes only with the next chunk, and each line
        // feed has a CR before it; neither may disturb the text.
        QTest::newRow("CR LF")
            << Chunks{"data: {\"choices\":[{\"delta\":{\"content\":\"回\"}}]}\r\n",
                      "\r\n" + sse("答")}
            << "回答";
        // All three go out as one chunk, so the size check in eventStream allows a single signal
        // for them.
        QTest::newRow("several events a chunk")
            << Chunks{sse("一") + sse("二") + sse("三")} << "一二三";
        // [DONE] does not stop the decoding: 后 behind it still counts. trimmed() takes the line
        // feeds off 尾, so its line never completes and is dropped when the stream ends.
        QTest::newRow("[DONE] then more, then a last line without LF")
            << Chunks{sse("前") + "data: [DONE]\n" + sse("后"), sse("尾").trimmed()} << "前后";
        // An event field, broken JSON and an upper-case DATA are passed over without an error.
        // mid(6) removes the usual six-character prefix, so a good payload stands behind the wrong
        // spelling.
        QTest::newRow("bad lines skipped")
            << Chunks{"event: x\ndata: {oops\nDATA: " + sse("大写").mid(6), sse("好")} << "好";
    }
    void eventStream()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QString, answer);
        backend().queueAiStream(chunks);
        QSignalSpy chunk(service(), &NimService::aiStreamChunk);
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        QSignalSpy failed(service(), &NimService::aiStreamError);
        service()->startAiStream(QStringLiteral("问"), this);
        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(texts(chunk).join(QString()), answer);
        QVERIFY(!texts(chunk).contains(QString()));
        // At most, not exactly: two chunks may arrive in one read and give fewer signals, but a
        // signal per event would exceed the count where one chunk holds three.
        QVERIFY(chunk.size() <= chunks.size());
        QCOMPARE(failed.size(), 0);
        QVERIFY(!service()->aiStreamReply);
    }

    // A stream left open and then silent is cut off by the transfer time-out: a failure the
    // listeners hear of, never silence.
    void silentStreamEndsAsTimedOut()
    {
        // The transfer time-out measures time without progress, so the first event starts it
        // afresh and it strikes 400 ms into the silence.
        service()->networkManager->setTransferTimeout(400);
        backend().queueAiStream({sse("一半")}, true);
        QSignalSpy chunk(service(), &NimService::aiStreamChunk);
        QSignalSpy failed(service(), &NimService::aiStreamError);
        service()->startAiStream(QStringLiteral("问"), this);
        QVERIFY(failed.wait(kTryLimitMs));
        QCOMPARE(texts(chunk), QStringList{"一半"});
        QCOMPARE(texts(failed), QStringList{"请求超时"});
    }

    // Longer than the back end's overall deadline and larger than its reply cap, the stream
    // still ends normally.
    void streamHasNoDeadlineNorSizeCap()
    {
        auto *manager = qobject_cast<BackendNetworkManager *>(service()->networkManager);
        QVERIFY(manager);
        manager->setDeadlines(300, 300);
        // Lines that start with a colon are comments in an event stream: they add bytes but no
        // text. Each ends in a line feed, so the decoder need not hold on to it.
        const QByteArray comment = ": " + QByteArray(512 * 1024, 'k') + "\n";
        Chunks chunks;
        for (int i = 0; i < 18; ++i)
            chunks << comment;
        chunks << sse("完");
        // 19 chunks have 18 gaps of 80 ms, about 1.4 s against the 300 ms set above, and the
        // comments alone come to 18 × 512 KiB = 9 MiB.
        backend().aiChunkIntervalMs = 80;
        backend().queueAiStream(chunks);
        QSignalSpy chunk(service(), &NimService::aiStreamChunk);
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        QSignalSpy failed(service(), &NimService::aiStreamError);
        service()->startAiStream(QStringLiteral("长"), this);
        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(texts(failed), QStringList());
        QCOMPARE(texts(chunk), QStringList{"完"});
    }

    // A server that never stops, or never ends a line, gets an answer's worth of text read and
    // its stream ended as too long; one that drips forever is ended by the answer's deadline.
    // Either way the stream is over and the next question can go.
    void hostileStreams_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<int>("intervalMs");
        QTest::addColumn<bool>("cut");
        QTest::newRow("endless events") << Chunks{sse("这是没有尽头的回答")} << 0 << true;
        // 字 takes 3 bytes in UTF-8, so under the 4096-byte bound 1365 events (4095 bytes) fit and
        // the next one would pass it.
        QTest::newRow("one-character events") << Chunks{sse("字")} << 0 << true;
        // Neither chunk holds a line feed, so the event never completes and yields no text; the
        // bound therefore has to count the unfinished line too.
        QTest::newRow("one endless event")
            << Chunks{"data: {\"choices\":[{\"delta\":{\"content\":\"", QByteArray(64 * 1024, 'x')}
            << 0 << true;
        QTest::newRow("no line feed") << Chunks{QByteArray(64 * 1024, ' ')} << 0 << true;
        // At one event every 20 ms, 1500 ms bring about 75 events or 225 bytes, far below 4096, so
        // the deadline is what ends this row.
        QTest::newRow("a drip") << Chunks{sse("滴")} << 20 << false;
    }
    void hostileStreams()
    {
        QFETCH(Chunks, chunks);
        QFETCH(int, intervalMs);
        QFETCH(bool, cut);
        // An answer's bound of a few kilobytes: the endless events end soon whatever the build.
        constexpr qsizetype kBound = 4 * 1024;
        service()->aiStreamDecoder = AiEventDecoder(kBound);
        // A drip ends by the deadline, shortened here; the rest must end long before it.
        service()->aiAnswerDeadlineMs = cut ? NimService::kAiAnswerDeadlineMs : 1500;
        backend().aiChunkIntervalMs = intervalMs;
        backend().queueEndlessAiStream(chunks);
        QSignalSpy chunk(service(), &NimService::aiStreamChunk);
        QSignalSpy truncated(service(), &NimService::aiStreamTruncated);
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        QSignalSpy failed(service(), &NimService::aiStreamError);
        service()->startAiStream(QStringLiteral("问"), this);
        // Either end stops the wait; which one it should have been is judged below by cut.
        TRY_VERIFY(!finished.isEmpty() || !failed.isEmpty());
        QVERIFY(!service()->aiStreamReply);
        // The end has to empty the buffer too, or an unfinished line would run into the first line
        // of the next answer.
        QCOMPARE(service()->aiStreamDecoder.buffered(), 0);
        // The bound is in UTF-8 bytes, so the text is converted back before it is measured; the
        // QString length would count 字 as 1 instead of 3.
        QVERIFY(texts(chunk).join(QString()).toUtf8().size() <= kBound);
        if (cut) {
            // An answer cut at its bound counts as finished, with aiStreamTruncated sent besides,
            // and not as an error.
            QCOMPARE(truncated.size(), 1);
            QCOMPARE(finished.size(), 1);
            QCOMPARE(failed.size(), 0);
        } else {
            QCOMPARE(truncated.size(), 0);
            QVERIFY(!chunk.isEmpty());
            QCOMPARE(texts(failed), QStringList{"请求超时"});
        }
        // In the drip row the 1500 ms deadline still stands, so the second answer is sent without
        // pauses.
        backend().aiChunkIntervalMs = 0;
        // Cleared so that only the second answer is searched. finished may keep its old entry, as
        // wait() needs a new emission.
        chunk.clear();
        service()->startAiStream(QStringLiteral("再问"), this);
        QVERIFY(finished.wait(kTryLimitMs));
        QVERIFY(texts(chunk).join(QString()).contains(QStringLiteral("再问")));
    }

    // One-character events as fast as loopback goes, from a sender this thread cannot hold
    // back: the stream takes at most its chunk a read and hands the events of each read on as
    // one text, keeping only the line the read cut, and the answer ends at its bound.
    void oneCharacterEventsComeInBoundedReads()
    {
        // The block is built from whole events only, so repeating it leaves no broken event at the
        // seam.
        const QByteArray event = sse(QStringLiteral("字"));
        QByteArray events;
        while (events.size() < 64 * 1024)
            events += event;
        EndlessServer endless(kEndlessHead, events);
        QVERIFY(endless.isListening());
        service()->aiBotOrigin = endless.url(QString());
        QSignalSpy chunk(service(), &NimService::aiStreamChunk);
        QSignalSpy truncated(service(), &NimService::aiStreamTruncated);
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        qsizetype mostHeld = 0;
        // The lambdas capture locals by reference while the service outlives this function; with
        // context as the receiver their connections go when the function is left.
        QObject context;
        // buffered() is sampled while the signal is being emitted, which shows what the decoder
        // kept back from the read that gave this text.
        connect(service(), &NimService::aiStreamChunk, &context,
                [&] { mostHeld = std::max(mostHeld, service()->aiStreamDecoder.buffered()); });
        service()->startAiStream(QStringLiteral("问"), this);
        // The reply exists as soon as startAiStream returns and no event has run since, so the
        // readyRead counter connected below misses no read.
        QNetworkReply *reply = service()->aiStreamReply;
        QVERIFY(reply);
        // With a limit on the read buffer Qt stops taking data from the socket once it is full;
        // without one the data would pile up as fast as the sender writes.
        QCOMPARE(reply->readBufferSize(), AiStream::kReadChunkBytes);
        int reads = 0;
        connect(reply, &QNetworkReply::readyRead, &context, [&] { ++reads; });
        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(truncated.size(), 1);
        const QStringList handedOn = texts(chunk);
        const QString answer = handedOn.join(QString());
        // A character is 3 bytes, so the last one that fits ends at most 2 bytes below the bound:
        // the answer is filled up, not stopped early.
        QVERIFY(answer.toUtf8().size() > AiEventDecoder::kMaxAnswerBytes - 3);
        // 0x5B57 is 字; a character damaged at the edge of a read would show here as another code.
        QCOMPARE(answer, QString(answer.size(), QChar(0x5B57)));
        // A read holds the chunk at most: its whole events, and the start of one more that the
        // decoder keeps for the next read, so a text has a character for each of those.
        const qsizetype mostPerRead = AiStream::kReadChunkBytes / event.size() + 1;
        for (const QString &text : handedOn)
            QVERIFY2(text.size() <= mostPerRead, qPrintable(QString::number(text.size())));
        QVERIFY2(mostHeld < event.size(), qPrintable(QString::number(mostHeld)));
        // Thousands of events, never more than a text a read.
        QVERIFY2(handedOn.size() <= reads,
                 qPrintable(QStringLiteral("%1 texts, %2 reads").arg(handedOn.size()).arg(reads)));
    }

    // What the stream above costs this machine: the whole answer, and the longest turn of the
    // event loop meanwhile. Reported, not judged.
    void oneCharacterEventsSpeed()
    {
        QByteArray events;
        while (events.size() < 64 * 1024)
            events += sse(QStringLiteral("字"));
        EndlessServer endless(kEndlessHead, events);
        QVERIFY(endless.isListening());
        service()->aiBotOrigin = endless.url(QString());
        QSignalSpy chunk(service(), &NimService::aiStreamChunk);
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        TurnCpuMeter meter;
        // QBENCHMARK may run its block more than once. The spy is cleared each round, so the text
        // count is the last answer's, while the meter outside the block spans all rounds.
        QBENCHMARK
        {
            chunk.clear();
            service()->startAiStream(QStringLiteral("问"), this);
            QVERIFY(finished.wait(kTryLimitMs));
        }
        qInfo("longest turn: %lld ms CPU, %lld ms in all, %lld texts the last answer",
              meter.longestMs(), meter.totalMs(), qint64(chunk.size()));
    }

    // The first stream ends with aiStreamAborted alone, neither finished nor failed, and its
    // half-received event must not reach the second.
    void secondStartEndsTheFirstSilently()
    {
        backend().queueAiStream({sse("第一"), "data: {\"choi"}, true);
        QSignalSpy chunk(service(), &NimService::aiStreamChunk);
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        QSignalSpy failed(service(), &NimService::aiStreamError);
        QSignalSpy aborted(service(), &NimService::aiStreamAborted);
        QObject first, second;
        service()->startAiStream(QStringLiteral("一"), &first);
        TRY_COMPARE(texts(chunk), QStringList{"第一"});
        // Waits for the started event to arrive, or the emptiness checked after the second start
        // would prove nothing.
        TRY_VERIFY(service()->aiStreamDecoder.buffered() > 0);
        service()->startAiStream(QStringLiteral("二"), &second);
        // No event loop runs between the start and these checks, so the abort, the emptied buffer
        // and the change of owner all happen inside startAiStream.
        QCOMPARE(aborted.size(), 1);
        QCOMPARE(service()->aiStreamDecoder.buffered(), 0);
        QCOMPARE(service()->aiStreamOwner(), &second);
        QVERIFY(finished.wait(kTryLimitMs));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(failed.size(), 0);
        // Had the piece stayed, it would have been joined to the second answer's first line and
        // spoilt that event, and this opening would be missing.
        QVERIFY(texts(chunk).join(QString()).startsWith(QStringLiteral("第一关于「二」")));
    }

    // feed() puts in an unfinished line while no stream runs. Aborting drops it without a signal,
    // as there is no stream whose end anyone waits for.
    void abortWithNothingRunningOnlyEmptiesTheBuffer()
    {
        service()->aiStreamDecoder.feed("data: {\"left");
        QSignalSpy aborted(service(), &NimService::aiStreamAborted);
        QSignalSpy failed(service(), &NimService::aiStreamError);
        service()->abortAiStream();
        QCOMPARE(service()->aiStreamDecoder.buffered(), 0);
        QCOMPARE(aborted.size(), 0);
        QCOMPARE(failed.size(), 0);
    }

    // The bot is not the back end: its refusal leaves the session and the base address alone.
    void refusedKeyIsAnErrorWithoutFragments()
    {
        // Signed in first, since without a token there would be nothing for the refusal to clear.
        QVERIFY(live->signIn(QStringLiteral("13900000007"), QStringLiteral("pw-7")));
        const QString token = service()->currentUser.token;
        const QString base = service()->baseUrl;
        QSignalSpy expired(service(), &NimService::sessionExpired);
        service()->aiBotKey = QStringLiteral("ffffffff-0000-4000-8000-000000000000");
        QSignalSpy chunk(service(), &NimService::aiStreamChunk);
        QSignalSpy failed(service(), &NimService::aiStreamError);
        service()->startAiStream(QStringLiteral("问"), this);
        QVERIFY(failed.wait(kTryLimitMs));
        QCOMPARE(chunk.size(), 0);
        QVERIFY(!failed.first().first().toString().isEmpty());
        QCOMPARE(service()->currentUser.token, token);
        QCOMPARE(service()->baseUrl, base);
        QCOMPARE(expired.size(), 0);
    }

    void missingKeySendsNothing()
    {
        service()->aiBotKey.clear();
        QSignalSpy failed(service(), &NimService::aiStreamError);
        service()->startAiStream(QStringLiteral("问"), this);
        // The error has already been sent when startAiStream returns, so a listener must be ready
        // to hear it during the call.
        QCOMPARE(texts(failed), QStringList{"未配置 AI 服务密钥"});
        // Runs the event loop so that a request sent by mistake has time to be recorded before the
        // count.
        QTest::qWait(100);
        QCOMPARE(completionRequests(), 0);
        QVERIFY(!service()->aiStreamReply);
    }

    // Asks once with the accepted key and once with a refused one, so the lines of a normal end
    // and of a failure are both searched, each for both keys.
    void keyInNoLogLine()
    {
        capturedLog->clear();
        QSignalSpy finished(service(), &NimService::aiStreamFinished);
        service()->startAiStream(QStringLiteral("问"), this);
        QVERIFY(finished.wait(kTryLimitMs));
        service()->aiBotKey = QStringLiteral("eeeeeeee-1111-4111-8111-111111111111");
        QSignalSpy failed(service(), &NimService::aiStreamError);
        service()->startAiStream(QStringLiteral("问"), this);
        QVERIFY(failed.wait(kTryLimitMs));
        // An empty log would let the loop below pass without checking a line.
        QVERIFY(!capturedLog->lines().isEmpty());
        for (const QString &line : capturedLog->lines()) {
            QVERIFY2(!line.contains(kKey) && !line.contains(service()->aiBotKey),
                     qPrintable(line));
        }
    }

    // Unusable entries are left out one by one; the six built-in labels stand in only if no entry
    // is left or no reply came.
    void scenes_data()
    {
        QTest::addColumn<QJsonArray>("entries");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QStringList>("labels");
        const QStringList builtIn{"润色", "翻译", "简洁", "正式", "友好", "幽默"};
        const QJsonObject noValue{{"dictLabel", "空值"}, {"dictValue", ""}, {"remark", "x"}};
        const QJsonObject good{{"dictLabel", "客气"}, {"dictValue", "polite"}};
        QTest::newRow("dictionary") << QJsonArray{noValue, good} << true << QStringList{"客气"};
        QTest::newRow("empty list") << QJsonArray() << true << builtIn;
        QTest::newRow("all entries invalid") << QJsonArray{noValue} << true << builtIn;
        QTest::newRow("back end unreachable") << QJsonArray{good} << false << builtIn;
    }
    void scenes()
    {
        QFETCH(QJsonArray, entries);
        QFETCH(bool, reachable);
        QFETCH(QStringList, labels);
        backend().aiScenes = entries;
        if (!reachable)
            service()->setBaseUrls({QStringLiteral("http://127.0.0.1:1/app-prod/app-api")});
        QSignalSpy loaded(service(), &NimService::aiDictListLoaded);
        service()->fetchAiScenes();
        QVERIFY(loaded.wait(kTryLimitMs));
        QStringList got;
        for (const QVariant &scene : loaded.first().first().toList())
            got << scene.toMap().value("label").toString();
        QCOMPARE(got, labels);
    }

    // 6 is the size of the built-in set and so marks a rejected body. The entry under code 500 is
    // itself complete, which shows that the code is judged as well as the data.
    void sceneReplyBodies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count");
        QTest::newRow("not JSON") << QByteArray("<html>") << 6;
        QTest::newRow("code 500") << QByteArray("{\"code\":500,\"data\":[{\"dictLabel\":\"a\","
                                                "\"dictValue\":\"b\"}]}")
                                  << 6;
        QTest::newRow("data not an array") << QByteArray("{\"code\":200,\"data\":{}}") << 6;
        QTest::newRow("remark missing reads empty")
            << QByteArray("{\"code\":200,\"data\":[{\"dictLabel\":\"a\",\"dictValue\":\"b\"}]}") << 1;
    }
    void sceneReplyBodies()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        const QVariantList scenes = aiscenes::fromReply(body);
        QCOMPARE(scenes.size(), count);
        if (count == 1)
            QCOMPARE(scenes.first().toMap().value("remark"), QVariant(QString()));
    }
};

// The class has no header, so its moc output is included below, after the full definition.
NUVARIN_TEST_MAIN(TestAiStream)
#include "tst_aistream.moc"
