// A keyword typed into the chat search box while 4,000 messages arrive in a window whose store
// holds 10,000: the CPU the GUI thread spends in the turn that starts the search, the longest
// turn until the results are shown, and the burst's longest turn. Printed, not asserted.
#include "app/NimService.h"
#include "app/Startup.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/SearchPane.h"
#include "platform/nim/testing.h"
#include "support/BenchReference.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramLog.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QAbstractEventDispatcher>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

// The store's size before any burst. Ids, texts and times of the stored messages all follow from
// the index 0 to kStored - 1.
constexpr int kStored = kBenchShare.of(10000, 1000);
// Must not fall below kTypedAt: the keyword is typed on that very message, so with a shorter burst
// no search would start and the wait would end only at the hang bound.
constexpr int kBurst = kBenchShare.of(4000, 400);
// The burst is this far along when the keyword is typed.
constexpr int kTypedAt = kBenchShare.of(1500, 150);
constexpr qint64 kNsPerMs = notASize(1000 * 1000);
// The stored messages a second apart from this time; the burst's after them.
constexpr qint64 kFirstStoredMs = notASize(1700000000000LL);
constexpr qint64 kSecondMs = notASize(1000LL);
// Later than the last stored message: 10,000 of them a second apart end at 1,709,999,000,000.
constexpr qint64 kFirstBurstMs = notASize(1900000000000LL);

// Every turn's CPU time on the GUI thread, as TurnCpuMeter marks turns, and the one a search
// began in.
class TurnLog
{
public:
    TurnLog()
    {
        m_turnStartNs = TurnCpuMeter::threadCpuNs();
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        // Both signals close a turn, so the log also holds the stretches between blocking and
        // waking. They add next to nothing, since a sleeping thread uses no CPU time. With
        // m_context as the receiver, the connections end with this object and no lambda is left
        // with a dangling pointer.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &m_context,
                         [this] { mark(); });
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, &m_context,
                         [this] { mark(); });
    }
    // The running turn is not in the list yet, so its index is the current size: with 12 turns
    // closed it is 12, the slot the next mark() fills.
    void noteSearchTurn() { m_searchTurn = int(m_turnsNs.size()); }
    double searchTurnMs() const
    {
        // Gives -1 when no search was noted or its turn has not been closed by mark().
        return m_searchTurn >= 0 && m_searchTurn < int(m_turnsNs.size())
                   ? double(m_turnsNs.at(size_t(m_searchTurn))) / kNsPerMs
                   : -1;
    }
    // The longest turn from the search's own on.
    double longestFromSearchMs() const
    {
        qint64 longest = 0;
        // Without a noted search the index is -1 and the scan starts at 0, covering the whole log.
        for (size_t i = size_t(std::max(m_searchTurn, 0)); i < m_turnsNs.size(); ++i)
            longest = std::max(longest, m_turnsNs.at(i));
        return double(longest) / kNsPerMs;
    }
    double longestMs() const
    {
        // An empty log has no maximum to dereference, so it counts as 0.
        return m_turnsNs.empty()
                   ? 0
                   : double(*std::max_element(m_turnsNs.cbegin(), m_turnsNs.cend())) / kNsPerMs;
    }

private:
    // The reading that ends one turn also starts the next, so no CPU time falls between two
    // entries.
    void mark()
    {
        const qint64 now = TurnCpuMeter::threadCpuNs();
        m_turnsNs.push_back(now - m_turnStartNs);
        m_turnStartNs = now;
    }

    QObject m_context;
    qint64 m_turnStartNs = 0;
    std::vector<qint64> m_turnsNs;
    int m_searchTurn = -1;
};

// Spreads the messages over 50 peers, 200 each for 10,000. The remainder by 97 puts "orange 42"
// into the texts 42, 139, 236 and so on, 103 of 10,000.
MessageInfo stored(int i)
{
    MessageInfo m;
    m.msgId = QStringLiteral("stored-%1").arg(i);
    m.sessionId = QStringLiteral("peer_%1").arg(i % 50);
    m.senderId = m.sessionId;
    m.content = QStringLiteral("第%1条 今天的天气 orange %2 晚饭吃什么").arg(i).arg(i % 97);
    m.kind = MessageKind::Text;
    m.status = QStringLiteral("received");
    m.time = QDateTime::fromMSecsSinceEpoch(kFirstStoredMs + i * kSecondMs);
    return m;
}

} // namespace

// The window and the filled store are set up once and shared by the data rows; nothing is cleared
// between them.
class BenchSearch : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        MessageStore &store = MessageStore::instance();
        QVERIFY(store.isOpen());
        QList<MessageInfo> all;
        for (int i = 0; i < kStored; ++i)
            all.append(stored(i));
        // Written out before any row runs, so that the queue length read while typing doesn't
        // include these messages.
        store.enqueueAll(all);
        store.flush(kTryLimitMs);
        QCOMPARE(store.pendingCount(), 0);
    }
    void cleanupTestCase() { fx.reset(); }

    void searchWhileMessagesArrive_data()
    {
        QTest::addColumn<QString>("keyword");
        // In every stored text and in none of the burst's.
        QTest::newRow("many hits") << QStringLiteral("天气");
        // In stored and arriving texts alike: for a burst of 4,000 the numbers 12, 120 to 129 and
        // 1200 to 1299, 111 messages.
        QTest::newRow("arriving ones") << QStringLiteral("第12");
        QTest::newRow("ASCII, few") << QStringLiteral("orange 42");
        QTest::newRow("none") << QStringLiteral("zebra");
        QTest::newRow("CJK, none") << QStringLiteral("火车站");
    }
    void searchWhileMessagesArrive()
    {
        QFETCH(QString, keyword);
        NimService *service = NimService::instance();
        auto *edit = fx->find<QLineEdit>("chatSearchEdit");
        auto *pane = w->findChild<SearchPane *>();
        QVERIFY(edit && pane);
        auto *debounce = pane->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(debounce);
        // Takes away the previous row's keyword, then lets its late work drain before the counters
        // are connected.
        edit->clear();
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();

        // Static, because the data rows share one store: the number keeps each row's message ids
        // and times apart from those of earlier rows.
        static int burst = 0;
        ++burst;
        const std::string prefix = "burst" + std::to_string(burst) + "-";
        const std::string me = service->currentUser.accid.toStdString();
        int received = 0;
        int pendingWhenTyped = -1;
        bool shown = false;
        auto log = std::make_unique<ProgramLog>();
        TurnLog turns;
        const QMetaObject::Connection counting =
            connect(service->messages(), &Messages::received, this, [&](const MessageInfo &) {
                // Typing happens inside the handler of one message, in the middle of the burst's
                // work. The queue is read first, so the number describes the moment before the
                // text changes.
                if (++received == kTypedAt) {
                    pendingWhenTyped = MessageStore::instance().pendingCount();
                    edit->setText(keyword);
                }
            });
        // Runs after the pane's own search, in the same turn.
        QElapsedTimer sinceSearch;
        // Counts from the end of the pane's own timeout handler, so the time spent in that call is
        // not in it.
        double answeredMs = -1;
        const QMetaObject::Connection searched =
            connect(debounce, &QTimer::timeout, this, [&turns, &sinceSearch] {
                turns.noteSearchTurn();
                sinceSearch.start();
            });
        const QMetaObject::Connection showing = connect(pane, &SearchPane::resultsShown, this, [&] {
            shown = true;
            answeredMs = double(sinceSearch.nsecsElapsed()) / 1e6;
        });
        std::thread network([&] {
            for (int i = 0; i < kBurst; ++i) {
                nim::IMMessage m;
                m.from_id = "peer_7";
                m.to_accid = me;
                // Each row gets its own range of kBurst milliseconds: with 4,000, the first row
                // starts at an offset of 4,000 and the second at 8,000.
                m.time = kFirstBurstMs + burst * kBurst + i;
                m.msg_body = "第" + std::to_string(i) + "条 刚到";
                m.client_msg_id = prefix + std::to_string(i);
                nim::testing::injectReceivedMessage(m);
            }
        });
        // A hang bound from the last message received: a busy machine takes longer for the
        // whole burst, never this long for one message or for the results after the last.
        QTimer hang;
        hang.setSingleShot(true);
        hang.start(kTryLimitMs);
        int seen = 0;
        while ((received < kBurst || !shown) && hang.isActive()) {
            // Sleeps until something happens; the hang timer's own expiry also wakes it, so a
            // stalled burst still ends the loop.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (received > seen) {
                seen = received;
                hang.start(kTryLimitMs);
            }
        }
        // Joined before the first check that can return early: destroying a joinable std::thread
        // terminates the program, and the thread reads locals of this function.
        network.join();
        log.reset();
        // The lambdas hold references to locals while their receiver, the test object, lives on,
        // so they must be disconnected before this function returns.
        disconnect(counting);
        disconnect(searched);
        disconnect(showing);
        QVERIFY(shown);
        QCOMPARE(received, kBurst);
        // Each arg() fills the lowest marker left, so the calls follow the numbers and not the
        // places in the text: %8 is the eighth call although it is printed before %7.
        qInfo().noquote() << QStringLiteral("[bench] search \"%1\" at %2 of %3 arriving (%4 queued "
                                            "for the store): its first turn %5 ms of CPU, longest "
                                            "turn from it on %6 ms %8, burst's longest %7 ms %9; "
                                            "shown %10 ms after it started %11")
                                 .arg(keyword)
                                 .arg(kTypedAt)
                                 .arg(kBurst)
                                 .arg(pendingWhenTyped)
                                 .arg(turns.searchTurnMs(), 0, 'f', 1)
                                 .arg(turns.longestFromSearchMs(), 0, 'f', 1)
                                 .arg(turns.longestMs(), 0, 'f', 1)
                                 .arg(BenchReference::times(turns.longestFromSearchMs(),
                                                            BenchReference::Clock::Cpu))
                                 .arg(BenchReference::times(turns.longestMs(),
                                                            BenchReference::Clock::Cpu))
                                 .arg(answeredMs, 0, 'f', 1)
                                 .arg(BenchReference::times(answeredMs));
    }
};

NUVARIN_TEST_MAIN(BenchSearch)
#include "tst_searchbench.moc"
