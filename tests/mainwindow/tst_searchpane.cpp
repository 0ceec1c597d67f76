// The search pane built alone on a service signed in to our IM layer, without a main window: the
// pause before a search, its sections, what a click on a result names, and that the page never
// waits for the IM layer's answer.
#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "app/Startup.h"
#include "core/Palette.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "mainwindow/SearchPane.h"
#include "mainwindow/SearchResultModel.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/testing.h"
#include "support/Screenshot.h"
#include "support/SdkSignIn.h"
#include "support/SearchAnswer.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QAbstractItemView>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <functional>
#include <optional>
#include <thread>

using namespace testsupport;

namespace {

NimService *service()
{
    return NimService::instance();
}

nim::SessionData session(const std::string &id, int minutesAgo, const std::string &text)
{
    nim::SessionData s;
    s.id = id;
    s.type = nim::kSessionTypeP2P;
    s.msg_timetag = QDateTime::currentMSecsSinceEpoch() - qint64(minutesAgo) * 60000;
    s.msg_content = text;
    return s;
}

// A text from the peer to "me", as the IM layer's log keeps it.
nim::IMMessage peerText(const QString &peer, const QString &msgId, const QString &text)
{
    nim::IMMessage message;
    message.from_id = peer.toStdString();
    message.to_accid = "me";
    message.client_msg_id = msgId.toStdString();
    message.msg_body = text.toStdString();
    message.time = QDateTime::currentMSecsSinceEpoch();
    return message;
}

// The text arrives through our IM layer.
bool receiveText(const QString &peer, const QString &msgId, const QString &text)
{
    nim::testing::injectReceivedMessage(peerText(peer, msgId, text));
    return nim::testing::waitForIdle();
}

FriendInfo buddy(const QString &accid, const QString &name, const QString &username)
{
    FriendInfo info;
    info.accid = accid;
    info.name = name;
    info.username = username;
    return info;
}

} // namespace

// Over a signed-in service with two friends, a team and chat records.
class TestSearchPane : public QObject
{
    Q_OBJECT

    std::unique_ptr<SearchPane> pane;
    std::optional<HeldSearchClock> m_logClock;

    QAbstractItemView *list() const { return pane->findChild<QAbstractItemView *>(); }
    QAbstractItemModel *rows() const { return list() ? list()->model() : nullptr; }
    // The role's texts of the rows of that kind, top to bottom.
    QStringList texts(SearchResultModel::Kind kind, int role = Qt::DisplayRole) const
    {
        QStringList found;
        for (int i = 0; rows() && i < rows()->rowCount(); ++i) {
            const QModelIndex index = rows()->index(i, 0);
            if (index.data(SearchResultModel::KindRole).toInt() == kind)
                found << index.data(role).toString();
        }
        return found;
    }
    QModelIndex firstOf(SearchResultModel::Kind kind) const
    {
        for (int i = 0; rows() && i < rows()->rowCount(); ++i) {
            if (rows()->index(i, 0).data(SearchResultModel::KindRole).toInt() == kind)
                return rows()->index(i, 0);
        }
        return {};
    }
    void search(const QString &keyword)
    {
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        pane->setKeyword(keyword);
        QVERIFY(shown.wait(kTryLimitMs));
    }

private slots:
    void initTestCase()
    {
        // The log's answer decides every search here, however slow the machine.
        m_logClock.emplace();
        startup::mapWindowsFonts();
        service()->cleanup();
        nim::testing::reset();
        nim::testing::setSessions(
            {session("accid_amy", 1, "你好"), session("accid_bo", 2, "在吗")});
        QVERIFY(signInToSdk(service()));
        QVERIFY(receiveText(QStringLiteral("accid_amy"), QStringLiteral("m1"),
                            QStringLiteral("Hello from Amy")));
        QVERIFY(receiveText(QStringLiteral("accid_bo"), QStringLiteral("m2"),
                            QStringLiteral("see you")));
    }
    void init()
    {
        service()->friendList = {buddy("accid_amy", "艾米", "13700000001"),
                                 buddy("accid_bo", "小波", "13700000002")};
        TeamInfoData team;
        team.teamId = QStringLiteral("team_books");
        team.name = QStringLiteral("Hello Readers");
        team.memberCount = 12;
        service()->teamList = {team};
        pane = std::make_unique<SearchPane>(chatServicesOf(service()));
        pane->resize(300, 600);
        pane->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }
    void cleanup() { pane.reset(); }
    void cleanupTestCase()
    {
        service()->cleanup();
        m_logClock.reset();
    }

    void typingSearchesOnceAfterThePause()
    {
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        QSignalSpy closed(pane.get(), &SearchPane::closed);
        auto *pause = pane->findChild<QTimer *>(QStringLiteral("chatSearchTimer"));
        QVERIFY(pause);
        // The keystrokes come 200 ms apart with no turn of the event loop between them: the pause
        // can come due but cannot end before the test looks.
        pane->setKeyword(QStringLiteral("h"));
        for (const char *typed : {"hel", "hello"}) {
            QThread::msleep(200);
            const int left = pause->remainingTime();
            pane->setKeyword(QString::fromLatin1(typed));
            // Each keystroke starts the pause anew.
            QVERIFY2(pause->remainingTime() > left, qPrintable(QString::number(left)));
        }
        // 400 ms after the first keystroke nothing ran yet.
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 0);
        QVERIFY(shown.wait(kTryLimitMs));
        QCOMPARE(texts(SearchResultModel::SectionTitle), (QStringList{"群聊 (1)", "聊天记录 (1)"}));
        QTest::qWait(400);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(closed.size(), 0);
        const QImage shot = saveScreenshot(pane.get(), QStringLiteral("searchpane_results"));
        QWidget *page = list()->viewport();
        QCOMPARE(colorAt(shot, pane.get(), page, 150, page->height() - 5),
                 QColor(palette::kContent));
        // The team row lies on the pane's colour, its round tile on the team colour.
        const QRect team = list()->visualRect(firstOf(SearchResultModel::Team));
        QCOMPARE(colorAt(shot, pane.get(), page, team.right() - 10, team.top() + 4),
                 QColor(palette::kPane));
        QCOMPARE(colorAt(shot, pane.get(), page, 16 + 22, team.center().y() + 14),
                 QColor(palette::kTeamTile));
    }

    void blankKeywordCloses_data()
    {
        QTest::addColumn<QString>("blank");
        QTest::newRow("emptied") << "";
        QTest::newRow("spaces only") << "   ";
    }
    void blankKeywordCloses()
    {
        QFETCH(QString, blank);
        search(QStringLiteral("amy"));
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        QSignalSpy closed(pane.get(), &SearchPane::closed);
        pane->setKeyword(blank);
        QVERIFY(closed.wait(kTryLimitMs));
        QCOMPARE(shown.size(), 0);
    }

    void resultClickNamesItsTarget_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("conversation");
        QTest::addColumn<QString>("contact");
        QTest::newRow("chat record") << "from amy" << int(SearchResultModel::Record) << "accid_amy"
                                     << "";
        QTest::newRow("team") << "readers" << int(SearchResultModel::Team) << "team_books"
                              << "";
        QTest::newRow("contact") << "13700000002" << int(SearchResultModel::Contact) << ""
                                 << "accid_bo";
    }
    void resultClickNamesItsTarget()
    {
        QFETCH(QString, keyword);
        QFETCH(int, kind);
        QFETCH(QString, conversation);
        QFETCH(QString, contact);
        search(keyword);
        QCOMPARE(texts(SearchResultModel::Kind(kind)).size(), 1);
        QSignalSpy chats(pane.get(), &SearchPane::conversationChosen);
        QSignalSpy contacts(pane.get(), &SearchPane::contactChosen);
        // A click on the section's title above opens nothing.
        const QModelIndex row = firstOf(SearchResultModel::Kind(kind));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          list()->visualRect(row.siblingAtRow(row.row() - 1)).center());
        QCOMPARE(chats.size() + contacts.size(), 0);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(row).center());
        QCOMPARE(chats.size(), conversation.isEmpty() ? 0 : 1);
        QCOMPARE(contacts.size(), contact.isEmpty() ? 0 : 1);
        if (!conversation.isEmpty())
            QCOMPARE(chats.first().first().toString(), conversation);
        if (!contact.isEmpty())
            QCOMPARE(contacts.first().first().value<FriendInfo>().accid, contact);
    }

    void aNewSearchReplacesTheRows()
    {
        search(QStringLiteral("hello"));
        QCOMPARE(texts(SearchResultModel::Team), QStringList{"Hello Readers"});
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        pane->showResults(QStringLiteral("nothing like it"));
        QVERIFY(shown.wait(kTryLimitMs));
        QCOMPARE(rows()->rowCount(), 1);
        QCOMPARE(texts(SearchResultModel::Empty),
                 (QStringList{"未找到与\"nothing like it\"相关的内容"}));
    }

    // The log's hit comes from the IM layer's thread, queued behind a burst of arriving
    // messages: the page asks, the GUI thread goes on, and the answer comes by signal.
    void answersWithoutWaitingWhileMessagesArrive()
    {
        constexpr int kBurst = 100;
        nim::testing::putLoggedMessages(
            {peerText(QStringLiteral("accid_carol"), QStringLiteral("kiwi_log"),
                      QStringLiteral("kiwi from the log"))});
        int arrived = 0;
        int arrivedAtAnswer = -1;
        connect(service()->messages(), &Messages::received, pane.get(), [&arrived] { ++arrived; });
        connect(pane.get(), &SearchPane::resultsShown, pane.get(),
                [&] { arrivedAtAnswer = arrived; });
        for (int i = 0; i < kBurst; ++i) {
            nim::testing::injectReceivedMessage(peerText(QStringLiteral("accid_burst"),
                                                         QStringLiteral("burst_%1").arg(i),
                                                         QStringLiteral("burst %1").arg(i)));
        }
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        pane->showResults(QStringLiteral("kiwi"));
        // Back on the GUI thread with nothing shown: the answer is still to come.
        QCOMPARE(shown.size(), 0);
        QCOMPARE(arrivedAtAnswer, -1);
        QVERIFY(shown.wait(kTryLimitMs));
        // The answer queued behind the burst, whose messages the GUI thread took meanwhile.
        QCOMPARE(arrivedAtAnswer, kBurst);
        QCOMPARE(texts(SearchResultModel::Record, SearchResultModel::SubtitleRole),
                 QStringList{"kiwi from the log"});
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(shown.size(), 1);
    }

    // The first search's answer comes late, after the search typed again: it shows nothing.
    void aRetypedSearchDropsTheOlderAnswer()
    {
        nim::testing::putLoggedMessages(
            {peerText(QStringLiteral("accid_carol"), QStringLiteral("papaya_old"),
                      QStringLiteral("papaya old")),
             peerText(QStringLiteral("accid_carol"), QStringLiteral("papaya_new"),
                      QStringLiteral("papaya new"))});
        nim::testing::clearCalls();
        nim::Answer late;
        late.delayMs = 500;
        nim::testing::script("nim_msglog_query_msg_local_async", late);
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        pane->showResults(QStringLiteral("papaya old"));
        pane->showResults(QStringLiteral("papaya new"));
        QCOMPARE(shown.size(), 0);
        QVERIFY(shown.wait(kTryLimitMs));
        // The late answer has come and gone.
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(nim::testing::calls("nim_msglog_query_msg_local_async").size(), 2);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(texts(SearchResultModel::Record, SearchResultModel::SubtitleRole),
                 QStringList{"papaya new"});
    }

    // Forty chat records hit: the page holds the same widgets as for one, the rows are the
    // model's, thirty records and the "more" row.
    void manyHitsBuildNoWidgetPerHit()
    {
        search(QStringLiteral("from amy"));
        const int widgetsForOne = pane->findChildren<QWidget *>().size();
        for (int i = 0; i < 40; ++i) {
            nim::testing::injectReceivedMessage(peerText(QStringLiteral("accid_bo"),
                                                         QStringLiteral("plenty_%1").arg(i),
                                                         QStringLiteral("plenty %1").arg(i)));
        }
        QVERIFY(nim::testing::waitForIdle());
        search(QStringLiteral("plenty"));
        QCOMPARE(pane->findChildren<QWidget *>().size(), widgetsForOne);
        QVERIFY(pane->findChildren<QLabel *>().isEmpty());
        QCOMPARE(texts(SearchResultModel::SectionTitle), QStringList{"聊天记录 (40)"});
        QCOMPARE(texts(SearchResultModel::Record).size(), 30);
        QCOMPARE(texts(SearchResultModel::More), QStringList{"还有 10 条结果..."});
        QCOMPARE(rows()->rowCount(), 32);
        saveScreenshot(pane.get(), QStringLiteral("searchpane_many"));
    }

    // A search with many hits: asked, answered, its page built and painted.
    void manyHitsSearchBenchmark()
    {
        for (int i = 0; i < 40; ++i) {
            nim::testing::injectReceivedMessage(peerText(QStringLiteral("accid_bo"),
                                                         QStringLiteral("lots_%1").arg(i),
                                                         QStringLiteral("lots %1").arg(i)));
        }
        QVERIFY(nim::testing::waitForIdle());
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        QBENCHMARK
        {
            pane->showResults(QStringLiteral("lots"));
            QVERIFY(shown.wait(kTryLimitMs));
            pane->repaint();
        }
        QCOMPARE(texts(SearchResultModel::Record).size(), 30);
    }

    // 10,000 stored messages, 200 of them hits, while 4,000 arrive from another thread (the
    // build's share of them): how long the search's call holds the GUI thread (wall clock) and
    // the most CPU one GUI turn takes until the page shows and until the burst is in. Reported,
    // not asserted.
    void searchDuringABurstBenchmark()
    {
        constexpr int kStored = kBenchShare.of(10000, 100);
        constexpr int kBurst = kBenchShare.of(4000, 100);
        // The fonts' first use is the program's, not this search's.
        search(QStringLiteral("from amy"));
        pane->repaint();
        QList<MessageInfo> stored;
        for (int i = 0; i < kStored; ++i) {
            MessageInfo m;
            m.msgId = QStringLiteral("stored_%1").arg(i);
            m.sessionId = m.senderId = QStringLiteral("accid_amy");
            m.kind = MessageKind::Text;
            m.content = QStringLiteral("%1 %2").arg(i % 50 == 0 ? "needle" : "hay").arg(i);
            m.time = QDateTime::fromMSecsSinceEpoch(1700000000000LL + i);
            m.status = QStringLiteral("received");
            stored << m;
        }
        MessageStore::instance().enqueueAll(stored);
        MessageStore::instance().flush();
        QSignalSpy shown(pane.get(), &SearchPane::resultsShown);
        int arrived = 0;
        connect(service()->messages(), &Messages::received, pane.get(),
                [&arrived](const MessageInfo &m) { arrived += m.senderId == "accid_flood"; });
        std::thread network([] {
            for (int i = 0; i < kBurst; ++i) {
                nim::testing::injectReceivedMessage(peerText(QStringLiteral("accid_flood"),
                                                             QStringLiteral("flood_%1").arg(i),
                                                             QStringLiteral("flood %1").arg(i)));
            }
        });
        testsupport::TurnCpuMeter meter;
        QElapsedTimer held;
        held.start();
        pane->showResults(QStringLiteral("needle"));
        const qint64 heldMs = held.elapsed();
        // The turns as the window has them: no test drain of every queued call at once. The
        // answer queues behind the burst, which takes what this machine makes of it: the hang
        // bound starts again with every message that came, so only a burst that stalls ends it.
        const auto whileArriving = [&arrived](const std::function<bool()> &done) {
            QTimer look;
            look.start(10);
            int seen = -1;
            QDeadlineTimer hang;
            while (!done()) {
                if (arrived != seen) {
                    seen = arrived;
                    hang.setRemainingTime(kTryLimitMs);
                }
                if (hang.hasExpired())
                    return false;
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            }
            return true;
        };
        QVERIFY(whileArriving([&shown] { return !shown.isEmpty(); }));
        const qint64 longestUntilShown = meter.longestMs();
        network.join();
        QVERIFY(whileArriving([&arrived] { return arrived >= kBurst; }));
        QCOMPARE(arrived, kBurst);
        qInfo().noquote() << QStringLiteral("[bench] search over %1 stored while %2 arrive: the "
                                            "call held the GUI thread %3 ms; longest GUI turn %4 "
                                            "ms of CPU until shown, %5 ms until all arrived")
                                 .arg(kStored)
                                 .arg(kBurst)
                                 .arg(heldMs)
                                 .arg(longestUntilShown)
                                 .arg(meter.longestMs());
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
    }
};

NUVARIN_TEST_MAIN(TestSearchPane)
#include "tst_searchpane.moc"
