/*
 * Checks a monitor that logs two handle counts: a debug line on every sixth tick while both are
 * below 4000, a warning on every tick once either reaches it. Most tests supply made-up counts and
 * call the check themselves, so no timer is waited for, and gather the lines through a temporary
 * message handler. The last two use the live counts and the timer that startup puts on the
 * application. Tick counter, count source and handler belong to the process, so they are reset or
 * put back around the tests.
 */
#include "app/Startup.h"
#include "core/HandleMonitor.h"
#include "core/LoginDialog.h"
#include "platform/os/DescriptorCount.h"
#include "support/TestMain.h"

#include <QTemporaryDir>
#include <QTimer>

namespace {

// The type is kept beside the text because the level is part of what is checked.
struct LoggedLine
{
    QtMsgType type;
    QString text;
};

// Qt's message handler is a plain function with no state of its own, so it finds the list through
// this pointer. That allows one LogCapture at a time.
QList<LoggedLine> *capturedLines = nullptr;

void captureHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Messages from elsewhere are dropped, so they cannot upset the line counts.
    if (capturedLines && text.startsWith(QStringLiteral("[Handles]")))
        capturedLines->append({type, text});
}

// Collects the monitor's lines while alive.
class LogCapture
{
public:
    LogCapture()
    {
        // The list is in place before the handler can be called; the destructor takes the two away
        // in the opposite order.
        capturedLines = &m_lines;
        m_previous = qInstallMessageHandler(captureHandler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        capturedLines = nullptr;
    }
    // Leaves the list empty, so each call returns just the lines logged since the one before.
    QList<LoggedLine> take() { return std::exchange(m_lines, {}); }

private:
    QList<LoggedLine> m_lines;
    QtMessageHandler m_previous = nullptr;
};

// Compared word for word, so a change to the monitor's wording has to be made here too.
const QString kWarningTail = QStringLiteral("接近进程句柄配额(10000)，疑似窗口/定时器泄漏");

} // namespace

class TestHandleMonitor : public QObject
{
    Q_OBJECT

private slots:
    // The counter starts afresh, so a test's sixth call is the sixth tick.
    void init() { handlemonitor::resetForTesting(); }
    // Takes the made-up counts out again, so that the live-count test does not read them.
    void cleanup() { handlemonitor::setCountSourceForTesting(nullptr); }

    void belowThresholdLogsEverySixthTick()
    {
        // One below the limit in both counts, the highest pair that must not warn.
        handlemonitor::setCountSourceForTesting([] { return handlemonitor::Counts{3999, 3999}; });
        LogCapture capture;
        for (int tick = 1; tick <= 12; ++tick) {
            handlemonitor::checkHandleUsage();
            const QList<LoggedLine> lines = capture.take();
            if (tick % 6 != 0) {
                QVERIFY2(lines.isEmpty(), qPrintable(QString::number(tick)));
                continue;
            }
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines[0].type, QtDebugMsg);
            QCOMPARE(lines[0].text, QStringLiteral("[Handles] USER= 3999 GDI= 3999"));
        }
        QCOMPARE(handlemonitor::handleCheckCount(), 12);
    }

    void atThresholdWarnsEveryTick_data()
    {
        QTest::addColumn<int>("user");
        QTest::addColumn<int>("gdi");
        // Either count alone is enough, and 4000 itself already counts as reached.
        QTest::newRow("widgets") << 4000 << 12;
        QTest::newRow("descriptors") << 7 << 4000;
        QTest::newRow("both") << 9000 << 4001;
    }

    void atThresholdWarnsEveryTick()
    {
        QFETCH(int, user);
        QFETCH(int, gdi);
        handlemonitor::setCountSourceForTesting([=] { return handlemonitor::Counts{user, gdi}; });
        LogCapture capture;
        const QString expected =
            QStringLiteral("[Handles] USER= %1 GDI= %2 ").arg(user).arg(gdi) + kWarningTail;
        // Past the sixth tick too: the warning replaces the once-a-minute line.
        for (int tick = 1; tick <= 7; ++tick) {
            handlemonitor::checkHandleUsage();
            const QList<LoggedLine> lines = capture.take();
            QCOMPARE(lines.size(), 1);
            QCOMPARE(lines[0].type, QtWarningMsg);
            QCOMPARE(lines[0].text, expected);
        }
    }

    void countsDropBelowThresholdInTheMiddleOfAMinute()
    {
        int user = 4000;
        // Captured by reference, so assigning to user changes what the next tick sees without a
        // new source.
        handlemonitor::setCountSourceForTesting([&] { return handlemonitor::Counts{user, 10}; });
        LogCapture capture;
        for (int tick = 1; tick <= 3; ++tick)
            handlemonitor::checkHandleUsage();
        QCOMPARE(capture.take().size(), 3);
        user = 100;
        // Ticks 4 and 5 are neither over the limit nor a sixth tick, so they stay silent.
        for (int tick = 4; tick <= 5; ++tick)
            handlemonitor::checkHandleUsage();
        QVERIFY(capture.take().isEmpty());
        // The counter kept counting through the warnings: the sixth tick logs.
        handlemonitor::checkHandleUsage();
        const QList<LoggedLine> lines = capture.take();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].text, QStringLiteral("[Handles] USER= 100 GDI= 10"));
    }

    void liveCountsFollowWidgetsAndDescriptors()
    {
        // The process already has widgets and descriptors, so only the differences from this
        // reading are compared.
        const handlemonitor::Counts before = handlemonitor::currentCounts();
        QVERIFY(before.gdi > 0);
        QCOMPARE(before.gdi, osinfo::openDescriptorCount());

        QWidget parent;
        // Owned by its parent. It makes the rise two, which shows that child widgets count as well
        // as windows.
        new QWidget(&parent);
        QTemporaryDir dir;
        QFile first(dir.filePath(QStringLiteral("first")));
        QFile second(dir.filePath(QStringLiteral("second")));
        QVERIFY(first.open(QIODevice::WriteOnly));
        QVERIFY(second.open(QIODevice::WriteOnly));
        const handlemonitor::Counts during = handlemonitor::currentCounts();
        QCOMPARE(during.user, before.user + 2);
        QCOMPARE(during.gdi, before.gdi + 2);

        // Closing gives the descriptor back although the QFile object lives on.
        first.close();
        QCOMPARE(handlemonitor::currentCounts().gdi, before.gdi + 1);
    }

    void startupRunsTheMonitorOnTheApplication()
    {
        startup::Seams seams;
        // Stands in for the user turning the dialog away, so startup returns without waiting; the
        // timer must still be on the application afterwards.
        seams.runLoginDialog = [](LoginDialog &) { return int(QDialog::Rejected); };
        QCOMPARE(startup::runWithApplication(*qApp, seams), 0);
        const auto timers = qApp->findChildren<QTimer *>(QStringLiteral("handleMonitorTimer"),
                                                         Qt::FindDirectChildrenOnly);
        QCOMPARE(timers.size(), 1);
        QTimer *timer = timers.first();
        QVERIFY(timer->isActive());
        QVERIFY(!timer->isSingleShot());
        // Milliseconds: six ticks of ten seconds make the debug line come once a minute.
        QCOMPARE(timer->interval(), 10000);

        // Its ticks reach the monitor.
        handlemonitor::setCountSourceForTesting([] { return handlemonitor::Counts{1, 1}; });
        const int before = handlemonitor::handleCheckCount();
        // Shortened so the test need not wait ten seconds for a tick; the usual interval is put
        // back below, as the timer outlives the test.
        timer->setInterval(1);
        TRY_VERIFY(handlemonitor::handleCheckCount() > before);
        timer->setInterval(10000);
    }
};

NUVARIN_TEST_MAIN(TestHandleMonitor)
#include "tst_handlemonitor.moc"
