/*
 * Checks on a real file tree that what the program writes is private to the user, and that old
 * files are tightened and old logs cleared away. The first test drives a whole sign-in and three
 * messages, then walks the data folders for any mode that differs from the private ones. The other
 * two build their own trees with chosen modes or times, call the start-up helper and compare what
 * is left. New files are restricted once in initTestCase, before any test writes something.
 */
#include "app/Startup.h"
#include "core/DebugLog.h"
#include "core/Paths.h"
#include "core/PrivateFiles.h"
#include "im/MessageStore.h"
#include "platform/nim/testing.h"
#include "support/LoginDialogFixture.h"
#include "support/SdkSignIn.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace testsupport;

namespace {

const QString kPhone = QStringLiteral("13600000000");

// lstat reports on a link itself, not on its target, so the walk below never judges a file outside
// the tree. A path that is missing gives 0.
unsigned modeOf(const QString &path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

bool isLink(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Every folder and file under `root` (the root included) whose mode is not the private one.
QStringList notPrivate(const QString &root)
{
    QStringList wrong;
    // The iterator yields only what lies below the root, so the root is checked on its own.
    if (modeOf(root) != privatefiles::kFolderMode)
        wrong.append(root);
    // Hidden brings in dot files, and System brings in entries such as sockets and broken links,
    // which would be passed over otherwise.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const bool folder = it.fileInfo().isDir();
        const unsigned want = folder ? privatefiles::kFolderMode : privatefiles::kFileMode;
        // Each finding is the path, a space and the mode in octal, such as "/x/a.log 644". That
        // reads well in a failure, and tightenOldTree relies on the space.
        if (modeOf(path) != want)
            wrong.append(QStringLiteral("%1 %2").arg(path).arg(modeOf(path), 0, 8));
    }
    return wrong;
}

// Makes a one-byte file with a chosen age. The time is set while the file is open, which
// setFileTime requires.
void touch(const QString &path, const QDateTime &modified)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    file.flush(); // a later write would move the time again
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // What start-up does before anything is written.
        privatefiles::restrictNewFiles();
    }

    // A remembered sign-in, the IM login and a few messages leave nothing readable by others.
    void filesAfterSignInAndMessages()
    {
        nim::testing::reset();
        LoginDialogFixture fx;
        const FakeAccount account = accountFor(801, kPhone);
        // The backend has to know the account before the dialog sends the phone number and
        // password.
        fx.backend.addAccount(account);
        NimService *service = NimService::instance();
        service->appKey = testsupport::kTestAppKey;

        QDir().mkpath(paths::appHome());
        QVERIFY(startup::openDebugLog(paths::appHome()));

        LoginDialog dialog(loginServices());
        dialog.show();
        tickAgreement(dialog);
        // Without this box the sign-in would have no reason to leave the remember file that is
        // looked for further down.
        child<QCheckBox>(&dialog, "rememberBox")->setChecked(true);
        fill(edit(&dialog, "accountEdit"), kPhone);
        fill(edit(&dialog, "passwordEdit"), account.password);
        // The spy is set up before the click so that the login signal cannot slip past. The wait
        // then runs the event loop for up to ten seconds.
        QSignalSpy imLogin(service, &NimService::nimSDKLoginSuccess);
        QTest::mouseClick(button(&dialog, "loginButton"), Qt::LeftButton);
        QVERIFY(imLogin.wait(10000));
        QVERIFY(MessageStore::instance().isOpen());

        for (int i = 0; i < 3; ++i)
            QVERIFY(service->sendMessage(QStringLiteral("peer_1"), QStringLiteral("消息%1").arg(i),
                                         MsgType::Text));
        // Everything is settled in order before the modes are read: the SDK finishes its work, the
        // store writes its messages, and the log empties its buffer.
        nim::testing::waitForIdle();
        MessageStore::instance().flush();
        debuglog::flushLogBuffer();

        // The files that used to be world-readable are all there.
        QVERIFY(QFileInfo::exists(LoginDialog::rememberFilePath()));
        QVERIFY(!QDir(paths::instancesDir()).entryList({"slot_*.lock"}, QDir::Files).isEmpty());
        QVERIFY(MessageStore::folder().startsWith(paths::appDataDir()));
        const QStringList stores = QDir(MessageStore::folder()).entryList(QDir::Files);
        // SQLite keeps the -wal and -shm files beside a database in WAL mode while it is open, so
        // they have to be looked at during the session.
        QVERIFY2(!stores.filter(QStringLiteral(".db-wal")).isEmpty(), qPrintable(stores.join(',')));
        QVERIFY(!stores.filter(QStringLiteral(".db-shm")).isEmpty());

        QCOMPARE(notPrivate(paths::appHome()), QStringList());
        QCOMPARE(notPrivate(paths::appDataDir()), QStringList());
        // This folder stands beside the data folder, with the instance slot in its name, so the
        // walk above does not reach it.
        const QString sdkData =
            paths::appDataDir() + QStringLiteral("_%1").arg(NimService::instanceSlot());
        QVERIFY(QFileInfo(sdkData).isDir());
        QCOMPARE(notPrivate(sdkData), QStringList());
        // Comes last, so that all the modes are read while the session is still up.
        service->cleanup();
    }

    // A tree made readable by an earlier version is brought to the private modes; links and
    // what they point at are left alone.
    void tightenOldTree()
    {
        // A separate directory, so the link made below leads out of the tree that is tightened.
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("shared.txt"));
        touch(target, QDateTime::currentDateTime());
        // These flags are 0644. They are set explicitly because new files are restricted in this
        // process and would not be readable by others on their own.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                          QFile::ReadOther);

        const QString root = QDir::homePath() + QStringLiteral("/old-tree");
        QDir().mkpath(root + QStringLiteral("/sub/deeper"));
        for (const QString &name : {QStringLiteral("a.log"), QStringLiteral("sub/b.ini"),
                                    QStringLiteral("sub/deeper/c.db")})
            touch(root + QLatin1Char('/') + name, QDateTime::currentDateTime());
        QFile::link(target, root + QStringLiteral("/sub/link"));
        // Links are left out because chmod follows them and would change the target instead of the
        // link.
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        ::chmod(QFile::encodeName(root).constData(), 0755);
        while (it.hasNext()) {
            const QString path = it.next();
            ::chmod(QFile::encodeName(path).constData(), it.fileInfo().isDir() ? 0755 : 0644);
        }
        QVERIFY(!notPrivate(root).isEmpty());

        // The second path does not exist; tighten has to pass over it and still do the first.
        privatefiles::tighten({root, QDir::homePath() + QStringLiteral("/missing")});
        QStringList wrong = notPrivate(root);
        // A link's own mode is not the private one, so the walk reports it. The space after the
        // name picks out the finding for the link itself, where the path ends and the mode begins.
        wrong.removeIf([](const QString &line) { return line.contains(QLatin1String("/link ")); });
        QCOMPARE(wrong, QStringList());
        QVERIFY(isLink(root + QStringLiteral("/sub/link")));
        // A chmod through the link would have made the target private, so the unchanged 0644 shows
        // that it was not followed.
        QCOMPARE(modeOf(target), 0644u);
    }

    // This run's own log takes one of the kept places, so at most kKeptDebugLogs - 1 others stay.
    // When there are fewer than that, none is removed.
    void pruneDebugLogs_data()
    {
        QTest::addColumn<int>("others");
        QTest::addColumn<int>("left"); // logs of other runs that stay
        QTest::newRow("thirteen earlier runs") << 13 << startup::kKeptDebugLogs - 1;
        QTest::newRow("ten in all") << startup::kKeptDebugLogs - 1 << startup::kKeptDebugLogs - 1;
        QTest::newRow("first run") << 0 << 0;
    }

    // The newest ten logs stay, this run's own among them; other files are not touched.
    void pruneDebugLogs()
    {
        QFETCH(int, others);
        QFETCH(int, left);
        QTemporaryDir home;
        const QDateTime now = QDateTime::currentDateTime();
        QStringList expected;
        for (int i = 0; i < others; ++i) {
            // Older runs have lower numbers and older times; names do not sort by age.
            const QString name = QStringLiteral("app_debug_%1.log").arg(90000 - i * 7);
            // Each log is a minute older than the one before: the first is one minute old, the
            // thirteenth thirteen. The first ones made are therefore the newest, and the ones
            // expected to stay.
            touch(home.filePath(name), now.addSecs(-60 * (i + 1)));
            if (i < left)
                expected.append(name);
        }
        const QString own =
            QStringLiteral("app_debug_%1.log").arg(QCoreApplication::applicationPid());
        touch(home.filePath(own), now);
        expected.append(own);
        // Much older than any of the logs, so going by age alone would remove it first.
        touch(home.filePath(QStringLiteral("login.ini")), now.addDays(-30));
        // Names that only look like logs: each stays.
        const QStringList lookAlikes = {"app_debug_1.txt", "old_app_debug_1.log",
                                        "app_debug_1.log.bak", "app_debug.log"};
        for (const QString &name : lookAlikes)
            touch(home.filePath(name), now.addDays(-30));

        startup::pruneDebugLogs(home.path());

        // The pattern matches none of the look-alikes, which are checked one by one below. Both
        // lists are sorted because the expected one was built by age.
        QStringList logs = QDir(home.path()).entryList({"app_debug_*.log"}, QDir::Files);
        logs.sort();
        expected.sort();
        QCOMPARE(logs, expected);
        QVERIFY(QFileInfo::exists(home.filePath(QStringLiteral("login.ini"))));
        for (const QString &name : lookAlikes)
            QVERIFY2(QFileInfo::exists(home.filePath(name)), qPrintable(name));
    }
};

NUVARIN_TEST_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
