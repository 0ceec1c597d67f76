// The AI features reached as a user reaches them in a signed-in window: the Discover tile
// "Tuppo" opens the assistant, and the chat tool bar's "AI" button opens the panel whose answer
// is adopted into the chat input.
#include "ai/AiAssistantPage.h"
#include "ai/AiPanel.h"
#include "ai/AiTextView.h"
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/ChatPage.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

using namespace testsupport;

namespace {

const QString kKey = QStringLiteral("3c4d5e6f-7081-4b9c-8dbe-2f3a4b5c6d7e");

} // namespace

class TestAiWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    NimService *service = nullptr;

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        FakeBackend &backend = fx->login.backend;
        backend.aiBotKey = kKey;
        backend.aiChunkIntervalMs = 5;
        // Key and origin are set before the window is built, so no page in it can ask with other
        // values.
        service->aiBotKey = kKey;
        service->aiBotOrigin = QStringLiteral("http://localhost:%1").arg(backend.port());
        w = fx->createWindow();
        QVERIFY(w);
    }
    void cleanupTestCase() { fx.reset(); }

    void tuppoTileOpensTheAssistant()
    {
        QVERIFY(!w->aiAssistantPage());
        // The signal stands in for a click on the tile; 5 is the number the window answers with
        // the assistant. The page is made only now, as the null check above shows.
        emit w->discoverPage()->appActivated(5);
        AiAssistantPage *page = w->aiAssistantPage();
        QVERIFY(page);
        QCOMPARE(fx->find<QStackedWidget>("rightStack")->currentWidget(), page);
        auto *input = page->findChild<QLineEdit *>("aiInputLine");
        input->setText(QStringLiteral("你是谁？"));
        QSignalSpy finished(service, &NimService::aiStreamFinished);
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(finished.wait(kTryLimitMs));
        QVERIFY(page->findChildren<AiTextView *>("aiBubble")
                    .last()
                    ->text()
                    .startsWith(QStringLiteral("关于「你是谁？」")));
        // Back and in again: the same page, the conversation as it was.
        QTest::mouseClick(page->findChild<QPushButton *>("aiBackButton"), Qt::LeftButton);
        emit w->discoverPage()->appActivated(5);
        QCOMPARE(w->aiAssistantPage(), page);
        // Three bubbles are still there after the one question; a page built anew would have lost
        // that question and its answer.
        QCOMPARE(page->findChildren<AiTextView *>("aiBubble").size(), 3);
    }

    void chatAiButtonOpensThePanelAndItsAnswerIsAdopted()
    {
        w->openConversation(fx->friends.at(0).accid);
        QVERIFY(nim::testing::waitForIdle());
        AiPanel *panel = w->aiPanel();
        // Set up before the click, because opening the panel is what loads the scenes and wait()
        // sees only later emissions.
        QSignalSpy scenes(service, &NimService::aiDictListLoaded);
        QTest::mouseClick(fx->find<QToolButton>("aiBtn"), Qt::LeftButton);
        QVERIFY(panel->isVisible());
        QVERIFY(scenes.wait(kTryLimitMs));
        ChatInputWidget *input = w->chatPage()->input();
        input->setPlainText(QStringLiteral("明天下午三点开会"));
        QSignalSpy finished(service, &NimService::aiStreamFinished);
        // Looked up only once the scenes have loaded, as a button of this row is what starts the
        // request.
        QList<QPushButton *> buttons =
            panel->findChild<QWidget *>("aiSceneRow")->findChildren<QPushButton *>();
        QVERIFY(!buttons.isEmpty());
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
        QVERIFY(finished.wait(kTryLimitMs));
        QTest::mouseClick(fx->find<QPushButton>("aiAdoptBtn"), Qt::LeftButton);
        // The answer stands alone in the input: adopting it replaces the draft rather than adding
        // to it.
        QCOMPARE(input->toPlainText(), QStringLiteral("明天下午三点开会，麻烦你了，谢谢！"));
        QVERIFY(panel->isHidden());
    }
};

NUVARIN_TEST_MAIN(TestAiWindow)
#include "tst_aiwindow.moc"
