#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "im/ChatLog.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "mainwindow/ChatPage.h"
#include "platform/nim/testing.h"
#include "support/BenchReference.h"
#include "support/MainWindowFixture.h"
#include "support/Resident.h"
#include "support/SliceWait.h"
#include "support/Slowdown.h"
#include "support/StallMeter.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTimer>

using namespace testsupport;

namespace {

constexpr int kPageRows = 50;
constexpr int kLiveRows = kBenchShare.of(1500);
constexpr int kBurstRows = kBenchShare.of(200);
constexpr int kMemoryRows = kBenchShare.of(300);
// Under the sanitizers still several older pages, so the paging's every step is taken.
constexpr int kLongChatRows = kBenchShare.of(10000, 4 * kPageRows);
constexpr int kPagingRuns = kBenchShare.of(3);
// What a burst leaves behind (layout, paint, the list's delayed refresh) is metered as well.
constexpr int kMeterTailMs = 500;

// Every fourth text has emoji in it, every seventh quotes the one before, every tenth is a lone
// emoji.
QString contentOf(int index)
{
    if (index % 10 == 0)
        return QStringLiteral("[爱心]");
    QString text = QStringLiteral("第%1条消息，说点什么吧 message %1").arg(index);
    if (index % 4 == 0)
        text += QStringLiteral(" [笑][棒]");
    return text;
}

QJsonObject replyOf(const QString &prefix, int index)
{
    if (index % 7 != 0 || index == 0)
        return {};
    return {{QStringLiteral("msgId"), prefix + QString::number(index - 1)},
            {QStringLiteral("from"), QStringLiteral("艾米")},
            {QStringLiteral("content"), QStringLiteral("上一条")}};
}

// The index-th text of the chat, from the user when own.
MessageInfo textRecord(const QString &conversation, const QString &me, const QString &prefix,
                       int index, bool own, const QDateTime &time)
{
    MessageInfo m;
    m.msgId = prefix + QString::number(index);
    m.sessionId = conversation;
    m.kind = MessageKind::Text;
    m.content = contentOf(index);
    m.isSelf = own;
    m.senderId = own ? me : conversation;
    m.receiverId = own ? conversation : me;
    m.time = time;
    m.status = own ? QString(msgstatus::kSent) : QString(msgstatus::kReceived);
    const QJsonObject reply = replyOf(prefix, index);
    m.replyId = reply.value(QLatin1String("msgId")).toString();
    m.replyFrom = reply.value(QLatin1String("from")).toString();
    m.replyContent = reply.value(QLatin1String("content")).toString();
    return m;
}

// A page of the chat's history, every third message the user's own.
QList<MessageInfo> storedPage(const QString &conversation, const QString &me, const QString &prefix,
                              const QDateTime &start)
{
    QList<MessageInfo> page;
    for (int i = 0; i < kPageRows; ++i)
        page.append(textRecord(conversation, me, prefix, i, i % 3 == 0, start.addSecs(i * 90)));
    return page;
}

// Posted events, layouts and paints that follow a change, without waiting for timers.
// Rows are drawn in slices paced to frames: what was received is shown once every slice ran.
void settle()
{
    QVERIFY(testsupport::waitForSlices());
}

} // namespace

// The chat page's transcript against the times a person notices: opening a chat, live messages
// one by one, an older page, a burst of messages, and the memory a shown row holds. Every run
// starts from a new window; the figures are for reading, not asserted.
class BenchTranscript : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    NimService *service = nullptr;

    QString peer() const { return fx->friends.at(0).accid; }
    MessageDisplayWidget *view() const { return w->transcript(); }
    // A peer's record as the message service hands it to the open chat.
    void receive(const QString &prefix, int index)
    {
        w->chatPage()->receiveMessage(
            textRecord(peer(), fx->account.accid, prefix, index, false,
                       QDateTime(QDate(2026, 11, 3), QTime(8, 0)).addSecs(index)));
    }
    void cachePage()
    {
        service->messageCache[peer()] =
            storedPage(peer(), fx->account.accid, QStringLiteral("page"),
                       QDateTime(QDate(2026, 11, 2), QTime(8, 0)));
    }
    // Opens the peer's chat over a page of stored messages, or over none.
    void openPeer(bool withPage)
    {
        if (withPage)
            cachePage();
        w->openConversation(peer());
        QVERIFY(firstPageShown(peer()));
        // An empty chat asks for its first page; its answer would draw the chat afresh.
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        settle();
    }

private slots:
    void initTestCase()
    {
        // The pages' debug lines would cost more than what is measured, and hide the figures.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        // Older pages come from the benchmark, never from the IM layer.
        nim::testing::neverAnswer(QStringLiteral("nim_msglog_query_msg_async"));
    }
    void init()
    {
        w = fx->freshWindow();
        QVERIFY(w);
        settle();
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    void openFiftyRowChat()
    {
        cachePage();
        QBENCHMARK_ONCE
        {
            w->openConversation(peer());
            QVERIFY(firstPageShown(peer()));
            settle();
        }
        QVERIFY(view()->shownItemCount() >= kPageRows);
    }

    void fifteenHundredLiveMessagesOneByOne()
    {
        openPeer(false);
        const int before = view()->shownItemCount();
        QBENCHMARK_ONCE
        {
            for (int i = 0; i < kLiveRows; ++i) {
                receive(QStringLiteral("live"), i);
                settle();
            }
        }
        QVERIFY(view()->shownItemCount() - before >= kLiveRows);
    }

    void olderPageOfFifty()
    {
        openPeer(true);
        const int before = view()->shownItemCount();
        w->onLoadMoreHistory();
        const QList<MessageInfo> page = storedPage(peer(), fx->account.accid, QStringLiteral("old"),
                                                   QDateTime(QDate(2026, 11, 1), QTime(8, 0)));
        QBENCHMARK_ONCE
        {
            // The IM layer's answer, as the service hands it to the open log.
            if (ChatLog *log = service->messages()->logOf(peer()))
                log->olderPageLoaded(page, true);
            settle();
        }
        QVERIFY(view()->shownItemCount() - before >= kPageRows);
    }

    // Scrolling up a long chat to its first message: each older page comes from the store as the
    // top is reached, and is drawn above the rows shown while the view keeps its place, until the
    // store has no more. `kPagingRuns` runs, each in a new window.
    void olderPagesToTheTopOfALongChat()
    {
        const QDateTime start(QDate(2026, 6, 1), QTime(8, 0));
        QList<MessageInfo> stored;
        for (int i = 0; i < kLongChatRows; ++i)
            stored.append(textRecord(peer(), fx->account.accid, QStringLiteral("long"), i,
                                     i % 3 == 0, start.addSecs(i * 90)));
        MessageStore::instance().enqueueAll(stored);
        MessageStore::instance().flush(kTryLimitMs);
        QCOMPARE(MessageStore::instance().pendingCount(), 0);
        for (int run = 1; run <= kPagingRuns; ++run) {
            if (run > 1) {
                w = fx->freshWindow();
                QVERIFY(w);
                settle();
            }
            service->messageCache[peer()] = stored.mid(kLongChatRows - kPageRows);
            openPeer(false);
            bool more = true;
            const QMetaObject::Connection last =
                connect(service->messages(), &Messages::olderPageLoaded, this,
                        [&more](const QString &, const QList<MessageInfo> &, bool hasMore) {
                            more = hasMore;
                        });
            int pages = 0;
            TurnCpuMeter meter;
            QElapsedTimer wall;
            wall.start();
            while (more) {
                const int shown = view()->shownItemCount();
                // The view lays its rows out at its frame's tick: the reader scrolls once the
                // list has a length to scroll, and the top asks for the page.
                TRY_VERIFY(view()->verticalScrollBar()->maximum() > 0);
                view()->verticalScrollBar()->setValue(0);
                TRY_VERIFY(!more || view()->shownItemCount() > shown);
                settle();
                ++pages;
            }
            const qint64 wallMs = wall.elapsed();
            disconnect(last);
            QCOMPARE(view()->oldestMessageTime(), start);
            QVERIFY(view()->shownItemCount() >= kLongChatRows);
            qInfo().noquote() << QStringLiteral("[bench] run %1: %2 older pages to the top of a "
                                                "%3-message chat in %4 ms %7: longest GUI turn "
                                                "%5 ms of CPU %8, %6 turns over 16 ms")
                                     .arg(run)
                                     .arg(pages)
                                     .arg(kLongChatRows)
                                     .arg(wallMs)
                                     .arg(meter.longestMs())
                                     .arg(meter.turnsOverFrame())
                                     .arg(testsupport::BenchReference::times(double(wallMs)))
                                     .arg(testsupport::BenchReference::times(
                                         double(meter.longestMs()),
                                         testsupport::BenchReference::Clock::Cpu));
        }
        MessageStore::instance().clearSession(peer());
    }

    // The messages come as the IM layer hands them over, each its own call on the event loop.
    void stallDuringABurst()
    {
        openPeer(true);
        const int target = view()->shownItemCount() + kBurstRows;
        StallMeter meter;
        for (int i = 0; i < kBurstRows; ++i) {
            QMetaObject::invokeMethod(
                service, [this, i] { receive(QStringLiteral("burst"), i); }, Qt::QueuedConnection);
        }
        QEventLoop loop;
        QTimer tail;
        tail.setSingleShot(true);
        connect(&tail, &QTimer::timeout, &loop, &QEventLoop::quit);
        QTimer watch;
        connect(&watch, &QTimer::timeout, &loop, [&] {
            if (view()->shownItemCount() >= target && !tail.isActive()) {
                watch.stop();
                tail.start(kMeterTailMs);
            }
        });
        watch.start(StallMeter::kIntervalMs);
        QTimer::singleShot(kTryLimitMs, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(view()->shownItemCount() >= target);
        qInfo().noquote() << QStringLiteral("[bench] %1 messages in a burst: longest event-loop "
                                            "stall %2 ms %3")
                                 .arg(kBurstRows)
                                 .arg(meter.longestMs())
                                 .arg(
                                     testsupport::BenchReference::times(double(meter.longestMs())));
    }

    void residentMemoryPerShownRow()
    {
        openPeer(true);
        // Fonts, emoji pictures and style sheets are loaded by the first rows.
        for (int i = 0; i < 20; ++i)
            receive(QStringLiteral("warm"), i);
        settle();
        const int rowsBefore = view()->shownItemCount();
        const qint64 before = residentBytes();
        QVERIFY(before > 0);
        for (int i = 0; i < kMemoryRows; ++i) {
            receive(QStringLiteral("mem"), i);
            settle();
        }
        const qint64 after = residentBytes();
        const int rows = view()->shownItemCount() - rowsBefore;
        QVERIFY(rows >= kMemoryRows);
        qInfo().noquote() << QStringLiteral("[bench] resident memory: %1 KiB more per shown row "
                                            "(%2 rows)")
                                 .arg(double(after - before) / 1024.0 / rows, 0, 'f', 1)
                                 .arg(rows);
    }
};

NUVARIN_TEST_MAIN(BenchTranscript)
#include "tst_transcriptbench.moc"
