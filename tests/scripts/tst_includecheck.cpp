/*
 * Runs the include-rule script on small changes to a source tree and compares its exit code and
 * error text with what each case expects. Most cases work on a temporary copy of the application's
 * folders, made once at the start: plantInCopy() records what was there before it writes, and
 * cleanup() undoes the records so that the next case meets the same copy. The page-rule cases
 * build a small tree from the fixture's headers instead, so they do not depend on the
 * application's sources. An allowed tree must end the script with 0 and a violation with 1.
 */
#include "support/ScriptRun.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// The folders that go into the copy. A source folder left out of this list is not seen by the
// cases that run on the copy.
const char *const kSourceDirs[] = {"app",     "core", "im",       "chatview", "mainwindow", "calls",
                                   "account", "ai",   "discover", "lanroom",  "platform"};

using testsupport::ScriptRun;

// Takes the tree to examine as an argument, so the same script serves the copy and the small trees
// of pageRule().
ScriptRun runCheck(const QString &root)
{
    return testsupport::runScript(QStringLiteral(NUVARIN_SOURCE_DIR "/scripts/check-includes.sh"),
                                  root);
}

// A copy of the application's source folders, so files can be planted without touching the tree.
// One copy serves every case: each case plants its files and cleanup() puts the copy back.
bool copyTree(const QString &to)
{
    // -a copies folders with all they contain. With several sources cp puts each one below the
    // target under its own last name, so app/ ends up as app/ in the copy.
    QStringList args{QStringLiteral("-a")};
    for (const char *dir : kSourceDirs) {
        const QString from = QStringLiteral(NUVARIN_SOURCE_DIR "/") + QLatin1String(dir);
        // A listed folder that does not exist is skipped, because cp would otherwise end with an
        // error and the whole copy would count as failed.
        if (QDir(from).exists())
            args << from;
    }
    args << to;
    // execute() gives a negative number when cp cannot be started or crashes, so that is a failure
    // here as well.
    return QProcess::execute(QStringLiteral("cp"), args) == 0;
}

// Replaces the text of a file that is already there and makes missing parent folders. cleanup()
// uses it too, to write the old bytes back. A short write returns false.
bool plant(const QString &root, const QString &file, const QByteArray &text)
{
    const QString path = root + QLatin1Char('/') + file;
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

// A few headers for the page rules' small trees: a widget and a rules unit of the main window, a
// widget and a service of the LAN room, a chat-view widget, a widget shared from core/ and an IM
// layer header.
const QMap<QString, QByteArray> kPageFixture = {
    {"mainwindow/Pane.h", "#include <QWidget>\nclass Pane : public QWidget {};\n"},
    {"mainwindow/PaneRules.h", "#include <QString>\nQString rowText(int row);\n"},
    {"lanroom/RoomWidget.h", "class QLabel;\nclass RoomWidget : public QFrame {};\n"},
    {"lanroom/IntranetService.h",
     "#include <QObject>\nclass IntranetService : public QObject {};\n"},
    {"chatview/Transcript.h",
     "#include <QScrollArea>\nclass Transcript : public QScrollArea {};\n"},
    {"core/PageHeader.h", "#include <QWidget>\nclass PageHeader : public QWidget {};\n"},
    {"platform/nim/Audio.h", "namespace nim { struct Audio {}; }\n"},
};

} // namespace

// The copy in m_tree is shared by the cases, so a case that changes it has to go through
// plantInCopy(); a direct write would leave no record and leak into later cases.
class TestIncludeCheck : public QObject
{
    Q_OBJECT

    // A file a case planted in the copy, with what to put back.
    struct Planted
    {
        QString file;
        // Decides how cleanup() undoes the planting: true writes the old bytes back, false removes
        // what was added.
        bool existed = false;
        QByteArray bytes;   // the file as it was, when it existed
        QString createdDir; // the topmost folder planting it made, if any
    };

    QTemporaryDir m_tree;
    // Used as a stack: plantInCopy() appends and cleanup() takes from the end.
    QList<Planted> m_planted;

    // Plants a file in the copy; the next cleanup() puts back what was there.
    bool plantInCopy(const QString &file, const QByteArray &text)
    {
        Planted planted;
        planted.file = file;
        QFile original(m_tree.filePath(file));
        planted.existed = original.exists();
        if (planted.existed) {
            // Leaving here without a record is right, since nothing has been written yet and there
            // is nothing to put back.
            if (!original.open(QIODevice::ReadOnly))
                return false;
            planted.bytes = original.readAll();
        } else {
            // Climbs from the file's folder towards the root while folders are missing, so the
            // last one stored is the topmost. For "platform/os/Planted.cpp" with platform/ present
            // and os/ missing, createdDir becomes "platform/os"; with both missing it becomes
            // "platform". The path of a single name is ".", which ends the climb.
            for (QString dir = QFileInfo(file).path();
                 dir != QLatin1String(".") && !QFileInfo::exists(m_tree.filePath(dir));
                 dir = QFileInfo(dir).path())
                planted.createdDir = dir;
        }
        // Recorded before writing, so a half-written file is put back too.
        m_planted.append(planted);
        return plant(m_tree.path(), file, text);
    }

private slots:
    // If a check fails here, Qt Test runs none of the cases, so they never meet a partial copy.
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        QVERIFY(copyTree(m_tree.path()));
    }

    // Runs after every case, failed ones included, so the next case meets the clean copy.
    void cleanup()
    {
        // Failures are gathered and reported at the end, so one file that cannot be restored does
        // not keep the others from being put back.
        QStringList notRestored;
        while (!m_planted.isEmpty()) {
            // Newest first: if a case plants one file twice, the older record, which holds the
            // original text, is applied last.
            const Planted planted = m_planted.takeLast();
            const QString path = m_tree.filePath(planted.file);
            bool restored = false;
            if (planted.existed)
                restored = plant(m_tree.path(), planted.file, planted.bytes);
            else if (!planted.createdDir.isEmpty())
                restored = QDir(m_tree.filePath(planted.createdDir)).removeRecursively();
            else
                restored = QFile::remove(path);
            if (!restored)
                notRestored << planted.file;
        }
        QVERIFY2(notRestored.isEmpty(), qPrintable(notRestored.join(QLatin1String(", "))));
    }

    // The copy without any change must pass. A violation in the application's own sources shows up
    // here, and would also break the plantedFile() rows that expect 0.
    void treeHoldsTheRule()
    {
        const ScriptRun run = runCheck(m_tree.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
    }

    // Each row writes one file as a whole. If the copy already has a file of that name, the row's
    // text stands in its place until cleanup() restores it.
    void plantedFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("violates");

        QTest::newRow("platform includes the service")
            << "platform/os/Planted.cpp" << QByteArray("#include \"app/NimService.h\"\n") << true;
        QTest::newRow("platform includes build settings")
            << "platform/nim/Planted.h" << QByteArray("#include <BuildConfig.h>\n") << true;
        QTest::newRow("im includes a page")
            << "im/Planted.cpp" << QByteArray("#include \"mainwindow/MainWindow.h\"\n") << true;
        QTest::newRow("service part includes a dialog")
            << "app/NimService_planted.cpp" << QByteArray("#include \"core/LoginDialog.h\"\n")
            << true;
        QTest::newRow("message store includes the toasts")
            << "im/MessageStore.h" << QByteArray("#include \"core/ToastManager.h\"\n") << true;
        QTest::newRow("call service includes a Qt widget")
            << "calls/RtcService.cpp" << QByteArray("#include <QWidget>\n") << true;
        QTest::newRow("LAN-room service includes a chat widget")
            << "lanroom/IntranetService.cpp" << QByteArray("#include \"chatview/Bubble.h\"\n")
            << true;
        QTest::newRow("new page includes the façade")
            << "mainwindow/Planted.cpp" << QByteArray("#include \"app/NimService.h\"\n") << true;
        // The counterpart to the row before: the same page file may include a feature service
        // directly, but not the façade.
        QTest::newRow("page includes a feature service")
            << "mainwindow/Planted.cpp" << QByteArray("#include \"account/WalletApi.h\"\n")
            << false;
        QTest::newRow("glue file includes the façade")
            << "account/MainWindow_settings.cpp" << QByteArray("#include \"app/NimService.h\"\n")
            << true;
        QTest::newRow("window header includes the façade")
            << "mainwindow/MainWindow.h" << QByteArray("#include \"app/NimService.h\"\n") << true;
        QTest::newRow("page includes a front of the façade")
            << "ai/Planted.cpp" << QByteArray("#include \"app/AiFront.h\"\n") << true;
        QTest::newRow("composition root no longer includes the façade")
            << "app/Startup.cpp" << QByteArray("#include \"core/Paths.h\"\n") << false;
        QTest::newRow("login dialog includes the façade")
            << "core/LoginDialog_reset.cpp" << QByteArray("#include \"app/NimService.h\"\n")
            << true;
        QTest::newRow("core includes the IM services")
            << "core/Planted.cpp" << QByteArray("#include \"im/Messages.h\"\n") << true;
        QTest::newRow("core includes the IM layer")
            << "core/Planted.h" << QByteArray("#include \"platform/nim/Types.h\"\n") << true;
        QTest::newRow("core includes a feature service")
            << "core/Planted.cpp" << QByteArray("#include \"account/WalletApi.h\"\n") << true;
        QTest::newRow("core includes the façade")
            << "core/Planted.h" << QByteArray("#include \"app/NimService.h\"\n") << true;
        QTest::newRow("core includes the RTC engine")
            << "core/Planted.cpp" << QByteArray("#include \"platform/nertc/Planted.h\"\n") << true;
        // Of the includes tried from core/, this is the allowed one: platform/os is open to it,
        // while platform/nim and platform/nertc are not.
        QTest::newRow("core includes the OS services")
            << "core/Planted.cpp" << QByteArray("#include \"platform/os/LocalFile.h\"\n") << false;
        QTest::newRow("composition root includes the IM services")
            << "app/Startup.cpp"
            << QByteArray("#include \"app/NimService.h\"\n#include \"im/Messages.h\"\n") << false;
        QTest::newRow("composition root places the window")
            << "app/Planted.cpp"
            << QByteArray("#include \"mainwindow/MainWindow.h\"\n#include \"lanroom/Room.h\"\n")
            << false;
        QTest::newRow("façade header includes the IM services")
            << "app/ImFront.h" << QByteArray("#include \"im/ImLink.h\"\n") << true;
        QTest::newRow("page includes the start-up")
            << "discover/Planted.cpp" << QByteArray("#include \"app/Startup.h\"\n") << true;
        QTest::newRow("feature folder holds a forwarder file")
            << "im/NimService_planted.cpp" << QByteArray("#include \"app/NimService.h\"\n") << true;
        // The text includes nothing, so the violation can only come from the file's name and
        // folder. The same name under app/ passes in the next row.
        QTest::newRow("feature folder holds a forwarder file that includes nothing")
            << "discover/NimService_planted.cpp" << QByteArray("// empty\n") << true;
        QTest::newRow("forwarder beside the façade")
            << "app/NimService_planted.cpp" << QByteArray("#include \"im/Messages.h\"\n") << false;
        QTest::newRow("feature service includes the façade")
            << "im/Messages.h" << QByteArray("#include \"app/NimService.h\"\n") << true;
        QTest::newRow("session depends on a service above it")
            << "core/Session.cpp" << QByteArray("#include \"core/AccountApi.h\"\n") << true;
        // This row and the next try one pair of headers in both directions: the session may use
        // the back end, but not the other way round.
        QTest::newRow("back end depends on the session")
            << "core/BackendClient.h" << QByteArray("#include \"core/Session.h\"\n") << true;
        QTest::newRow("session depends on the back end")
            << "core/Session.h" << QByteArray("#include \"core/BackendClient.h\"\n") << false;
        // The planted line is a single step from lanroom/ to discover/. It closes a cycle only if
        // the copied sources already lead back, so this row depends on how the application's
        // folders include each other.
        QTest::newRow("folders in a cycle")
            << "lanroom/Planted.cpp" << QByteArray("#include \"discover/DiscoverApps.h\"\n")
            << true;
        QTest::newRow("window glue outside the window's folder")
            << "ai/MainWindow_planted.cpp" << QByteArray("#include \"mainwindow/MainWindow.h\"\n")
            << false;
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
        QVERIFY(plantInCopy(file, text));
        const ScriptRun run = runCheck(m_tree.path());
        // Compared with the exact code, so a script that fails to run does not pass for one that
        // found a violation.
        QCOMPARE(run.exitCode, violates ? 1 : 0);
        if (violates)
            QVERIFY2(run.errors.contains(file), qPrintable(run.errors));
    }

    // Each case writes its lines into the façade header's signals section, right after its label;
    // the façade's signal count may only fall, and the limit follows it.
    void facadeSignals_data()
    {
        // "lines" is added below the label and "removed" is cut out of the header; a row uses one
        // of the two and leaves the other empty.
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QByteArray>("removed");
        QTest::addColumn<QString>("violation"); // empty when the tree holds the rule

        const QString more = "more than the";
        // A single added signal is already too many, which requires the script's limit to equal
        // the header's present count.
        QTest::newRow("one more signal")
            << QByteArray("    void planted();\n") << QByteArray() << more;
        // The declaration spans two lines, so a count that goes by lines ending in a semicolon or
        // by single-line patterns could miss it.
        QTest::newRow("one more signal over two lines")
            << QByteArray("    void planted(const QString &text,\n                 int count);\n")
            << QByteArray() << more;
        QTest::newRow("a signal left in a comment")
            << QByteArray("    // void planted();\n") << QByteArray() << QString();
        // The added lines leave the signals section, declare a method and open the section again.
        // The method must not count, and the header's own signals, now below the second label,
        // must still count as before.
        QTest::newRow("a method in a public section between two signals sections")
            << QByteArray("public:\n    void planted();\nsignals:\n") << QByteArray() << QString();
        // One signal fewer is reported too, so the limit has to be lowered in step and cannot
        // leave room for a new signal later.
        QTest::newRow("a signal moved to a feature service")
            << QByteArray() << QByteArray("    void loginSuccess();\n")
            << "signals: lower the limit";
    }

    void facadeSignals()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QByteArray, removed);
        QFETCH(QString, violation);
        QFile header(m_tree.filePath(QStringLiteral("app/NimService.h")));
        QVERIFY(header.open(QIODevice::ReadOnly));
        QByteArray text = header.readAll();
        header.close();
        // The line breaks around the label keep the word from matching inside other text.
        // replace() acts on all matches, so the rows count on the header having one such label.
        const QByteArray label("\nsignals:\n");
        QVERIFY(text.contains(label));
        text.replace(label, label + lines);
        if (!removed.isEmpty()) {
            // Without this check a signal missing from the header would make the replacement do
            // nothing, and the row would test an unchanged file.
            QVERIFY(text.contains(removed));
            text.replace(removed, QByteArray());
        }
        // Goes through plantInCopy() so that the header's original text is recorded and comes back
        // in cleanup().
        QVERIFY(plantInCopy(QStringLiteral("app/NimService.h"), text));
        const ScriptRun run = runCheck(m_tree.path());
        QCOMPARE(run.exitCode, violation.isEmpty() ? 0 : 1);
        if (!violation.isEmpty()) {
            QVERIFY2(run.errors.contains("app/NimService.h: declares"), qPrintable(run.errors));
            QVERIFY2(run.errors.contains(violation), qPrintable(run.errors));
            // The total shows that the added lines broke this one rule and no other.
            QVERIFY2(run.errors.contains("1 violation(s)"), qPrintable(run.errors));
        }
    }

    // Each case plants one source beside the fixture's headers; a violation names that source.
    void pageRule_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("violation"); // empty when the tree holds the rule

        // The start of the expected message. pageRule() puts the file and line in front, giving
        // for example "discover/Tile.cpp:1: page includes platform header".
        const QString platform = "page includes platform header";
        const QString widget = "page includes another page folder's widget";
        QTest::newRow("page includes the IM layer")
            << "discover/Tile.cpp" << QByteArray("#include \"platform/nim/Audio.h\"\n") << platform;
        QTest::newRow("page header includes the IM layer")
            << "ai/Panel.h" << QByteArray("#include \"platform/nim/Audio.h\"\n") << platform;
        QTest::newRow("chat view includes the IM layer")
            << "chatview/Bubble.cpp" << QByteArray("#include \"platform/nim/Audio.h\"\n")
            << platform;
        QTest::newRow("window glue includes the IM layer")
            << "discover/MainWindow_discover.cpp"
            << QByteArray("#include \"platform/nim/Audio.h\"\n") << platform;
        // Voice capture and playback go through the service like every other IM call.
        QTest::newRow("chat page records voice itself")
            << "mainwindow/ChatPage_send.cpp" << QByteArray("#include \"platform/nim/Audio.h\"\n")
            << platform;
        QTest::newRow("transcript plays voice itself")
            << "chatview/MessageDisplayWidget_voice.cpp"
            << QByteArray("#include \"platform/nim/Audio.h\"\n") << platform;
        // The same include that the rows above forbid to pages is allowed for a source under app/.
        QTest::newRow("forwarder includes the IM layer")
            << "app/NimService_calls.cpp" << QByteArray("#include \"platform/nim/Audio.h\"\n")
            << QString();

        QTest::newRow("Discover includes a main-window widget")
            << "discover/Tile.cpp" << QByteArray("#include \"mainwindow/Pane.h\"\n") << widget;
        QTest::newRow("LAN room includes a main-window widget in its header")
            << "lanroom/Room.h" << QByteArray("#include \"mainwindow/Pane.h\"\n") << widget;
        // RoomWidget.h includes no Qt widget header and merely derives from QFrame, so the check
        // has to recognise a widget by its base class.
        QTest::newRow("main window includes a LAN-room widget")
            << "mainwindow/Page.cpp" << QByteArray("#include \"lanroom/RoomWidget.h\"\n") << widget;
        QTest::newRow("chat view includes a main-window widget")
            << "chatview/Bubble.cpp" << QByteArray("#include \"mainwindow/Pane.h\"\n") << widget;
        // The reverse of the row before: the main window may use chat-view widgets, while the chat
        // view may not use the main window's.
        QTest::newRow("main window includes a chat-view widget")
            << "mainwindow/Page.cpp" << QByteArray("#include \"chatview/Transcript.h\"\n")
            << QString();
        // PaneRules.h lies in the same folder as Pane.h but declares just a function, so it is the
        // widget that is forbidden across page folders, not the folder.
        QTest::newRow("Discover includes main-window rules")
            << "discover/Tile.cpp" << QByteArray("#include \"mainwindow/PaneRules.h\"\n")
            << QString();
        // IntranetService derives from QObject and not from a widget, so including it from another
        // folder is allowed.
        QTest::newRow("Discover includes the LAN-room service")
            << "discover/Tile.cpp" << QByteArray("#include \"lanroom/IntranetService.h\"\n")
            << QString();
        QTest::newRow("Discover includes a widget shared from core")
            << "discover/Tile.cpp" << QByteArray("#include \"core/PageHeader.h\"\n") << QString();
        QTest::newRow("LAN room includes its own widget")
            << "lanroom/Room.cpp" << QByteArray("#include \"lanroom/RoomWidget.h\"\n") << QString();
        // A MainWindow_ source may include widgets from several page folders. It is still held to
        // the platform rule, as the earlier row with the same file name shows.
        QTest::newRow("window glue places another folder's page")
            << "discover/MainWindow_discover.cpp"
            << QByteArray("#include \"mainwindow/Pane.h\"\n#include \"lanroom/RoomWidget.h\"\n")
            << QString();
    }

    void pageRule()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, text);
        QFETCH(QString, violation);
        // A new tree for each row, deleted when the case returns, so nothing is recorded and
        // cleanup() has nothing to undo.
        QTemporaryDir root;
        for (auto it = kPageFixture.cbegin(); it != kPageFixture.cend(); ++it)
            QVERIFY(plant(root.path(), it.key(), it.value()));
        QVERIFY(plant(root.path(), file, text));
        const ScriptRun run = runCheck(root.path());
        QCOMPARE(run.exitCode, violation.isEmpty() ? 0 : 1);
        if (!violation.isEmpty()) {
            // The 1 is the line of the include: each row that expects a violation has the
            // offending include on its first line.
            QVERIFY2(run.errors.contains(file + ":1: " + violation), qPrintable(run.errors));
            QVERIFY2(run.errors.contains("1 violation(s)"), qPrintable(run.errors));
        }
    }
};

NUVARIN_TEST_MAIN(TestIncludeCheck)
#include "tst_includecheck.moc"
