// How long a merge of many recent sessions takes. Prints the time per merge; asserts only what
// the merge must produce.
#include "app/NimService.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

namespace {

using testsupport::kBenchShare;

// The sessions of the refresh with every row known, a tenth of them pinned.
constexpr int kKnownSessions = kBenchShare.of(2000, 200);
constexpr qint64 kNewestMs = testsupport::notASize(1700000000000LL);
// Spreads the sessions' times over the list, so that the merge sorts them.
constexpr int kSpread = testsupport::notASize(7919);

NimService *service()
{
    return NimService::instance();
}

std::vector<nim::SessionData> manySessions(int count, int pinned)
{
    std::vector<nim::SessionData> sessions;
    sessions.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        nim::SessionData s;
        s.id = "account-" + std::to_string(i);
        s.msg_timetag = kNewestMs + (i * kSpread) % count;
        s.unread_count = i % 5;
        s.msg_content = "message " + std::to_string(i);
        s.stick_top = i % (count / pinned) == 0;
        sessions.push_back(s);
    }
    return sessions;
}

} // namespace

class TestConversationBench : public QObject
{
    Q_OBJECT

    qint64 m_lastMessageTime = testsupport::notASize(1800000000000LL);

private slots:
    void initTestCase()
    {
        nim::testing::reset();
        QVERIFY(testsupport::signInToSdk(service()));
        for (int i = 0; i < kBenchShare.of(500, 50); ++i) {
            FriendInfo f;
            f.accid = QStringLiteral("account-%1").arg(i * 3);
            f.name = QStringLiteral("Friend %1").arg(i);
            service()->friendList.append(f);
        }
    }

    // Rows are built anew each round: naming, previews, sort and the card request.
    void mergeIntoEmptyList_data()
    {
        QTest::addColumn<int>("count");
        for (const int count :
             {kBenchShare.of(1000, 100), kBenchShare.of(2000, 100), kBenchShare.of(4000, 100)})
            QTest::addRow("%d sessions, %d pinned", count, count / 10) << count;
    }

    void mergeIntoEmptyList()
    {
        QFETCH(int, count);
        nim::testing::setSessions(manySessions(count, count / 10));
        QBENCHMARK
        {
            service()->conversationList.clear();
            service()->conversationListBuilt = false;
            nim::testing::clearCalls();
            service()->fetchConversationList();
            QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        }
        const QList<ConversationInfo> rows = service()->getConversationList();
        QCOMPARE(rows.size(), count);
        for (int i = 0; i < count / 10; ++i)
            QVERIFY(rows.at(i).isStickTop);
        QVERIFY(!rows.at(count / 10).isStickTop);
        for (int i = 1; i < count; ++i) {
            if (rows.at(i).isStickTop == rows.at(i - 1).isStickTop)
                QVERIFY(rows.at(i - 1).time >= rows.at(i).time);
        }
    }

    // Every row known: the common refresh after a session change.
    void mergeIntoKnownRows()
    {
        service()->conversationList.clear();
        nim::testing::setSessions(manySessions(kKnownSessions, kKnownSessions / 10));
        service()->fetchConversationList();
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        QBENCHMARK
        {
            service()->fetchConversationList();
            QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        }
        QCOMPARE(service()->conversationList.size(), kKnownSessions);
    }

    // One message reaches the oldest conversation through the IM layer: its receipt, the session
    // notice, and the refresh at the end of the turn that brought the notice.
    void oneReceivedMessage_data()
    {
        QTest::addColumn<int>("count");
        for (const int count :
             {kBenchShare.of(200, 20), kBenchShare.of(2000, 20), kBenchShare.of(20000, 20)})
            QTest::addRow("%d", count) << count;
    }
    void oneReceivedMessage()
    {
        QFETCH(int, count);
        service()->conversationList.clear();
        service()->conversationListBuilt = false;
        nim::testing::setSessions(manySessions(count, 10));
        service()->fetchConversationList();
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        QCOMPARE(service()->conversationList.size(), count);
        // The service keeps the messages of earlier runs while the sessions start again: each
        // message is newer than every one held, so it leads the list below the pinned rows.
        qint64 &time = m_lastMessageTime;
        std::string peer;
        QBENCHMARK
        {
            peer = service()->conversationList.constLast().conversationId.toStdString();
            nim::IMMessage m;
            m.from_id = peer;
            m.to_accid = service()->currentUser.accid.toStdString();
            m.time = ++time;
            m.msg_body = "new message";
            m.client_msg_id = "bench-" + std::to_string(time);
            nim::testing::injectReceivedMessage(m);
            QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
            QVERIFY(service()->conversationRefreshTimer->isActive());
            service()->conversationRefreshTimer->stop();
            QMetaObject::invokeMethod(service()->conversationRefreshTimer, "timeout",
                                      Qt::DirectConnection);
            QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        }
        // Below the pinned rows, the newest first.
        const ConversationInfo &moved = service()->conversationList.at(10);
        QCOMPARE(moved.conversationId.toStdString(), peer);
        QCOMPARE(moved.lastMessage, QStringLiteral("new message"));
        QCOMPARE(service()->conversationList.size(), count);
    }
};

NUVARIN_TEST_MAIN(TestConversationBench)
#include "tst_conversationbench.moc"
