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
    // One decoder serves all the chunks, because a line cut by a chunk's end waits in it for the
    // next chunk; a fresh one per chunk would lose both halves.
    AiEventDecoder decoder;
    QStringList fragments;
    for (const QByteArray &chunk : chunks) {
        fragments += decoder.feed(chunk);
        // The count is a running total, not the chunk's own: a character cut in two gives 0, then
        // 1.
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
        // The search finds the first of the three bytes E4 BD A0, so one past it leaves E4 in the
        // first chunk and BD A0 in the second.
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
        // The prefix is matched in lower case only, so even a well-formed DATA: line gives
        // nothing, the same as the other fields, the comment and the empty line.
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
        // The body does end with a line feed, so it is read as a line; it is passed over for want
        // of the data prefix.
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
        // With the empty line, the four-byte emoji and the [DONE] line in it, cuts also fall
        // inside a CR LF pair, inside the bytes of a surrogate pair and inside a line that gives
        // nothing.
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
        AiEventDecoder decoder;
        decoder.feed(sse("a") + "data: {\"cho");
        // The unfinished data: {"cho is 11 bytes long; the finished event before it has left the
        // buffer.
        QCOMPARE(decoder.buffered(), qsizetype(11));
        QCOMPARE(decoder.feed("ices\":[{\"delta\":{\"content\":\"b\"}}]}\n"), QStringList{"b"});
        QCOMPARE(decoder.buffered(), 0);
        QVERIFY(!decoder.tooLong());
    }

    // Whatever a server sends, the decoder holds at most a line's bound and passes on at most an
    // answer's bound of text, never half a character; then it ends the answer and reads no more.
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit");   // sent again and again
        QTest::addColumn<qsizetype>("minText"); // UTF-8 bytes passed on at least
        QTest::addColumn<qsizetype>("maxFed");  // bytes taken before the answer ended
        const qsizetype answer = AiEventDecoder::kMaxAnswerBytes;
        const qsizetype line = AiEventDecoder::kMaxLineBytes;
        // Each character takes three bytes in UTF-8, so a cut between characters leaves at most
        // two bytes of the bound unused. A decoder that dropped the last event whole, 27 bytes of
        // text, could fall further short than the minimum allows.
        QTest::newRow("endless events")
            << QByteArray() << sse("这是没有尽头的回答") << answer - 3 << 8 * answer;
        QTest::newRow("one-character events")
            << QByteArray() << sse("字") << answer - 3 << 40 * answer;
        QTest::newRow("emoji across the bound")
            << QByteArray() << sse("a😀") << answer - 5 << 40 * answer;
        // The string is never closed and no line feed comes, so the line's bound has to end it,
        // not the answer's. No text comes out, and the limit leaves room for two chunks of 4096
        // bytes past the bound.
        QTest::newRow("one endless event")
            << QByteArray("data: {\"choices\":[{\"delta\":{\"content\":\"") << QByteArray(4096, 'x')
            << qsizetype(0) << line + 8192;
        QTest::newRow("no line feed")
            << QByteArray() << QByteArray(4096, ' ') << qsizetype(0) << line + 8192;
    }
    void bounds()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        QFETCH(qsizetype, minText);
        QFETCH(qsizetype, maxFed);
        AiEventDecoder decoder;
        QString text = decoder.feed(head).join(QString());
        qsizetype fed = head.size();
        qsizetype mostHeld = 0;
        // Whole units only, as many as fit in 4096 bytes: a unit of 100 bytes goes in 40 times.
        // The lower limit of 1 keeps a longer unit from giving an empty chunk, with which the loop
        // below would never end. The unit must not be empty, as its size is the divisor.
        const QByteArray chunk = unit.repeated(std::max<qsizetype>(1, 4096 / unit.size()));
        // Stops past maxFed as well, so a decoder that never ends the answer fails the checks
        // below instead of looping for ever.
        while (!decoder.tooLong() && fed <= maxFed) {
            text += decoder.feed(chunk).join(QString());
            fed += chunk.size();
            mostHeld = std::max(mostHeld, decoder.buffered());
        }
        QVERIFY(decoder.tooLong());
        QVERIFY2(fed <= maxFed, qPrintable(QString::number(fed)));
        QVERIFY(mostHeld <= AiEventDecoder::kMaxLineBytes);
        const QByteArray utf8 = text.toUtf8();
        QVERIFY2(utf8.size() <= AiEventDecoder::kMaxAnswerBytes,
                 qPrintable(QString::number(utf8.size())));
        QVERIFY(utf8.size() >= minText);
        QCOMPARE(QString::fromUtf8(utf8), text); // no lone half of a surrogate pair
        // Ended: nothing more is read or held.
        QCOMPARE(decoder.buffered(), 0);
        QVERIFY(decoder.feed(sse("之后")).isEmpty());
        QCOMPARE(decoder.buffered(), 0);
        decoder.reset();
        QCOMPARE(decoder.feed(sse("新的")), QStringList{"新的"});
    }

    // An answer of exactly the bound is whole; one more character ends it. The bound is the
    // program's unless the decoder was made with its own, and a reset keeps it.
    void answerOfExactlyTheBound_data()
    {
        QTest::addColumn<qsizetype>("bound"); // 0: the decoder made without one
        QTest::newRow("the program's") << qsizetype(0);
        QTest::newRow("a decoder's own") << qsizetype(3 * 1024);
    }
    void answerOfExactlyTheBound()
    {
        QFETCH(qsizetype, bound);
        AiEventDecoder decoder = bound > 0 ? AiEventDecoder(bound) : AiEventDecoder();
        if (bound == 0)
            bound = AiEventDecoder::kMaxAnswerBytes;
        QCOMPARE(decoder.maxAnswerBytes(), bound);
        const QString block(1024, QLatin1Char('a'));
        // The second round runs on the same decoder after its reset, which shows that the count of
        // bytes starts again from zero while the bound stays.
        for (int answer = 0; answer < 2; ++answer) {
            // A block is 1024 ASCII characters of one byte each, so the bound has to be a multiple
            // of 1024 for the last block to land on it exactly; 3 * 1024 takes three. Any other
            // bound would cut the last block and fail here.
            for (qsizetype kept = 0; kept < bound; kept += block.size())
                QCOMPARE(decoder.feed(sse(block)), QStringList{block});
            QVERIFY(!decoder.tooLong());
            QVERIFY(decoder.feed(sse("b")).isEmpty());
            QVERIFY(decoder.tooLong());
            decoder.reset();
        }
    }

    // A 5 MB stream in 1 KiB chunks, as a long answer arrives.
    void benchmarkFiveMegabytes()
    {
        // As many long answers, each just within the answer's bound, as make 5 MB.
        const QString text = QStringLiteral("这是一段较长的回答文字，用来测量解码速度。");
        const qsizetype textBytes = text.toUtf8().size();
        QByteArray answer;
        int events = 0;
        // kept already counts the event about to be added, so the loop stops before the bound is
        // passed. At 63 bytes a text, a bound of 200 would give three events, 189 bytes.
        for (qsizetype kept = textBytes; kept <= AiEventDecoder::kMaxAnswerBytes;
             kept += textBytes) {
            answer += sse(text);
            ++events;
        }
        // The division rounds down and the 1 makes up for it, so the total comes out a little over
        // 5,000,000 bytes: answers of 600,000 bytes would give 8 + 1 = 9.
        const int answers = int(5 * 1000 * 1000 / answer.size()) + 1;
        constexpr qsizetype kChunk = 1024;
        qsizetype fragments = 0;
        QElapsedTimer timer;
        qint64 elapsedNs = 0;
        int rounds = 0;
        // The body can be run several times, so fragments starts again at 0 in each round while
        // the time and the rounds add up.
        QBENCHMARK {
            timer.start();
            fragments = 0;
            for (int i = 0; i < answers; ++i) {
                // The bound counts the text since the decoder was made or reset, so each answer
                // gets its own; a shared one would cut the second answer short.
                AiEventDecoder decoder;
                for (qsizetype at = 0; at < answer.size(); at += kChunk)
                    fragments += decoder
                                     .feed(QByteArrayView(answer).sliced(
                                         at, std::min(kChunk, answer.size() - at)))
                                     .size();
                QVERIFY(!decoder.tooLong());
            }
            elapsedNs += timer.nsecsElapsed();
            ++rounds;
        }
        QCOMPARE(fragments, qsizetype(events) * answers);
        const double megabytes = double(answer.size()) * answers / 1e6;
        const double seconds = double(elapsedNs) / rounds / 1e9;
        qInfo("AiEventDecoder: %.1f MB in 1 KiB chunks, %.1f MB/s", megabytes, megabytes / seconds);
    }
};

NUVARIN_TEST_MAIN(TestAiEventDecoder)
#include "tst_aieventdecoder.moc"
