// How long a summary takes to collect ten pages of 100 messages from our IM layer and build their
// transcript (up to the completion request, which this build sends nowhere: no key). Prints the
// time per summary; asserts only what the run must produce.
#include "app/NimService.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {

// All ten pages in every build: the tenth page is the path that ends the collection.
constexpr int kLogged = testsupport::kBenchShare.of(1000, 1000);
constexpr qint64 kNewestMs = testsupport::notASize(1700000000000LL);
constexpr qint64 kSecondMs = testsupport::notASize(1000LL);

} // namespace

class TestSummaryBench : public QObject
{
    Q_OBJECT

    NimService service;

private slots:
    void initTestCase()
    {
        nim::testing::reset();
        QVERIFY(testsupport::signInToSdk(&service));
        std::vector<nim::IMMessage> log;
        for (int i = 0; i < kLogged; ++i) {
            nim::IMMessage m;
            const bool mine = i % 3 == 0;
            m.from_id = mine ? "me" : "alice";
            m.to_accid = mine ? "alice" : "me";
            m.client_msg_id = "m" + std::to_string(i);
            m.time = kNewestMs - kSecondMs * i;
            m.msg_body =
                "周五的聚餐改到七点，地点不变，记得带上上次说好的资料 " + std::to_string(i);
            log.push_back(m);
        }
        nim::testing::putLoggedMessages(log);
        service.aiCompletionKey.clear();
    }
    void cleanupTestCase() { service.cleanup(); }

    void tenPagesToTranscript()
    {
        QSignalSpy progress(&service, &NimService::summaryProgress);
        QSignalSpy finished(&service, &NimService::summaryFinished);
        QBENCHMARK
        {
            finished.clear();
            service.summarizeConversation(QStringLiteral("alice"), false, kLogged,
                                          QStringLiteral("Alice"));
            QVERIFY(finished.wait(kTryLimitMs));
        }
        // Each run got as far as the completion request.
        QCOMPARE(progress.last().at(0).toString(), QStringLiteral("AI 正在总结…"));
    }
};

NUVARIN_TEST_MAIN(TestSummaryBench)
#include "tst_summarybench.moc"
