// A long AI answer streamed in: 20,000 characters in pieces of 8 every 5 ms, on the Tuppo page and
// in the chat page's AI panel. Printed: the longest GUI turn in CPU time, the turns over a frame
// and the share of the stream's wall-clock time the GUI thread was busy. Not asserted.
#include "ai/AiAssistantPage.h"
#include "ai/AiPanel.h"
#include "ai/AiStream.h"
#include "ai/AiTextView.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "support/LoginDialogFixture.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

const QString kKey = QStringLiteral("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");
constexpr int kAnswer = 20000;
constexpr int kPiece = 8;
constexpr int kEveryMs = 5;
constexpr int kPingEveryMs = 1000;

// Sentences with a paragraph now and then, as an answer reads.
QString answerText()
{
    const QString sentence = QStringLiteral(
        "这是一段很长的回答，用来看看界面在流式输出时的表现。Streaming keeps going. ");
    QString text;
    for (int i = 0; text.size() < kAnswer; ++i)
        text += sentence + (i % 6 == 5 ? QStringLiteral("\n\n") : QString());
    return text.left(kAnswer);
}

} // namespace

class BenchAnswer : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveService> live;
    std::unique_ptr<QWidget> host;

    NimService *service() const { return &live->service; }

    // Holds the stream open, then hands the answer in pieces on a timer and ends it.
    void stream(const char *where)
    {
        const QString answer = answerText();
        // The pieces keep their times however late the timer is: a late tick hands over all
        // that came meanwhile, as a read of the socket would.
        QElapsedTimer clock;
        int at = 0;
        QTimer pieces;
        pieces.setTimerType(Qt::PreciseTimer);
        pieces.setInterval(kEveryMs);
        connect(&pieces, &QTimer::timeout, this, [&] {
            const qint64 due =
                std::min<qint64>(answer.size(), (clock.elapsed() / kEveryMs + 1) * kPiece);
            for (; at < due; at += kPiece)
                emit service()->aiStream()->aiStreamChunk(answer.mid(at, kPiece));
            if (at >= answer.size())
                pieces.stop();
        });
        TurnCpuMeter meter;
        QElapsedTimer wall;
        wall.start();
        clock.start();
        pieces.start();
        TRY_VERIFY(!pieces.isActive());
        QTest::qWait(50);
        emit service()->aiStream()->aiStreamFinished();
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        qInfo().noquote() << QStringLiteral("[bench] %1: longest GUI turn %2 ms of CPU, %3 turns "
                                            "over 16 ms, GUI thread busy %4 of %5 ms")
                                 .arg(QLatin1String(where))
                                 .arg(meter.longestMs())
                                 .arg(meter.turnsOverFrame())
                                 .arg(double(meter.totalMs()) / double(wall.elapsed()), 0, 'f', 2)
                                 .arg(wall.elapsed());
    }

    // The answer's pieces come from the benchmark; the stream itself stays open with a ping a
    // second, as a live one does, so the client's wait for bytes never ends it meanwhile.
    void openStream() { live->backend.queueEndlessAiStream({"event: ping\n"}); }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        startup::mapWindowsFonts();
    }
    void init()
    {
        live = std::make_unique<LiveService>(accountFor(9, QStringLiteral("13900000009")));
        QVERIFY(live->listening);
        live->backend.aiBotKey = kKey;
        live->backend.aiChunkIntervalMs = kPingEveryMs;
        service()->aiBotKey = kKey;
        service()->aiBotOrigin = QStringLiteral("http://localhost:%1").arg(live->backend.port());
        host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
    }
    void cleanup()
    {
        service()->abortAiStream();
        host.reset();
        live.reset();
    }

    void tuppoPage()
    {
        host->resize(720, 640);
        auto *page = new AiAssistantPage(service()->aiStream());
        host->layout()->addWidget(page);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        openStream();
        auto *input = page->findChild<QLineEdit *>("aiInputLine");
        input->setText(QStringLiteral("讲一个很长的故事"));
        QTest::keyClick(input, Qt::Key_Return);
        TRY_VERIFY(service()->aiStreamReply);
        stream("Tuppo page");
        QVERIFY(!page->waiting());
        QCOMPARE(page->findChildren<AiTextView *>("aiBubble").last()->text(), answerText());
    }

    void chatPanel()
    {
        host->resize(640, 260);
        auto *panel =
            new AiPanel(service()->aiStream(),
                        {[] { return QStringLiteral("帮我改一改"); }, [](const QString &) {}});
        host->layout()->addWidget(panel);
        panel->show();
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host.get()));
        openStream();
        panel->requestAiScene({{"remark", "$message"}});
        TRY_VERIFY(service()->aiStreamReply);
        stream("chat AI panel");
        QVERIFY(!panel->aiWaiting());
        QCOMPARE(panel->aiResultText(), answerText());
    }
};

NUVARIN_TEST_MAIN(BenchAnswer)
#include "tst_answerbench.moc"
