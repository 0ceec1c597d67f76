#include "core/Paths.h"
#include "support/TestMain.h"

#include <QProcess>

#include <csignal>

namespace {

const QString kHelperName = QStringLiteral("nuvarin_quithelper");
const QByteArray kLastLine = "[QuitHelper] last line before the signal";

QByteArray readLog(qint64 pid)
{
    QFile file(paths::appHome() + QStringLiteral("/app_debug_%1.log").arg(pid)); // the helper's
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestQuitSignal : public QObject
{
    Q_OBJECT

private slots:
    void signalFlushesLog_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("signo");
        QTest::addColumn<QByteArray>("endLine"); // the normal quit path's own line
        QTest::newRow("SIGTERM in the event loop")
            << "loop" << int(SIGTERM) << QByteArray("[QuitHelper] event loop returned 0");
        QTest::newRow("SIGINT in the event loop")
            << "loop" << int(SIGINT) << QByteArray("[QuitHelper] event loop returned 0");
        QTest::newRow("SIGTERM during a hanging sign-in")
            << "dialog" << int(SIGTERM) << QByteArray("用户取消登录，退出程序");
    }

    // Lines still in the log's buffer reach the file when the program is ended by a signal, and
    // the program ends through its own quit path with exit code 0.
    void signalFlushesLog()
    {
        QFETCH(QString, mode);
        QFETCH(int, signo);
        QFETCH(QByteArray, endLine);

        QProcess helper;
        helper.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + kHelperName,
                     {mode});
        QVERIFY(helper.waitForStarted(10000));
        const qint64 pid = helper.processId();
        QByteArray out;
        while (!out.contains("ready\n") && helper.waitForReadyRead(10000))
            out += helper.readAllStandardOutput();
        QVERIFY2(out.contains("ready\n"), helper.readAllStandardError().constData());

        // The last lines came within the log's batch window: they are not on disk yet.
        QVERIFY(!readLog(pid).contains(kLastLine));

        QCOMPARE(::kill(pid_t(pid), signo), 0);
        QVERIFY(helper.waitForFinished(10000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);

        const QByteArray log = readLog(pid);
        QVERIFY2(log.contains(kLastLine), log.constData());
        QVERIFY(log.contains("收到终止信号，退出程序"));
        QVERIFY(log.contains(endLine));
        QVERIFY(log.endsWith('\n'));
    }
};

NUVARIN_TEST_MAIN(TestQuitSignal)
#include "tst_quitsignal.moc"
