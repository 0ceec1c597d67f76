// Cutting the AI bot's event stream into lines and reading the fragments, chunk by chunk, and
// how fast a long stream goes through.
#include "ai/AiEventDecoder.h"
#include "devserver/FakeBackend.h"
#include "support/TestMain.h"

using Chunks = QList<QByteArray>;

namespace {

// The fragments of the whole stream fed in these chunks, and after each chunk how many had come.
QStringList decode(const Chunks &chunks, QList<int> *countsAfter = nullptr)
{
    QByteArray buffer;
    AiEventDecoder decoder(buffer);
    QStringList fragments;
    for (const QByteArray &chunk : chunks) {
        fragments += decoder.feed(chunk);
        if (countsAfter)
            countsAfter->append(int(fragments.size()));
    }
    return fragments;
}

QByteArray sse(const QString &text)
{
    return FakeBackend::aiEvent(text);
}

} // namespace

class TestAiEventDecoder : public QObject
{
    Q_OBJECT

private slots:
    void chunks_data()
    {
        QTest::addColumn<Chunks>("chunks");
        QTest::addColumn<QStringList>("fragments");
        QTest::addColumn<QList<int>>("countsAfter");

        const QByteArray hello = sse(QStringLiteral("你好"));
        const qsizetype inChar = hello.indexOf("\xe4\xbd\xa0") + 1; // inside "你"
        QTest::newRow("cut inside a UTF-8 character")
            << Chunks{hello.left(inChar), hello.mid(inChar)} << QStringList{"你好"}
            << QList<int>{0, 1};
        QTest::newRow("cut inside a line, before its line feed")
            << Chunks{hello.left(hello.size() - 3), hello.right(3)} << QStringList{"你好"}
            << QList<int>{0, 1};
        QTest::newRow("two events in one chunk, in order")
            << Chunks{sse("一") + sse("二")} << QStringList{"一", "二"} << QList<int>{2};
        QTest::newRow("CR LF line ends")
            << Chunks{"data: {\"choices\":[{\"delta\":{\"content\":\"a\"}}]}\r\n\r\n"}
            << QStringList{"a"} << QList<int>{1};
        QTest::newRow("no space after the colon")
            << Chunks{"data:{\"choices\":[{\"delta\":{\"content\":\"b\"}}]}\n"} << QStringList{"b"}
            << QList<int>{1};
        QTest::newRow("fragment kept untrimmed")
            << Chunks{sse(" 空格 ")} << QStringList{" 空格 "} << QList<int>{1};
        QTest::newRow("prefix in capitals, event-name, id and comment lines")
            << Chunks{"DATA: {\"choices\":[{\"delta\":{\"content\":\"x\"}}]}\nevent: message\n"
                      "id: 7\n: keep-alive\n\n"}
            << QStringList{} << QList<int>{0};
        QTest::newRow("[DONE] ends nothing: later lines are read")
            << Chunks{"data: [DONE]\n" + sse("后")} << QStringList{"后"} << QList<int>{1};
        QTest::newRow("empty choices, no content, empty content")
            << Chunks{"data: {\"choices\":[]}\ndata: {\"choices\":[{\"delta\":{}}]}\n" +
                      sse(QString())}
            << QStringList{} << QList<int>{0};
        QTest::newRow("bad lines skipped, the stream goes on")
            << Chunks{"data: {not json\ndata: [1,2]\ndata: 3\n" + sse("好")}
            << QStringList{"好"} << QList<int>{1};
        QTest::newRow("only the first choice")
            << Chunks{"data: {\"choices\":[{\"delta\":{\"content\":\"1\"}},"
                      "{\"delta\":{\"content\":\"2\"}}]}\n"}
            << QStringList{"1"} << QList<int>{1};
        QTest::newRow("a last line without a line feed is not read")
            << Chunks{sse("a"), sse("b").trimmed()} << QStringList{"a"} << QList<int>{1, 1};
        QTest::newRow("a JSON error body is no event stream")
            << Chunks{"{\"error\":{\"code\":\"AuthenticationError\"}}\n"} << QStringList{}
            << QList<int>{0};
    }
    void chunks()
    {
        QFETCH(Chunks, chunks);
        QFETCH(QStringList, fragments);
        QFETCH(QList<int>, countsAfter);
        QList<int> counts;
        QCOMPARE(decode(chunks, &counts), fragments);
        QCOMPARE(counts, countsAfter);
    }

    // Whatever the cut, byte by byte included, the same fragments come out.
    void everyCutGivesTheSameFragments()
    {
        const QByteArray stream = sse("流式") + "\r\n" + sse("回答😀") + "data: [DONE]\n";
        const QStringList whole = decode({stream});
        QCOMPARE(whole, (QStringList{"流式", "回答😀"}));
        for (qsizetype cut = 1; cut < stream.size(); ++cut)
            QCOMPARE(decode({stream.left(cut), stream.mid(cut)}), whole);
        Chunks bytes;
        for (char byte : stream)
            bytes.append(QByteArray(1, byte));
        QCOMPARE(decode(bytes), whole);
    }

    void unfinishedLineStaysInTheBuffer()
    {
        QByteArray buffer;
        AiEventDecoder decoder(buffer);
        decoder.feed(sse("a") + "data: {\"cho");
        QCOMPARE(buffer, QByteArray("data: {\"cho"));
    }

    // A 5 MB stream in 1 KiB chunks, as a long answer arrives.
    void benchmarkFiveMegabytes()
    {
        QByteArray stream;
        int events = 0;
        while (stream.size() < 5 * 1000 * 1000) {
            stream += sse(QStringLiteral("这是一段较长的回答文字，用来测量解码速度。"));
            ++events;
        }
        constexpr qsizetype kChunk = 1024;
        qsizetype fragments = 0;
        QElapsedTimer timer;
        qint64 elapsedNs = 0;
        int rounds = 0;
        QBENCHMARK {
            timer.start();
            QByteArray buffer;
            AiEventDecoder decoder(buffer);
            fragments = 0;
            for (qsizetype at = 0; at < stream.size(); at += kChunk)
                fragments += decoder.feed(QByteArrayView(stream).sliced(at, std::min(kChunk, stream.size() - at))).size();
            elapsedNs += timer.nsecsElapsed();
            ++rounds;
        }
        QCOMPARE(fragments, qsizetype(events));
        const double seconds = double(elapsedNs) / rounds / 1e9;
        qInfo("AiEventDecoder: %.1f MB in 1 KiB chunks, %.1f MB/s", stream.size() / 1e6,
              stream.size() / 1e6 / seconds);
    }
};

NUVARIN_TEST_MAIN(TestAiEventDecoder)
#include "tst_aieventdecoder.moc"
