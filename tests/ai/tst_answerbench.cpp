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
#include "support/LongAnswer.h"
#include "support/ServiceFixture.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace testsupport;

namespace {

const QString kKey = QStringLiteral("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");
// The answer streamed: 20,000 characters, their share under the sanitizers.
const QString kAnswerText = longanswer::text(kBenchShare.of(longanswer::kAnswer, 2000));

} // namespace

class BenchAnswer : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveService> live;
    std::unique_ptr<QWidget> host;

    NimService *service() const { return &live->service; }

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
        longanswer::holdOpen(live->backend);
        auto *input = page->findChild<QLineEdit *>("aiInputLine");
        input->setText(QStringLiteral("讲一个很长的故事"));
        QTest::keyClick(input, Qt::Key_Return);
        TRY_VERIFY(service()->aiStreamReply);
        longanswer::stream(service()->aiStream(), kAnswerText, QStringLiteral("Tuppo page"));
        QVERIFY(!page->waiting());
        QCOMPARE(page->findChildren<AiTextView *>("aiBubble").last()->text(), kAnswerText);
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
        longanswer::holdOpen(live->backend);
        panel->requestAiScene({{"remark", "$message"}});
        TRY_VERIFY(service()->aiStreamReply);
        longanswer::stream(service()->aiStream(), kAnswerText, QStringLiteral("chat AI panel"));
        QVERIFY(!panel->aiWaiting());
        QCOMPARE(panel->aiResultText(), kAnswerText);
    }
};

NUVARIN_TEST_MAIN(BenchAnswer)
#include "tst_answerbench.moc"
