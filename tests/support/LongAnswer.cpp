/*
 * Makes a long text and plays it into an AiStream at a fixed pace while measuring the GUI thread.
 * The stream's own signals are emitted from a local timer, so its listeners run as for arriving
 * data. Meter and wall clock start just before the timer and are read after the finish has been
 * handled.
 */
#include "support/LongAnswer.h"

#include "ai/AiStream.h"
#include "devserver/FakeBackend.h"
#include "support/BenchReference.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace testsupport::longanswer {

namespace {

constexpr int kPingEveryMs = 1000;
// What the last piece leaves for the turns after it: the frame that shows it.
constexpr int kTailMs = 50;

} // namespace

QString text(int chars)
{
    const QString sentence = QStringLiteral(
        "这是一段很长的回答，用来看看界面在流式输出时的表现。Streaming keeps going. ");
    QString text;
    // Every sixth sentence ends a paragraph; the loop overshoots and the final cut gives exactly
    // `chars` characters.
    for (int i = 0; text.size() < chars; ++i)
        text += sentence + (i % 6 == 5 ? QStringLiteral("\n\n") : QString());
    return text.left(chars);
}

void holdOpen(FakeBackend &backend)
{
    backend.aiChunkIntervalMs = kPingEveryMs;
    backend.queueEndlessAiStream({"event: ping\n"});
}

void stream(AiStream *stream, const QString &answer, const QString &where)
{
    // The pieces keep their times however late the timer is: a late tick hands over all that
    // came meanwhile, as a read of the socket would.
    QElapsedTimer clock;
    int at = 0;
    QTimer pieces;
    pieces.setTimerType(Qt::PreciseTimer);
    pieces.setInterval(kEveryMs);
    QObject::connect(&pieces, &QTimer::timeout, stream, [&] {
        // Due text follows elapsed time and not the tick count: at 12 ms, 12 / 5 + 1 = 3 pieces,
        // so 24 characters are due. The cap at the answer's size ends the run.
        const qint64 due =
            std::min<qint64>(answer.size(), (clock.elapsed() / kEveryMs + 1) * kPiece);
        // `at` may step past the end: for 20 characters the pieces start at 0, 8 and 16, the last
        // holds 4, and `at` stops at 24.
        for (; at < due; at += kPiece)
            emit stream->aiStreamChunk(answer.mid(at, kPiece));
        if (at >= answer.size())
            pieces.stop();
    });
    TurnCpuMeter meter;
    QElapsedTimer wall;
    wall.start();
    clock.start();
    pieces.start();
    TRY_VERIFY(!pieces.isActive());
    QTest::qWait(kTailMs);
    emit stream->aiStreamFinished();
    // Lets work posted in response to the finish run while the meter still counts.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // arg() fills the lowest-numbered marker left, so %6 takes the sixth argument although it is
    // printed before %3.
    qInfo().noquote() << QStringLiteral("[bench] %1: longest GUI turn %2 ms of CPU %6, %3 turns "
                                        "over 16 ms, GUI thread busy %4 of %5 ms %7")
                             .arg(where)
                             .arg(meter.longestMs())
                             .arg(meter.turnsOverFrame())
                             .arg(double(meter.totalMs()) / double(wall.elapsed()), 0, 'f', 2)
                             .arg(wall.elapsed())
                             .arg(BenchReference::times(double(meter.longestMs()),
                                                        BenchReference::Clock::Cpu))
                             .arg(BenchReference::times(double(wall.elapsed())));
}

} // namespace testsupport::longanswer
