// A long AI answer streamed in as the signed-in window shows it: 20,000 characters in pieces of 8
// every 5 ms, on the Tuppo page opened in the window's page stack and in the AI panel of an open
// chat. Printed: the longest GUI turn in CPU time, the turns over a frame and the share of the
// stream's wall-clock time the GUI thread was busy. Not asserted.
#include "ai/AiAssistantPage.h"
#include "ai/AiPanel.h"
#include "ai/AiStream.h"
#include "ai/AiTextView.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace testsupport;

namespace {

const QString kKey = QStringLiteral("3c4d5e6f-7081-4b9c-8dae-2f3a4b5c6d7e");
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

class BenchAnswerInTheWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;

    NimService *service() const { return NimService::instance(); }

    // Hands the answer to the open stream in pieces on a timer and ends it.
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
        qInfo().noquote() << QStringLiteral("[bench] %1 in the window: longest GUI turn %2 ms of "
                                            "CPU, %3 turns over 16 ms, GUI thread busy %4 of %5 "
                                            "ms")
                                 .arg(QLatin1String(where))
                                 .arg(meter.longestMs())
                                 .arg(meter.turnsOverFrame())
                                 .arg(double(meter.totalMs()) / double(wall.elapsed()), 0, 'f', 2)
                                 .arg(wall.elapsed());
    }

    // The answer's pieces come from the benchmark; the stream itself stays open with a ping a
    // second, as a live one does, so the client's wait for bytes never ends it meanwhile.
    void openStream() { fx->login.backend.queueEndlessAiStream({"event: ping\n"}); }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        fx->login.backend.aiBotKey = kKey;
        fx->login.backend.aiChunkIntervalMs = kPingEveryMs;
        service()->aiBotKey = kKey;
        service()->aiBotOrigin =
            QStringLiteral("http://localhost:%1").arg(fx->login.backend.port());
    }
    void init()
    {
        w = fx->freshWindow();
        QVERIFY(w);
    }
    void cleanup()
    {
        service()->abortAiStream();
        fx->window.reset();
    }
    void cleanupTestCase() { fx.reset(); }

    // The page as Discover's Tuppo tile opens it; the answer follows the column's end.
    void tuppoPage()
    {
        w->showAiAssistantPage();
        AiAssistantPage *page = w->aiAssistantPage();
        QVERIFY(page && page->isVisible());
        openStream();
        auto *input = page->findChild<QLineEdit *>("aiInputLine");
        input->setText(QStringLiteral("讲一个很长的故事"));
        QTest::keyClick(input, Qt::Key_Return);
        TRY_VERIFY(service()->aiStreamReply);
        stream("Tuppo page");
        QVERIFY(!page->waiting());
        QCOMPARE(page->findChildren<AiTextView *>("aiBubble").last()->text(), answerText());
        QScrollBar *bar = page->findChild<QScrollArea *>("aiMessageArea")->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
    }

    // The panel as the chat page's AI button shows it, under an open chat.
    void chatPanel()
    {
        w->openConversation(fx->friends.at(0).accid);
        auto *draft = w->findChild<ChatInputWidget *>();
        QVERIFY(draft);
        draft->setPlainText(QStringLiteral("帮我改一改"));
        w->toggleAiPanel();
        AiPanel *panel = w->aiPanel();
        QVERIFY(panel && panel->isVisible());
        openStream();
        panel->requestAiScene({{"remark", "$message"}});
        TRY_VERIFY(service()->aiStreamReply);
        stream("chat AI panel");
        QVERIFY(!panel->aiWaiting());
        QCOMPARE(panel->aiResultText(), answerText());
    }
};

NUVARIN_TEST_MAIN(BenchAnswerInTheWindow)
#include "tst_answerwindowbench.moc"
