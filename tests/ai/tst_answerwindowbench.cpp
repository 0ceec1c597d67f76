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
#include "support/LongAnswer.h"
#include "support/MainWindowFixture.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QScrollBar>

using namespace testsupport;

namespace {

const QString kKey = QStringLiteral("3c4d5e6f-7081-4b9c-8dae-2f3a4b5c6d7e");
// The answer streamed: 20,000 characters, their share under the sanitizers.
const QString kAnswerText = longanswer::text(kBenchShare.of(longanswer::kAnswer, 2000));

} // namespace

class BenchAnswerInTheWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;

    NimService *service() const { return NimService::instance(); }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        fx->login.backend.aiBotKey = kKey;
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
        longanswer::holdOpen(fx->login.backend);
        auto *input = page->findChild<QLineEdit *>("aiInputLine");
        input->setText(QStringLiteral("讲一个很长的故事"));
        QTest::keyClick(input, Qt::Key_Return);
        TRY_VERIFY(service()->aiStreamReply);
        longanswer::stream(service()->aiStream(), kAnswerText,
                           QStringLiteral("Tuppo page in the window"));
        QVERIFY(!page->waiting());
        QCOMPARE(page->findChildren<AiTextView *>("aiBubble").last()->text(), kAnswerText);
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
        longanswer::holdOpen(fx->login.backend);
        panel->requestAiScene({{"remark", "$message"}});
        TRY_VERIFY(service()->aiStreamReply);
        longanswer::stream(service()->aiStream(), kAnswerText,
                           QStringLiteral("chat AI panel in the window"));
        QVERIFY(!panel->aiWaiting());
        QCOMPARE(panel->aiResultText(), kAnswerText);
    }
};

NUVARIN_TEST_MAIN(BenchAnswerInTheWindow)
#include "tst_answerwindowbench.moc"
