#include "app/NimService.h"
#include "app/Startup.h"
#include "core/ListShift.h"
#include "im/ConversationChanges.h"
#include "im/Conversations.h"
#include "im/Messages.h"
#include "mainwindow/AppIcon.h"
#include "mainwindow/ConversationListModel.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/PaneWidgets.h"
#include "platform/nim/testing.h"
#include "support/BenchReference.h"
#include "support/ListRows.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramLog.h"
#include "support/Slowdown.h"
#include "support/StallMeter.h"
#include "support/TestMain.h"
#include "support/ThreadCpu.h"
#include "support/TurnCpuMeter.h"

#include <QElapsedTimer>
#include <QListView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <thread>

using namespace testsupport;

namespace {

constexpr int kConversations = testsupport::kBenchShare.of(2000, 200);
// The long list a full reload is timed on.
constexpr int kManyRows = testsupport::kBenchShare.of(20000, 2000);
// The list lengths a step is measured at: a few rows, a person's list, a list ten times that.
constexpr int kListLengths[] = {testsupport::kBenchShare.of(200, 20), kConversations, kManyRows};
// Moves of one row to the top in the model alone.
constexpr int kMoves = testsupport::kBenchShare.of(2000, 200);
// The IM layer's sessions are a minute apart, the newest at this time; the messages a run brings
// come after every one held.
constexpr qint64 kNewestSessionMs = testsupport::notASize(1700000000000LL);
constexpr qint64 kMinuteMs = testsupport::notASize(60000LL);
constexpr qint64 kFirstArrivalMs = testsupport::notASize(1800000000000LL);
constexpr qint64 kFirstBurstMs = testsupport::notASize(1900000000000LL);

QList<ConversationInfo> manyConversations(int count = kConversations)
{
    QList<ConversationInfo> list;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        ConversationInfo info;
        info.conversationId = QStringLiteral("bench_%1").arg(i);
        info.name = QStringLiteral("会话 %1").arg(i);
        info.lastMessage = QStringLiteral("消息 %1").arg(i);
        info.time = now.addSecs(-60 * (i + 1));
        info.unreadCount = i % 7;
        list << info;
    }
    return list;
}

// The IM layer's sessions, newest first, none pinned.
std::vector<nim::SessionData> imSessions(int count)
{
    std::vector<nim::SessionData> sessions;
    sessions.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        nim::SessionData s;
        s.id = "peer_" + std::to_string(i);
        s.msg_timetag = kNewestSessionMs - kMinuteMs * i;
        s.unread_count = i % 7;
        s.msg_content = "消息 " + std::to_string(i);
        sessions.push_back(s);
    }
    return sessions;
}

// Notes the first paint of the list that shows `id` in its first row.
class PaintWatch : public QObject
{
public:
    PaintWatch(QListView *view, const QString &id)
        : m_view(view)
        , m_id(id)
    {
        view->viewport()->installEventFilter(this);
    }
    bool drawn = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint &&
            rowData(m_view, 0, ConversationListModel::IdRole) == m_id)
            drawn = true;
        return false;
    }

private:
    QListView *m_view;
    QString m_id;
};

// A peer's message, handed to the IM layer from a thread of its own as the network would.
void arriveFrom(const QString &peer, const QString &me, qint64 time)
{
    nim::IMMessage m;
    m.from_id = peer.toStdString();
    m.to_accid = me.toStdString();
    m.time = time;
    m.msg_body = "新消息";
    m.client_msg_id = "row-" + std::to_string(time);
    std::thread network([m] { nim::testing::injectReceivedMessage(m); });
    network.join();
}

// Runs the event loop until the list has painted `id` in its first row; false at the hang limit.
bool drawnFirst(QListView *view, const QString &id)
{
    PaintWatch watch(view, id);
    QTimer hang;
    hang.setSingleShot(true);
    hang.start(kTryLimitMs);
    while (!watch.drawn && hang.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return watch.drawn;
}

// Each step's wall-clock and thread CPU time, summed up as mean, median and 95th percentile.
class StepTimes
{
public:
    void start()
    {
        m_cpu = threadCpuMs();
        m_wall.start();
    }
    void stop()
    {
        m_wallMs.append(m_wall.nsecsElapsed() / 1e6);
        m_cpuMs.append(threadCpuMs() - m_cpu);
    }
    QString summary() const
    {
        return QStringLiteral("%1 steps; wall %2; CPU %3")
            .arg(m_wallMs.size())
            .arg(figures(m_wallMs, BenchReference::Clock::Wall),
                 figures(m_cpuMs, BenchReference::Clock::Cpu));
    }

private:
    static QString figures(QList<double> ms, BenchReference::Clock clock)
    {
        std::sort(ms.begin(), ms.end());
        const auto at = [&ms](double q) { return ms.at(qsizetype(q * (ms.size() - 1) + 0.5)); };
        const double mean = std::accumulate(ms.cbegin(), ms.cend(), 0.0) / ms.size();
        return QStringLiteral("mean %1 p50 %2 p95 %3 ms %4")
            .arg(mean, 0, 'f', 4)
            .arg(at(0.5), 0, 'f', 4)
            .arg(at(0.95), 0, 'f', 4)
            .arg(BenchReference::times(at(0.95), clock));
    }

    QElapsedTimer m_wall;
    double m_cpu = 0;
    QList<double> m_wallMs;
    QList<double> m_cpuMs;
};

} // namespace

// The conversation list of a signed-in window with 2,000 conversations: one new message, every
// row changed, and the first list of a new view. Each run ends with the list painted.
class TestListBench : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    QList<ConversationInfo> conversations;
    int round = 0;

    QListView *list() const { return fx->find<QListView>("conversationList"); }
    // What the list's one refresh after a change does, and the paint that shows it.
    void refreshAndPaint()
    {
        NimService::instance()->conversationList = conversations;
        w->loadConversationList();
        list()->viewport()->repaint();
    }
    void showBenchRows()
    {
        NimService::instance()->conversationList = conversations;
        w->loadConversationList();
    }
    // The window shows `count` conversations; the service's own list, returned, changes in
    // place as its merge does.
    QList<ConversationInfo> &showMany(int count)
    {
        NimService *service = NimService::instance();
        service->conversationList = manyConversations(count);
        w->loadConversationList();
        QCoreApplication::processEvents();
        return service->conversationList;
    }
    // The same, with only the conversation that gets the message unread, fewer than 99 times:
    // the badge on the icons reads otherwise after every message.
    QList<ConversationInfo> &showUnreadFree(int count)
    {
        QList<ConversationInfo> many = manyConversations(count);
        for (ConversationInfo &info : many)
            info.unreadCount = 0;
        NimService::instance()->conversationList = many;
        w->loadConversationList();
        QCoreApplication::processEvents();
        return NimService::instance()->conversationList;
    }
    // What the next message brings, as the IM layer hands it over: made before a timed step.
    struct Arrival
    {
        QDateTime time;
        QString text;
    };
    Arrival nextArrival()
    {
        ++round;
        return {QDateTime::currentDateTime().addSecs(round),
                QStringLiteral("新消息 %1").arg(round)};
    }
    // The oldest conversation gets a message and the service announces its row; the end of the
    // turn: the pane's update of the row, the unread count, the tray icon and the paint.
    void messageToLastRow(QList<ConversationInfo> &rows, const Arrival &arrival, QListView *view)
    {
        NimService *service = NimService::instance();
        ConversationInfo &last = rows.last();
        last.time = arrival.time;
        last.lastMessage = arrival.text;
        last.unreadCount = 1 + round % 98;
        // The conversation that got the message before was read meanwhile.
        rows.first().unreadCount = 0;
        service->conversationChanges.note(rows.first().conversationId);
        shiftListItem(rows, rows.size() - 1, 0);
        service->conversationChanges.note(rows.first().conversationId);
        emit service->conversationListChanged();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        view->viewport()->repaint();
    }
    // A click on the chats button, after the oldest conversation got a message or not.
    void reloadAll(QList<ConversationInfo> &rows, bool oneMoved)
    {
        if (oneMoved) {
            ConversationInfo &last = rows.last();
            last.time = QDateTime::currentDateTime().addSecs(++round);
            last.lastMessage = QStringLiteral("新消息 %1").arg(round);
            shiftListItem(rows, rows.size() - 1, 0);
        }
        w->loadConversationList();
        list()->viewport()->repaint();
    }

    static constexpr int kBurst = testsupport::kBenchShare.of(4000, 400);

    // One burst of kBurst messages from `peers` in turn, handed to the IM layer from a thread of
    // its own; prints the burst's figures and gives its longest wall gap between dispatches.
    void receiveBurst(const QStringList &peers, bool chatOpen, double *gapMs)
    {
        NimService *service = NimService::instance();
        QStringList received;
        const QMetaObject::Connection counting =
            connect(service->messages(), &Messages::received, this,
                    [&received](const MessageInfo &m) { received.append(m.msgId); });
        static int burst = 0;
        const std::string prefix = "burst" + std::to_string(++burst) + "-";
        const std::string me = service->currentUser.accid.toStdString();
        auto log = std::make_unique<ProgramLog>();
        TurnCpuMeter meter;
        StallMeter stall;
        std::thread network([&] {
            for (int i = 0; i < kBurst; ++i) {
                nim::IMMessage m;
                m.from_id = peers.at(i % peers.size()).toStdString();
                m.to_accid = me;
                m.time = kFirstBurstMs + burst * kBurst + i;
                m.msg_body = "第" + std::to_string(i) + "条";
                m.client_msg_id = prefix + std::to_string(i);
                nim::testing::injectReceivedMessage(m);
            }
        });
        // A hang bound from the last message received: a busy machine takes longer for the
        // whole burst, never this long for one message.
        QTimer hang;
        hang.setSingleShot(true);
        hang.start(kTryLimitMs);
        qsizetype seen = 0;
        while (received.size() < kBurst && hang.isActive()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (received.size() > seen) {
                seen = received.size();
                hang.start(kTryLimitMs);
            }
        }
        network.join();
        // What the burst leaves for its last turns: the merge, the row and the paint.
        TRY_COMPARE(shownConversationIds(list()).first(), peers.at((kBurst - 1) % peers.size()));
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        *gapMs = stall.longestMsExact();
        log.reset();
        qInfo().noquote() << QStringLiteral("[bench] %1 messages from %7 peers, chat %2: longest "
                                            "GUI turn %3 ms of CPU %8, %4 ms in all; longest "
                                            "wall gap between dispatches %5 ms %9, %6 ms of CPU "
                                            "in it")
                                 .arg(kBurst)
                                 .arg(chatOpen ? "open" : "closed")
                                 .arg(meter.longestMs())
                                 .arg(meter.totalMs())
                                 .arg(*gapMs, 0, 'f', 1)
                                 .arg(stall.longestGapCpuMs(), 0, 'f', 1)
                                 .arg(peers.size())
                                 .arg(BenchReference::times(double(meter.longestMs()),
                                                            BenchReference::Clock::Cpu))
                                 .arg(BenchReference::times(*gapMs));
        disconnect(counting);
        QCOMPARE(received.size(), kBurst);
        for (int i = 0; i < kBurst; ++i)
            QCOMPARE(received.at(i), QString::fromStdString(prefix + std::to_string(i)));
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        conversations = manyConversations();
        refreshAndPaint();
        QCOMPARE(rowCount(list()), kConversations);
    }
    void cleanupTestCase() { fx.reset(); }

    // The oldest conversation gets a message and goes to the top.
    void oneNewMessage()
    {
        QBENCHMARK
        {
            ConversationInfo &last = conversations.last();
            last.time = QDateTime::currentDateTime().addSecs(++round);
            last.lastMessage = QStringLiteral("新消息 %1").arg(round);
            ++last.unreadCount;
            conversations.move(conversations.size() - 1, 0);
            refreshAndPaint();
        }
        QCOMPARE(shownConversationIds(list()).first(), conversations.first().conversationId);
        QCOMPARE(rowData(list(), 0, Qt::DisplayRole).toString(), conversations.first().name);
    }

    // The same in a pane of its own: the list's part of the cost, the window's unread badge and
    // tray icon left out.
    void oneNewMessageInThePaneAlone()
    {
        NimService::instance()->conversationList = conversations;
        QWidget host;
        host.resize(300, 700);
        auto *pane = new ConversationListPane(NimService::instance()->conversations(),
                                              NimService::instance()->contacts());
        panes::column(&host)->addWidget(pane);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        pane->reload();
        auto *view = pane->findChild<QListView *>(QStringLiteral("conversationList"));
        QBENCHMARK
        {
            ConversationInfo &last = conversations.last();
            last.time = QDateTime::currentDateTime().addSecs(++round);
            last.lastMessage = QStringLiteral("新消息 %1").arg(round);
            ++last.unreadCount;
            conversations.move(conversations.size() - 1, 0);
            NimService::instance()->conversationList = conversations;
            pane->reload();
            view->viewport()->repaint();
        }
        QCOMPARE(shownConversationIds(view).first(), conversations.first().conversationId);
    }

    // One conversation gets a message through the service's announcement of changed rows: the
    // pane's update of the row, the unread count, the tray icon and the paint, at three list
    // lengths.
    void oneChangedConversation_data()
    {
        QTest::addColumn<int>("count");
        for (const int count : kListLengths)
            QTest::addRow("%d", count) << count;
    }
    void oneChangedConversation()
    {
        QFETCH(int, count);
        QList<ConversationInfo> &rows = showUnreadFree(count);
        QListView *view = list();
        QBENCHMARK
        {
            messageToLastRow(rows, nextArrival(), view);
        }
        QCOMPARE(shownConversationIds(list()).first(), rows.first().conversationId);
        QCOMPARE(rowCount(list()), count);
        showBenchRows();
    }

    // A message reaches the oldest conversation through the IM layer's thread: from its arrival
    // to the paint that shows its row at the top, the program's log written as it runs.
    void messageToRowDrawn_data()
    {
        QTest::addColumn<int>("count");
        for (const int count : kListLengths)
            QTest::addRow("%d", count) << count;
    }
    void messageToRowDrawn()
    {
        QFETCH(int, count);
        NimService *service = NimService::instance();
        nim::testing::setSessions(imSessions(count));
        service->conversationList.clear();
        service->conversationListBuilt = false;
        service->fetchConversationList();
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        TRY_COMPARE(rowCount(list()), count);
        auto log = std::make_unique<ProgramLog>();
        // Qt Test runs the function again for a longer measure; the rows are reset, the held
        // messages are not, and a row's time follows its newest held message: each run's
        // messages come after the last run's.
        static qint64 time = kFirstArrivalMs;
        QString peer;
        int messages = 0;
        const double cpuBefore = threadCpuMs();
        QBENCHMARK
        {
            peer = service->conversationList.constLast().conversationId;
            arriveFrom(peer, service->currentUser.accid, ++time);
            QVERIFY(drawnFirst(list(), peer));
            ++messages;
        }
        log.reset();
        const double perMessageMs = (threadCpuMs() - cpuBefore) / messages;
        qInfo().noquote() << QStringLiteral("[bench] %1 rows: %2 ms of the GUI thread's CPU per "
                                            "message %3")
                                 .arg(count)
                                 .arg(perMessageMs, 0, 'f', 3)
                                 .arg(BenchReference::times(perMessageMs,
                                                            BenchReference::Clock::Cpu));
        QCOMPARE(shownConversationIds(list()).first(), peer);
        QCOMPARE(rowCount(list()), count);
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        nim::testing::setSessions({});
        service->conversationList = conversations;
        w->loadConversationList();
    }

    // Ten bursts of 4,000 messages from one peer or twenty in turn arrive through the IM layer
    // while the window runs, the first peer's chat closed or open: per burst the most CPU one
    // turn of the GUI thread takes and the longest wall-clock gap between two dispatches, then
    // how many bursts had a gap over a frame; every message reaches the chat's service in order.
    void burstOfFourThousand_data()
    {
        QTest::addColumn<bool>("chatOpen");
        QTest::addColumn<int>("peerCount");
        QTest::newRow("1 peer, chat closed") << false << 1;
        QTest::newRow("1 peer, chat open") << true << 1;
        QTest::newRow("20 peers, chat closed") << false << 20;
        QTest::newRow("20 peers, chat open") << true << 20;
    }
    void burstOfFourThousand()
    {
        QFETCH(bool, chatOpen);
        QFETCH(int, peerCount);
        constexpr int kBursts = testsupport::kBenchShare.of(10);
        constexpr double kFrameMs = 1000.0 / 60;
        NimService *service = NimService::instance();
        nim::testing::setSessions(imSessions(kConversations));
        service->conversationList.clear();
        service->conversationListBuilt = false;
        service->fetchConversationList();
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        TRY_COMPARE(rowCount(list()), kConversations);
        QStringList peers;
        for (int i = 0; i < peerCount; ++i)
            peers.append(QStringLiteral("peer_%1").arg(5 + i));
        if (chatOpen)
            w->openConversation(peers.first());
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        QStringList gaps;
        int overFrame = 0;
        for (int i = 0; i < kBursts; ++i) {
            double gapMs = 0;
            receiveBurst(peers, chatOpen, &gapMs);
            if (QTest::currentTestFailed())
                return;
            gaps << QString::number(gapMs, 'f', 1) + QLatin1Char(' ') +
                        BenchReference::times(gapMs);
            overFrame += gapMs > kFrameMs ? 1 : 0;
        }
        qInfo().noquote() << QStringLiteral("[bench] %1 bursts of %2 messages from %7 peers, chat "
                                            "%3: longest wall gap between dispatches per burst "
                                            "%4 ms; over %5 ms in %6 of %1")
                                 .arg(kBursts)
                                 .arg(kBurst)
                                 .arg(chatOpen ? "open" : "closed")
                                 .arg(gaps.join(QStringLiteral(", ")))
                                 .arg(kFrameMs, 0, 'f', 1)
                                 .arg(overFrame)
                                 .arg(peerCount);
        nim::testing::setSessions({});
        service->conversationList = conversations;
        w->loadConversationList();
    }

    // A click on the chats button reads the whole list again: 20,000 conversations, none of
    // them changed, then one that got a message, each ending with the list painted.
    void fullReload_data()
    {
        QTest::addColumn<bool>("oneMoved");
        QTest::newRow("nothing changed") << false;
        QTest::newRow("one moved up") << true;
    }
    void fullReload()
    {
        QFETCH(bool, oneMoved);
        QList<ConversationInfo> &rows = showMany(kManyRows);
        QBENCHMARK
        {
            reloadAll(rows, oneMoved);
        }
        QCOMPARE(shownConversationIds(list()).first(), rows.first().conversationId);
        QCOMPARE(rowCount(list()), kManyRows);
        showBenchRows();
    }

    // The steps above, each timed alone: the spread a mean hides. Wall clock and the GUI
    // thread's CPU, printed, not asserted.
    void stepPercentiles_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("reload"); // -1: a message through the changed rows
        for (const int count : kListLengths)
            QTest::addRow("list %d", count) << count << -1;
        QTest::addRow("reload %d, nothing changed", kManyRows) << kManyRows << 0;
        QTest::addRow("reload %d, one moved up", kManyRows) << kManyRows << 1;
    }
    void stepPercentiles()
    {
        QFETCH(int, count);
        QFETCH(int, reload);
        QList<ConversationInfo> &rows = reload < 0 ? showUnreadFree(count) : showMany(count);
        const int steps =
            reload < 0 ? testsupport::kBenchShare.of(400, 40) : testsupport::kBenchShare.of(60, 6);
        // Steps before the timed ones, enough for each badge count to have been drawn once.
        const int warmUp = reload < 0 ? 100 : steps / 10;
        QListView *view = list();
        StepTimes times;
        int drawnBeforeTimed = 0;
        for (int i = -warmUp; i < steps; ++i) {
            const Arrival arrival = nextArrival();
            if (i == 0)
                drawnBeforeTimed = appIconStats().drawn;
            times.start();
            if (reload < 0)
                messageToLastRow(rows, arrival, view);
            else
                reloadAll(rows, reload == 1);
            if (i >= 0)
                times.stop();
        }
        qInfo().noquote()
            << QStringLiteral("[bench] %1: %2").arg(QTest::currentDataTag(), times.summary());
        QCOMPARE(shownConversationIds(list()).first(), rows.first().conversationId);
        QCOMPARE(rowCount(list()), count);
        // The badges of the timed steps were all drawn in the warm-up.
        QCOMPARE(appIconStats().drawn, drawnBeforeTimed);
        showBenchRows();
    }

    // The list model alone, no view nor icons: one row gets a message and goes to the top,
    // from the bottom or from the middle, each step timed.
    void modelAloneMoves_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fromMiddle");
        for (const int count : kListLengths) {
            QTest::addRow("%d, from the bottom", count) << count << false;
            QTest::addRow("%d, from the middle", count) << count << true;
        }
    }
    void modelAloneMoves()
    {
        QFETCH(int, count);
        QFETCH(bool, fromMiddle);
        const QDateTime start = QDateTime::currentDateTime();
        QList<convrules::Row> rows;
        for (int i = 0; i < count; ++i) {
            convrules::Row row;
            row.info.conversationId = QStringLiteral("bench_%1").arg(i);
            row.info.time = start.addSecs(-60 * i);
            row.name = row.info.conversationId;
            rows.append(row);
        }
        ConversationListModel model;
        model.setRows(rows);
        const int place = fromMiddle ? count / 2 : count - 1;
        StepTimes times;
        for (int i = 0; i < kMoves; ++i) {
            convrules::Row row;
            row.info =
                model.index(place).data(ConversationListModel::InfoRole).value<ConversationInfo>();
            row.info.time = start.addSecs(i + 1);
            row.name = row.info.conversationId;
            row.preview = QString::number(i);
            times.start();
            model.updateRows({row}, {});
            times.stop();
        }
        qInfo().noquote()
            << QStringLiteral("[bench] model %1: %2").arg(QTest::currentDataTag(), times.summary());
        QCOMPARE(model.index(0).data(ConversationListModel::PreviewRole).toString(),
                 QString::number(kMoves - 1));
    }

    void everyRowChanged()
    {
        QBENCHMARK
        {
            ++round;
            for (ConversationInfo &info : conversations)
                info.lastMessage = QStringLiteral("第 %1 轮").arg(round);
            refreshAndPaint();
        }
        QCOMPARE(rowCount(list()), kConversations);
    }

    // A new list pane, its first 2,000 rows and their first paint.
    void firstListOfANewView()
    {
        NimService::instance()->conversationList = conversations;
        int shown = 0;
        QBENCHMARK
        {
            QWidget host;
            host.resize(300, 700);
            auto *pane = new ConversationListPane(NimService::instance()->conversations(),
                                                  NimService::instance()->contacts());
            panes::column(&host)->addWidget(pane);
            host.show();
            pane->reload();
            auto *view = pane->findChild<QListView *>(QStringLiteral("conversationList"));
            view->viewport()->repaint();
            shown = rowCount(view);
        }
        QCOMPARE(shown, kConversations);
    }
};

NUVARIN_TEST_MAIN(TestListBench)
#include "tst_listbench.moc"
