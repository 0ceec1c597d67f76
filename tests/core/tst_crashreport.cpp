/*
 * Tests crash reporting from the outside: a helper process crashes on purpose, and the test
 * examines what it left behind. runHelper() starts the helper, waits for its end and collects the
 * exit state, the helper's log ring and the paths of the text report and the binary dump, which it
 * finds by process id. The tests then take the report apart line by line, compare its log tail
 * with the ring and split the dump into tagged sections. Only the folder path and the calendar
 * conversion are checked inside the test process itself.
 */
#include "core/CrashReport.h"
#include "core/DebugLog.h"
#include "platform/os/CivilTime.h"
#include "platform/os/CrashDump.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <ucontext.h>

namespace {

// Begins with a line end of its own. As the text before it must end with one too, a blank line
// stands between the stack and the log.
const QByteArray kSeparator = "\r\nLogTail(uncorrupted snapshot):\r\n";
// Serves both as the program to start and as the module name expected in the stack and in the
// memory maps.
const QString kHelperName = QStringLiteral("nuvarin_crashhelper");

// What one helper run left behind. A pid of 0 means that the helper did not start; an empty report
// or dump path means that not exactly one matching file was found.
struct Crash
{
    qint64 pid = 0;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int exitCode = 0;
    QByteArray ring;
    QString report;
    QString dump;
};

// Runs the helper, which crashes as mode says after logging lineCount lines.
Crash runHelper(const QString &mode, int lineCount)
{
    Crash crash;
    // The test's own process id in the name keeps test processes that run side by side from
    // sharing a ring file.
    const QString ringFile = QDir::temp().filePath(
        QStringLiteral("ring_%1_%2").arg(QCoreApplication::applicationPid()).arg(mode));
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + kHelperName,
                  {mode, QString::number(lineCount), ringFile});
    if (!process.waitForStarted(10000))
        return crash;
    // Read before waiting for the end, because QProcess gives 0 once the process is over, and the
    // id is needed to find the files.
    crash.pid = process.processId();
    process.waitForFinished(kTryLimitMs);
    crash.status = process.exitStatus();
    crash.exitCode = process.exitCode();
    QFile ring(ringFile);
    if (ring.open(QIODevice::ReadOnly))
        crash.ring = ring.readAll();
    ring.remove();
    // The star stands for the date and time. For process 1234 the pattern matches
    // crash_20240229_235959_1234.txt, and the underscore before the id keeps out process 51234.
    const QString stem = QStringLiteral("crash_*_%1").arg(crash.pid);
    const QDir folder(crashreport::crashFolder());
    const QStringList reports = folder.entryList({stem + QStringLiteral(".txt")}, QDir::Files);
    const QStringList dumps = folder.entryList({stem + QStringLiteral(".dmp")}, QDir::Files);
    // An old report of a reused process id would make two matches. The path then stays empty and
    // the test fails instead of reading the wrong file.
    if (reports.size() == 1)
        crash.report = folder.filePath(reports.first());
    if (dumps.size() == 1)
        crash.dump = folder.filePath(dumps.first());
    return crash;
}

// Gives an empty array when the file cannot be opened, which the callers' content checks then
// reject.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct DumpSection
{
    QByteArray tag;
    QByteArray payload;
};

// Reads the dump's header and sections; false when the layout does not hold together.
bool parseDump(const QByteArray &bytes, oscrash::DumpHeader &header, QList<DumpSection> &sections)
{
    if (bytes.size() < int(sizeof header))
        return false;
    // Copied instead of cast, since a position in a byte array need not be aligned for the struct.
    // The section headers below are read the same way.
    std::memcpy(&header, bytes.constData(), sizeof header);
    // The sections start where the header says that it ends.
    qsizetype at = header.headerSize;
    while (at < bytes.size()) {
        oscrash::DumpSectionHeader section;
        if (at + qsizetype(sizeof section) > bytes.size())
            return false;
        std::memcpy(&section, bytes.constData() + at, sizeof section);
        at += sizeof section;
        // Compares the size with the bytes that are left instead of adding it to the position, so
        // a huge 64-bit value cannot overflow the sum. With 10 bytes left, a size of 11 is refused
        // and a size of 10 ends the file exactly.
        if (section.size > quint64(bytes.size() - at))
            return false;
        sections.append({QByteArray(section.tag, 4), bytes.mid(at, qsizetype(section.size))});
        at += qsizetype(section.size);
    }
    return true;
}

// Returns the first section with this tag. A missing one gives an empty array, which fails the
// size or content check that follows.
QByteArray sectionPayload(const QList<DumpSection> &sections, const char *tag)
{
    for (const DumpSection &s : sections) {
        if (s.tag == tag)
            return s.payload;
    }
    return {};
}

} // namespace

// The pure parts of the handler still run in a sanitizer build; a crash there is not the program's.
#if defined(NUVARIN_SANITIZE)
#define SKIP_CRASH_UNDER_SANITIZERS()                                                              \
    QSKIP("sanitizer build: UBSan stops the helper's null write before the signal, and the "      \
          "report's first frame is the sanitizer's backtrace()")
#else
// Still a statement, so the call sites look alike in both builds. This has to be a macro because
// QSKIP returns from the function in which it stands.
#define SKIP_CRASH_UNDER_SANITIZERS() (void)0
#endif

class TestCrashReport : public QObject
{
    Q_OBJECT

private slots:
    void crashFolderLiesUnderHome()
    {
        QCOMPARE(crashreport::crashFolder(), QDir::homePath() + QStringLiteral("/.nuvarin/crash"));
    }

    void civilTimeOfSeconds_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::newRow("epoch") << qint64(0);
        // One second before the epoch is 1969-12-31 23:59:59. Division that rounds toward zero
        // would put it on the wrong day.
        QTest::newRow("before epoch") << qint64(-1);
        // 2000 is divisible by 400 and so is a leap year, unlike 2100 below, where 1 March
        // directly follows 28 February.
        QTest::newRow("leap day 2000")
            << QDateTime(QDate(2000, 2, 29), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("end of 1999")
            << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("leap day 2024")
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("march 2100")
            << QDateTime(QDate(2100, 3, 1), QTime(0, 0, 1), Qt::UTC).toSecsSinceEpoch();
        QTest::newRow("now") << QDateTime::currentSecsSinceEpoch();
    }

    // The handler cannot use the C library's calendar; its own must agree with it.
    void civilTimeOfSeconds()
    {
        QFETCH(qint64, seconds);
        const QDateTime expected = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
        const oscrash::CivilTime t = oscrash::civilTimeFromSeconds(seconds);
        // An impossible month or day would make an invalid QDateTime, which does not equal the
        // expected one.
        QCOMPARE(
            QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::UTC),
            expected);
    }

    void reportOfCrash_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("lineCount");
        QTest::addColumn<int>("signal");
        // Whether the report has a line with the fault's parameters; the abort case expects none.
        QTest::addColumn<bool>("hasParams");
        QTest::addColumn<bool>("onMainThread");
        QTest::newRow("null dereference") << "segv" << 5 << int(SIGSEGV) << true << true;
        QTest::newRow("abort") << "abort" << 5 << int(SIGABRT) << false << true;
        QTest::newRow("worker thread") << "thread" << 5 << int(SIGSEGV) << true << false;
        // About 48 KiB of log: the ring has wrapped and both of its parts are written.
        QTest::newRow("wrapped ring") << "segv" << 600 << int(SIGSEGV) << true << true;
    }

    void reportOfCrash()
    {
        SKIP_CRASH_UNDER_SANITIZERS();
        QFETCH(QString, mode);
        QFETCH(int, lineCount);
        QFETCH(int, signal);
        QFETCH(bool, hasParams);
        QFETCH(bool, onMainThread);

        // A second of slack on either side of the run, as the report's time has no fractions.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const Crash crash = runHelper(mode, lineCount);
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        QVERIFY(crash.pid > 0);
        // The process still ends by the signal.
        QCOMPARE(crash.status, QProcess::CrashExit);
        // After a crash on Unix, QProcess gives the number of the signal as the exit code.
        QCOMPARE(crash.exitCode, signal);
        QVERIFY2(!crash.report.isEmpty(), "no text report");
        QVERIFY2(!crash.dump.isEmpty(), "no dump file");

        const QRegularExpression namePattern(QStringLiteral(
            "^crash_(\\d{4})(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})_(\\d+)\\.txt$"));
        const auto name = namePattern.match(QFileInfo(crash.report).fileName());
        QVERIFY(name.hasMatch());
        QCOMPARE(name.captured(7).toLongLong(), crash.pid);
        // Parsed as local time, like the two bounds, so the file name has to carry local time as
        // well.
        const QDateTime stamp =
            QDateTime::fromString(name.captured(1) + name.captured(2) + name.captured(3) +
                                      name.captured(4) + name.captured(5) + name.captured(6),
                                  QStringLiteral("yyyyMMddhhmmss"));
        // The lower bound loses its milliseconds because the stamp has whole seconds: a bound of
        // 12:00:04.300 becomes 12:00:04.000.
        QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
        QCOMPARE(QFileInfo(crash.dump).completeBaseName(),
                 QFileInfo(crash.report).completeBaseName());

        const QByteArray text = readAll(crash.report);
        const qsizetype separatorAt = text.indexOf(kSeparator);
        QVERIFY(separatorAt > 0);
        // A second separator would leave it unclear where the log begins.
        QCOMPARE(text.indexOf(kSeparator, separatorAt + 1), qsizetype(-1));

        // Header lines.
        QByteArray head = text.left(separatorAt);
        QVERIFY(head.endsWith("\r\n"));
        // With the last line end left on, split() would add an empty last line, which the stack
        // pattern below rejects.
        head.chop(2);
        QList<QByteArray> lines;
        for (const QString &line : QString::fromUtf8(head).split(QStringLiteral("\r\n"))) {
            // A lone CR or LF that survives the split means that a line was not ended by the pair.
            QVERIFY2(!line.contains(QLatin1Char('\n')) && !line.contains(QLatin1Char('\r')),
                     qPrintable(line));
            lines.append(line.toUtf8());
        }
        // Guards the fixed indexes below. With a parameter line the first stack frame is lines[8].
        QVERIFY(lines.size() > 8);
        // The signal number as eight upper-case hex digits: SIGSEGV is 11 on Linux, which gives
        // ExceptionCode=0x0000000B.
        QCOMPARE(lines[0], QByteArray("ExceptionCode=0x") +
                               QByteArray::number(signal, 16).toUpper().rightJustified(8, '0'));
        QVERIFY(QRegularExpression(QStringLiteral("^ExceptionAddress=0x[0-9A-F]{16}$"))
                    .match(QString::fromLatin1(lines[1]))
                    .hasMatch());
        QCOMPARE(lines[2], "PID=" + QByteArray::number(crash.pid));
        // The main thread's id is the process id; a worker's differs.
        QVERIFY(lines[3].startsWith("TID="));
        // Skips the four characters of the prefix. Text that is no number converts to 0 and fails
        // the next check.
        const qint64 tid = lines[3].mid(4).toLongLong();
        QVERIFY(tid > 0);
        QCOMPARE(tid == crash.pid, onMainThread);
        // The time inside the report and the one in its file name must agree to the second.
        QCOMPARE(lines[4],
                 "Time=" + stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1());
        // From here the positions depend on the optional parameter line, so a running index takes
        // over.
        int next = 5;
        if (hasParams) {
            // A read of address 0 that maps nothing: SEGV_MAPERR and the fault address.
            QCOMPARE(lines[next++], QByteArray("Param0=0x00000001 Param1=0x0000000000000000"));
        }
        QCOMPARE(lines[next++], QByteArray());
        QCOMPARE(lines[next++], QByteArray("Stack:"));

        // Stack lines: numbered from 0, each a module and offset or a bare address.
        const QRegularExpression framePattern(
            QStringLiteral("^  #(\\d{2}) (?:(.+)\\+0x[0-9A-F]+|[0-9A-F]{16} \\(no module\\))$"));
        QStringList modules;
        for (int i = next; i < lines.size(); ++i) {
            const auto frame = framePattern.match(QString::fromUtf8(lines[i]));
            QVERIFY2(frame.hasMatch(), lines[i].constData());
            // Rejects a gap or a repeat in the numbering.
            QCOMPARE(frame.captured(1).toInt(), i - next);
            modules.append(frame.captured(2));
        }
        QVERIFY(!modules.isEmpty() && modules.size() <= 48);
        // The handler's own frame comes first, and unwinding went on past the signal frame into
        // the code that crashed.
        QCOMPARE(modules.first(), kHelperName);
        // The search starts behind the handler's frame. A result above 1 means that frame 1
        // belongs to another module and the helper turns up again after it, as in helper, C
        // library, helper, which gives 2. If unwinding stopped early, the result is -1.
        QVERIFY2(modules.indexOf(kHelperName, 1) > 1, qPrintable(modules.join(QLatin1Char(','))));

        // The tail is the filled part of the ring, oldest byte first, and never a zero byte.
        const QByteArray tail = text.mid(separatorAt + kSeparator.size());
        QCOMPARE(tail, crash.ring);
        // A zero byte would come from a part of the ring that was never filled.
        QVERIFY(!tail.contains('\0'));
        QVERIFY(tail.contains("[CrashHelper] line " + QByteArray::number(lineCount - 1) + " of"));
        QVERIFY(tail.endsWith('\n'));
        if (lineCount < 100) {
            // A crash early in the run: the whole log so far, from its first line.
            QVERIFY(tail.size() < debuglog::kRingSize);
            // A time stamp at the very start shows that the first line was not cut.
            QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[DEBUG\\]"))
                        .match(QString::fromUtf8(tail))
                        .hasMatch());
            QVERIFY(tail.contains("[CrashHelper] line 0 of"));
        } else {
            // Once the ring has wrapped, all of it is filled, so the tail is exactly as long as
            // the ring.
            QCOMPARE(tail.size(), qsizetype(debuglog::kRingSize));
        }
    }

    void twoCrashesGiveTwoReports()
    {
        SKIP_CRASH_UNDER_SANITIZERS();
        const Crash first = runHelper(QStringLiteral("segv"), 2);
        const Crash second = runHelper(QStringLiteral("segv"), 2);
        QVERIFY(!first.report.isEmpty());
        QVERIFY(!second.report.isEmpty());
        QVERIFY(first.report != second.report);
        // Checked after the second crash, which must not have removed the first report.
        QVERIFY(QFileInfo::exists(first.report));
        QVERIFY(QFileInfo::exists(second.report));
        QVERIFY(first.dump != second.dump);
    }

    void dumpHoldsSignalContextAndMaps()
    {
        SKIP_CRASH_UNDER_SANITIZERS();
        const Crash crash = runHelper(QStringLiteral("segv"), 3);
        QVERIFY(!crash.dump.isEmpty());
        const QByteArray bytes = readAll(crash.dump);
        oscrash::DumpHeader header;
        QList<DumpSection> sections;
        QVERIFY(parseDump(bytes, header, sections));
        // The magic is taken as exactly eight bytes, without relying on a terminating zero.
        QCOMPARE(QByteArray(header.magic, 8), QByteArray("NUVDUMP1"));
        QCOMPARE(header.headerSize, oscrash::kDumpHeaderSize);
        QCOMPARE(qint64(header.pid), crash.pid);
        // The segv mode crashes on the main thread, whose thread id equals the process id.
        QCOMPARE(qint64(header.tid), crash.pid);
        QVERIFY(qAbs(header.time - QDateTime::currentSecsSinceEpoch()) < 120);

        const QByteArray sigi = sectionPayload(sections, "SIGI");
        // The section is the raw struct, so its size must match before the bytes are copied into
        // one.
        QCOMPARE(sigi.size(), qsizetype(sizeof(siginfo_t)));
        siginfo_t info;
        std::memcpy(&info, sigi.constData(), sizeof info);
        QCOMPARE(info.si_signo, SIGSEGV);
        // The helper touches address 0, and the kernel records that address for the fault.
        QCOMPARE(info.si_addr, nullptr);

        const QByteArray mctx = sectionPayload(sections, "MCTX");
        // The register names used below exist only on x86-64; the size check holds for other
        // processors too.
        QCOMPARE(mctx.size(), qsizetype(sizeof(mcontext_t)));
#if defined(__x86_64__)
        mcontext_t context;
        std::memcpy(&context, mctx.constData(), sizeof context);
        // The program counter of the dump is the report's fault address.
        const QByteArray address = QByteArray::number(quint64(context.gregs[REG_RIP]), 16)
                                       .toUpper()
                                       .rightJustified(16, '0');
        QVERIFY(readAll(crash.report).contains("ExceptionAddress=0x" + address + "\r\n"));
        // The context holds only a pointer to the floating-point state, so the dump carries the
        // state itself in a section of its own. The pointer belongs to the dead process, but
        // sizeof does not evaluate its operand and never follows it.
        QCOMPARE(sectionPayload(sections, "FPST").size(), qsizetype(sizeof(*context.fpregs)));
#endif
        const QByteArray maps = sectionPayload(sections, "MAPS");
        // A map line ends with the path of the mapped file, so the slash and the line end pin down
        // the whole file name.
        QVERIFY(maps.contains("/" + kHelperName.toLatin1() + "\n"));
        // A missing line end would mean that the last map line was cut short.
        QVERIFY(maps.endsWith('\n'));
    }
};

NUVARIN_TEST_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
