/*
 * Starts the floor program as a child process and checks the single line it writes to standard
 * error: the word "mapped" and a time in milliseconds since the epoch. NUVARIN_MAP_STAMP selects
 * whether it then keeps running or ends by itself. The stamp must lie between a time taken before
 * the start and one taken at the end.
 */
#include "support/TestMain.h"

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>

// The one-label floor program, asked for its stamp, writes when its first window is shown: the
// start measurement of tools/startup-floor.sh reads that line.
class TestMapStamp : public QObject
{
    Q_OBJECT

private slots:
    void firstWindowWritesItsStamp_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("endsAtStamp");
        QTest::newRow("stamp only") << QStringLiteral("1") << false;
        // What the instruction count runs: the count stops at the first window.
        QTest::newRow("stamp and end") << QStringLiteral("exit") << true;
    }
    void firstWindowWritesItsStamp()
    {
        QFETCH(QString, asked);
        QFETCH(bool, endsAtStamp);
        QProcess floor;
        // Starts from a copy of the current environment, since setProcessEnvironment replaces all
        // of it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NUVARIN_MAP_STAMP"), asked);
        // Lets the window be shown without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        floor.setProcessEnvironment(environment);
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        floor.start(QCoreApplication::applicationDirPath() + QStringLiteral("/nuvarin-floor"),
                    QStringList());
        QVERIFY(floor.waitForStarted());
        QByteArray said;
        // Each poll appends what has arrived, as the line may come in pieces.
        QTRY_VERIFY_WITH_TIMEOUT((said += floor.readAllStandardError()).contains('\n'), 30000);
        if (endsAtStamp) {
            QTRY_COMPARE_WITH_TIMEOUT(floor.state(), QProcess::NotRunning, 30000);
            QCOMPARE(floor.exitStatus(), QProcess::NormalExit);
            QCOMPARE(floor.exitCode(), 0);
        } else {
            // Asked only for the stamp, the program has to stay up until it is killed here.
            QCOMPARE(floor.state(), QProcess::Running);
            floor.kill();
            floor.waitForFinished();
        }
        // Collects late output too, so any extra word makes the count differ from 2.
        said += floor.readAllStandardError();
        const QList<QByteArray> words = said.trimmed().split(' ');
        QCOMPARE(words.size(), 2);
        QCOMPARE(words.at(0), QByteArray("mapped"));
        bool number = false;
        const qint64 mapped = words.at(1).toLongLong(&number);
        QVERIFY(number);
        QVERIFY(mapped >= started);
        QVERIFY(mapped <= QDateTime::currentMSecsSinceEpoch());
    }
};

NUVARIN_TEST_MAIN(TestMapStamp)
#include "tst_mapstamp.moc"
