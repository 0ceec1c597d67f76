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
    void firstWindowWritesItsStamp()
    {
        QProcess floor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("NUVARIN_MAP_STAMP"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        floor.setProcessEnvironment(environment);
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        floor.start(QCoreApplication::applicationDirPath() + QStringLiteral("/nuvarin-floor"),
                    QStringList());
        QVERIFY(floor.waitForStarted());
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += floor.readAllStandardError()).contains('\n'), 30000);
        floor.kill();
        floor.waitForFinished();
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
