/*
 * Drives a debug log through its message handler and reads the file back to see which lines have
 * been written and which still wait in memory. init() gives every run a reset log, a new file and
 * a clock that moves only when a test moves it, so write timing never depends on the machine.
 * Tests that need the whole output flush before reading. One line pattern serves the format,
 * category and thread tests, and the last bytes logged are also compared with the log's in-memory
 * ring.
 */
#include "core/DebugLog.h"
#include "core/LogCategories.h"
#include "support/TestMain.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <iterator>
#include <vector>

#include <time.h>

namespace {

// Shared by all tests and moved by hand; init() puts it back, so no test starts from an earlier
// one's advance.
qint64 fakeNow = 1'000'000;
qint64 fakeClock() { return fakeNow; }

// Capture 1 is the level and capture 2 the message: "12:34:56.789 [WARN] [T1a2b] text" gives WARN
// and text. The anchors refuse a line whose start was cut off or overwritten.
const QRegularExpression kLinePattern(
    QStringLiteral(R"(^\d\d:\d\d:\d\d\.\d{3} \[(DEBUG|INFO|WARN|ERROR|FATAL)\] \[T[0-9a-f]+\] (.*)$)"));

using ServiceCategory = const QLoggingCategory &(*)();
// Holds the functions rather than the category objects, so the table can be a compile-time
// constant. It needs at least two entries, as the category test sets each one against another.
constexpr ServiceCategory kServiceCategories[] = {
    lcBackend,  lcSession, lcAccountApi,    lcWalletApi, lcImLink,    lcMessages, lcConversations,
    lcContacts, lcTeams,   lcCallSignaling, lcAiStream,  lcSummaries, lcMemoApi,
};

} // namespace

class TestDebugLog : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;

    void log(QtMsgType type, const QString &text)
    {
        // The empty context carries no category or source position. The call runs on the caller's
        // thread, which the thread test relies on.
        debuglog::logMessageHandler(type, QMessageLogContext(), text);
    }

    // Opens the file separately from the log, so lines still waiting in the log's memory do not
    // show. A file that cannot be opened reads as empty.
    QByteArray fileContent() const
    {
        QFile f(m_path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        // The reset comes before the clock and the file are set, so it cannot undo them.
        debuglog::resetForTesting();
        debuglog::setClockForTesting(fakeClock);
        fakeNow = 1'000'000;
        // Static, so each test function and each data row gets a file name of its own and reads no
        // lines left by another.
        static int run = 0;
        m_path = m_dir.filePath(QStringLiteral("app_debug_%1.log").arg(++run));
        auto *file = new QFile(m_path);
        QVERIFY(file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        QVERIFY(debuglog::install(file));
        // install() makes the handler process-wide; the tests call it directly instead.
        qInstallMessageHandler(nullptr);
    }

    // Runs while the test object, and with it the temporary directory, still exists.
    void cleanupTestCase() { debuglog::resetForTesting(); }

    void lineFormat_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("level");
        // QtMsgType values do not follow severity: QtInfoMsg is 4, after QtFatalMsg at 3. Each row
        // therefore names its level outright.
        QTest::newRow("debug") << int(QtDebugMsg) << "DEBUG";
        QTest::newRow("info") << int(QtInfoMsg) << "INFO";
        QTest::newRow("warning") << int(QtWarningMsg) << "WARN";
        QTest::newRow("critical") << int(QtCriticalMsg) << "ERROR";
        QTest::newRow("fatal") << int(QtFatalMsg) << "FATAL";
    }

    void lineFormat()
    {
        QFETCH(int, type);
        QFETCH(QString, level);
        const QByteArray line =
            debuglog::formatLine(QtMsgType(type), QStringLiteral("[NimService] 你好 ok"));
        QVERIFY(line.endsWith('\n'));
        // The message holds characters of several bytes each, so a wrong encoding would show when
        // capture 2 is compared.
        const QString text = QString::fromUtf8(line.chopped(1));
        const auto match = kLinePattern.match(text);
        QVERIFY2(match.hasMatch(), line.constData());
        QCOMPARE(match.captured(1), level);
        QCOMPARE(match.captured(2), QStringLiteral("[NimService] 你好 ok"));
        // Hexadecimal without padding, as in the line: an id of 255 would read [Tff].
        const QString tid = QStringLiteral("[T%1]").arg(debuglog::currentThreadId(), 0, 16);
        QVERIFY(text.contains(tid));
    }

    // Each service writes in a category of its own, on by default: its debug lines reach the file
    // as any other line, the category not shown; turned off, only that service goes quiet.
    void serviceCategoryLinesReachTheFile_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kServiceCategories)); ++i)
            QTest::newRow(kServiceCategories[i]().categoryName()) << i;
    }
    void serviceCategoryLinesReachTheFile()
    {
        QFETCH(int, index);
        const ServiceCategory category = kServiceCategories[index];
        // Row 0 is set against entry 1 and every other row against entry 0, so a category is never
        // its own counterpart.
        const ServiceCategory other = index == 0 ? kServiceCategories[1] : kServiceCategories[0];
        const QString name = QString::fromLatin1(category().categoryName());
        // Category macros reach the log only through the installed handler, so this test needs it
        // process-wide for a while.
        qInstallMessageHandler(debuglog::logMessageHandler);
        // noquote() keeps quotation marks off the name, and the stream puts one space between the
        // two parts, hence the space in the expected text.
        qCDebug(category).noquote() << "[NimService] 你好" << name;
        // The rule names a single category and its debug level. It applies at once to categories
        // already in use.
        QLoggingCategory::setFilterRules(name + QStringLiteral(".debug=false"));
        qCDebug(category).noquote() << "silenced" << name;
        qCDebug(other).noquote() << "others" << name;
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(nullptr);
        // The clock stands still and few lines are pending, so without this the later line could
        // still be in memory.
        debuglog::flushLogBuffer();
        QStringList messages;
        for (const QByteArray &raw : fileContent().split('\n')) {
            const auto match = kLinePattern.match(QString::fromUtf8(raw));
            if (match.hasMatch())
                messages.append(match.captured(2));
        }
        // Comparing the whole list also shows that the silenced line is absent and that nothing
        // was written twice.
        QCOMPARE(messages, (QStringList{QStringLiteral("[NimService] 你好 ") + name,
                                        QStringLiteral("others ") + name}));
    }

    // The line's time is the local time of day in any zone, half-hour offsets too, though the
    // zone's offset is not looked up for every line.
    void lineTimeIsLocal_data()
    {
        QTest::addColumn<QByteArray>("zone");
        // In this notation the offset is what must be added to reach UTC, so CST-8 is eight hours
        // ahead of it and NST3:30 three and a half behind.
        QTest::newRow("UTC") << QByteArray("UTC0");
        QTest::newRow("east of UTC") << QByteArray("CST-8");
        QTest::newRow("half hour west") << QByteArray("NST3:30");
    }
    void lineTimeIsLocal()
    {
        QFETCH(QByteArray, zone);
        // qgetenv() gives an empty result for both an unset and an empty variable, so whether it
        // was set is kept apart.
        const QByteArray saved = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        // The C library takes up the new zone here; the log is reset after it, so no offset kept
        // from the old zone is used.
        tzset();
        debuglog::resetForTesting();
        const QTime before = QTime::currentTime();
        const QByteArray first = debuglog::formatLine(QtDebugMsg, QStringLiteral("a"));
        const QByteArray second = debuglog::formatLine(QtDebugMsg, QStringLiteral("b"));
        const QTime after = QTime::currentTime();
        // The zone goes back before any check, because a failing check returns at once and would
        // leave later tests in the wrong zone.
        if (hadZone)
            qputenv("TZ", saved);
        else
            qunsetenv("TZ");
        tzset();
        debuglog::resetForTesting();
        for (const QByteArray &line : {first, second}) {
            // The first 12 characters are the time: eight for hh:mm:ss, one for the point, three
            // for the milliseconds.
            const QTime shown = QTime::fromString(QString::fromLatin1(line.left(12)),
                                                  QStringLiteral("hh:mm:ss.zzz"));
            QVERIFY2(shown.isValid(), line.constData());
            // Across midnight the times wrap; elsewhere the line's time lies between the two.
            if (before <= after)
                QVERIFY2(before <= shown && shown <= after, line.constData());
        }
    }

    void firstLineIsWrittenAtOnce()
    {
        log(QtDebugMsg, QStringLiteral("first"));
        QVERIFY(fileContent().contains("first\n"));
    }

    void sixtyFourthPendingLineWritesAll()
    {
        log(QtDebugMsg, QStringLiteral("opening"));   // written: last write time is now
        const int before = fileContent().size();
        // With the clock stopped, only the number of waiting lines can cause a write: 63 stay in
        // memory and the next one sends all 64.
        for (int i = 1; i <= 63; ++i)
            log(QtDebugMsg, QStringLiteral("line %1").arg(i));
        QCOMPARE(fileContent().size(), before);
        log(QtDebugMsg, QStringLiteral("line 64"));
        const QByteArray content = fileContent();
        QVERIFY(content.contains("line 1\n"));
        QVERIFY(content.contains("line 64\n"));
        // The opening line and the 64 after it.
        QCOMPARE(content.count('\n'), 65);
    }

    void fatalLineIsWrittenAtOnce()
    {
        log(QtDebugMsg, QStringLiteral("opening"));
        log(QtDebugMsg, QStringLiteral("waiting"));
        QVERIFY(!fileContent().contains("waiting"));
        // The handler is called directly, so Qt does not end the program as it would after
        // qFatal(). The waiting line must come out along with the fatal one.
        log(QtFatalMsg, QStringLiteral("boom"));
        const QByteArray content = fileContent();
        QVERIFY(content.contains("waiting\n"));
        QVERIFY(content.contains("[FATAL]"));
    }

    void lateLineFlushesBuffer()
    {
        log(QtDebugMsg, QStringLiteral("opening"));
        // The last write was at 1,000,000. At 1,000,500 the line still waits; at 1,000,501 the
        // limit is passed and both lines go out.
        fakeNow += 500;
        log(QtDebugMsg, QStringLiteral("within"));
        QVERIFY(!fileContent().contains("within"));
        fakeNow += 1;
        log(QtDebugMsg, QStringLiteral("after"));
        QVERIFY(fileContent().contains("within\n"));
        QVERIFY(fileContent().contains("after\n"));
    }

    void flushWritesPendingLines()
    {
        log(QtDebugMsg, QStringLiteral("opening"));
        log(QtWarningMsg, QStringLiteral("pending"));
        debuglog::flushLogBuffer();
        QVERIFY(fileContent().contains("pending\n"));
    }

    void ringKeepsExactlyLastBytes()
    {
        // The padding varies from 0 to 6 characters, so the ring's edge is not tied to a fixed
        // line length.
        for (int i = 0; i < 2000; ++i)
            log(QtDebugMsg, QStringLiteral("ring line %1 ").arg(i) + QString(i % 7, QChar('x')));
        debuglog::flushLogBuffer();
        const QByteArray content = fileContent();
        // Without more output than the ring holds, it would never wrap and the comparison below
        // would prove little.
        QVERIFY(content.size() > debuglog::kRingSize);
        QCOMPARE(debuglog::tailSnapshot(), content.right(debuglog::kRingSize));
        // The oldest byte of the full ring sits at the write position.
        const QByteArray tail = content.right(debuglog::kRingSize);
        QCOMPARE(debuglog::tailRing()[debuglog::tailPosition()], tail.at(0));
    }

    void linesFromThreadsNeverInterleave()
    {
        constexpr int kThreads = 4;
        constexpr int kLines = 400;
        std::vector<QThread *> threads;
        for (int t = 0; t < kThreads; ++t) {
            // t is captured by value, since the loop variable is gone by the time the thread runs.
            threads.push_back(QThread::create([this, t] {
                for (int i = 0; i < kLines; ++i)
                    log(QtInfoMsg, QStringLiteral("thread%1 line%2 %3").arg(t).arg(i).arg(
                                       QString(40, QChar('a' + t))));
            }));
        }
        // Started only once all are created, so that their writing overlaps.
        for (QThread *thread : threads)
            thread->start();
        for (QThread *thread : threads) {
            // A QThread must not be deleted while it runs; after the waits, every line has also
            // been handed to the log.
            thread->wait();
            delete thread;
        }
        debuglog::flushLogBuffer();
        const QList<QByteArray> lines = fileContent().split('\n');
        int counted = 0;
        // One captured letter and 39 repeats of it make the 40 written, so a foreign character in
        // the run fails the match.
        QRegularExpression body(QStringLiteral(R"(^thread(\d) line\d+ ([a-d])\2{39}$)"));
        for (const QByteArray &raw : lines) {
            if (raw.isEmpty())
                continue;
            const auto m = kLinePattern.match(QString::fromUtf8(raw));
            QVERIFY2(m.hasMatch(), raw.constData());
            const auto b = body.match(m.captured(2));
            QVERIFY2(b.hasMatch(), raw.constData());
            // The letter must belong to the thread named in the same line: thread2 writes c, and
            // 'c' - 'a' is 2.
            QCOMPARE(b.captured(2).at(0).unicode() - 'a', b.captured(1).toInt());
            ++counted;
        }
        QCOMPARE(counted, kThreads * kLines);
    }
};

NUVARIN_TEST_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
