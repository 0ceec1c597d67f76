#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

const char *const kSourceDirs[] = {"core",    "im", "chatview", "mainwindow", "calls",
                                   "account", "ai", "discover", "lanroom",    "platform"};

struct CheckRun
{
    int exitCode = -1;
    QString errors;
};

CheckRun runCheck(const QString &root)
{
    QProcess process;
    process.start(QStringLiteral("bash"),
                  {QStringLiteral(NUVARIN_SOURCE_DIR "/scripts/check-includes.sh"), root});
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// A copy of the application's source folders, so files can be planted without touching the tree.
bool copyTree(const QString &to)
{
    QStringList args{QStringLiteral("-a")};
    for (const char *dir : kSourceDirs) {
        const QString from = QStringLiteral(NUVARIN_SOURCE_DIR "/") + QLatin1String(dir);
        if (QDir(from).exists())
            args << from;
    }
    args << to;
    return QProcess::execute(QStringLiteral("cp"), args) == 0;
}

bool plant(const QString &root, const QString &file, const QByteArray &text)
{
    const QString path = root + QLatin1Char('/') + file;
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

} // namespace

class TestIncludeCheck : public QObject
{
    Q_OBJECT

private slots:
    void treeHoldsTheRule()
    {
        QTemporaryDir root;
        QVERIFY(copyTree(root.path()));
        const CheckRun run = runCheck(root.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    }

    void plantedFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("violates");

        QTest::newRow("platform includes the service")
            << "platform/os/Planted.cpp" << QByteArray("#include \"core/NimService.h\"\n") << true;
        QTest::newRow("platform includes build settings")
            << "platform/nim/Planted.h" << QByteArray("#include <BuildConfig.h>\n") << true;
        QTest::newRow("im includes a page")
            << "im/Planted.cpp" << QByteArray("#include \"mainwindow/MainWindow.h\"\n") << true;
        QTest::newRow("service part includes a dialog")
            << "core/NimService_planted.cpp" << QByteArray("#include \"core/LoginDialog.h\"\n")
            << true;
        QTest::newRow("message store includes the toasts")
            << "im/MessageStore.h" << QByteArray("#include \"core/ToastManager.h\"\n") << true;
        QTest::newRow("call service includes a Qt widget")
            << "calls/RtcService.cpp" << QByteArray("#include <QWidget>\n") << true;
        QTest::newRow("LAN-room service includes a chat widget")
            << "lanroom/IntranetService.cpp" << QByteArray("#include \"chatview/Bubble.h\"\n")
            << true;
        QTest::newRow("page includes the service")
            << "mainwindow/Planted.cpp" << QByteArray("#include \"core/NimService.h\"\n") << false;
        QTest::newRow("platform includes platform")
            << "platform/os/Planted.cpp" << QByteArray("#include \"platform/nim/Types.h\"\n")
            << false;
        QTest::newRow("service includes the paths")
            << "im/Planted.cpp" << QByteArray("#include \"core/Paths.h\"\n") << false;
    }

    void plantedFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(bool, violates);
        QTemporaryDir root;
        QVERIFY(copyTree(root.path()));
        QVERIFY(plant(root.path(), file, text));
        const CheckRun run = runCheck(root.path());
        QCOMPARE(run.exitCode, violates ? 1 : 0);
        if (violates)
            QVERIFY2(run.errors.contains(file), qPrintable(run.errors));
    }
};

NUVARIN_TEST_MAIN(TestIncludeCheck)
#include "tst_includecheck.moc"
