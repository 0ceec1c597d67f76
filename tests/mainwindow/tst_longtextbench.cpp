// A peer's text of 1 MB and of 20 MB, into the open chat and reopened: the GUI thread's longest
// turn (its CPU and the wall-clock gap the loop stood still) and its CPU in all, from the text's
// arrival at the IM layer to its row shown, and from the chat's reopening to its row shown.
// Both sizes in one run, so the cost's growth with the size reads from one machine. Printed,
// not asserted.
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "im/MessageStore.h"
#include "mainwindow/MainWindow.h"
#include "platform/nim/testing.h"
#include "support/BenchReference.h"
#include "support/MainWindowFixture.h"
#include "support/ProgramLog.h"
#include "support/Slowdown.h"
#include "support/StallMeter.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QMap>
#include <QTimer>

#include <memory>
#include <thread>

using namespace testsupport;

namespace {

// Chinese, emoji, markup and line breaks, as a pasted document would bring them; `chars` UTF-16
// units of it.
QString textOf(qsizetype chars)
{
    const QString line = QStringLiteral("很长的一段文字😀 with words and <b>marks</b>\n");
    QString text;
    text.reserve(chars + line.size());
    while (text.size() < chars)
        text += line;
    text.truncate(chars);
    return text;
}

// The GUI thread's turns while it lives.
struct Turns
{
    TurnCpuMeter cpu;
    StallMeter wall;
    QString line() const
    {
        const double longest = cpu.longestMsExact();
        return QStringLiteral("longest turn %1 ms of CPU (%2), the loop stood still %3 ms at "
                              "most (%4), %5 ms of CPU in all")
            .arg(longest, 0, 'f', 1)
            .arg(BenchReference::besides(longest, BenchReference::Clock::Cpu))
            .arg(wall.longestMsExact(), 0, 'f', 1)
            .arg(BenchReference::besides(wall.longestMsExact()))
            .arg(cpu.totalMsExact(), 0, 'f', 1);
    }
};

} // namespace

class BenchLongText : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    int serial = 0;

    MessageDisplayWidget *view = nullptr;
    // CPU in all of each road at each size, for the growth printed at the end.
    QMap<QString, QMap<int, double>> m_totals;

    bool shows(const QString &id) const { return view && view->rowOfMessage(id) >= 0; }
    // Runs the loop as the program does until `done`, then a few turns more for what it left
    // queued; false at the hang limit.
    bool runUntil(const std::function<bool()> &done)
    {
        QTimer hang;
        hang.setSingleShot(true);
        hang.start(kTryLimitMs);
        // Waits as the program's loop does: a spin here would count as the GUI thread's CPU.
        while (!done() && hang.isActive())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        return hang.isActive();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        view = fx->find<MessageDisplayWidget>("messageView");
        QVERIFY(view);
    }
    void cleanupTestCase()
    {
        fx.reset();
        // The same road at 20× the bytes: linear cost grows about 20×.
        for (auto road = m_totals.cbegin(); road != m_totals.cend(); ++road) {
            const double small = road->value(1);
            const double large = road->value(20);
            if (small > 0 && large > 0)
                qInfo().noquote() << QStringLiteral("[bench] %1: 20 MB costs %2× the GUI "
                                                    "thread's CPU of 1 MB (%3 / %4 ms)")
                                         .arg(road.key())
                                         .arg(large / small, 0, 'f', 1)
                                         .arg(large, 0, 'f', 1)
                                         .arg(small, 0, 'f', 1);
        }
    }

    void longText_data()
    {
        QTest::addColumn<int>("megabytes");
        QTest::newRow("1 MB") << 1;
        QTest::newRow("20 MB") << 20;
    }
    void longText()
    {
        QFETCH(int, megabytes);
        const QString peer = fx->friends.at(0).accid;
        const QString other = fx->friends.at(1).accid;
        w->openConversation(peer);
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        QVERIFY(runUntil([] { return true; }));
        // Made before the clock starts: the peer's side of it is not this program's.
        const qsizetype chars = kBenchShare.of(megabytes << 20);
        nim::IMMessage message;
        message.from_id = peer.toStdString();
        message.to_accid = fx->account.accid.toStdString();
        const QString id = QStringLiteral("long%1").arg(++serial);
        message.client_msg_id = id.toStdString();
        message.msg_body = textOf(chars).toStdString();
        message.time = QDateTime::currentMSecsSinceEpoch();

        QStringList figures;
        auto log = std::make_unique<ProgramLog>();
        {
            Turns arrival;
            // From a thread of its own, as the IM layer's network brings it: what the IM layer
            // does with it is not the program's.
            std::thread network([&message] { nim::testing::injectReceivedMessage(message); });
            const bool shown = runUntil([&] { return shows(id); });
            network.join();
            QVERIFY(shown);
            figures << QStringLiteral("[bench] %1 MB text arriving into the open chat: %2")
                           .arg(megabytes)
                           .arg(arrival.line());
            m_totals[QStringLiteral("arrival")][megabytes] = arrival.cpu.totalMsExact();
        }
        // The IM layer keeps the session's last text in its file and the store its row: both done
        // before the reopening, which reads the row from the file.
        QVERIFY(nim::testing::waitForIdle(kTryLimitMs));
        MessageStore::instance().flush(kTryLimitMs);
        QCOMPARE(MessageStore::instance().pendingCount(), 0);
        w->openConversation(other);
        QVERIFY(runUntil([] { return true; }));
        {
            Turns reopening;
            w->openConversation(peer);
            QVERIFY(runUntil([&] { return shows(id); }));
            figures << QStringLiteral("[bench] %1 MB text, its chat reopened: %2")
                           .arg(megabytes)
                           .arg(reopening.line());
            m_totals[QStringLiteral("reopening")][megabytes] = reopening.cpu.totalMsExact();
        }
        log.reset();
        for (const QString &figure : std::as_const(figures))
            qInfo().noquote() << figure;
    }
};

NUVARIN_TEST_MAIN(BenchLongText)
#include "tst_longtextbench.moc"
