/*
 * Checks which old account folders are copied into the SDK's own data folder, and what happens to
 * data already there. Each migration test builds both trees in a temporary folder, runs
 * migrateOldAccountFolders(base, sdk) once, then compares the returned count of migrated folders
 * and the files on disk. Files are filled with one repeated letter, so their content tells which
 * side they came from.
 */
#include "core/SdkDataMigration.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A valid account folder name. Its letters matter: upper-casing it must produce a different,
// invalid name.
const QString kAccount = QStringLiteral("0123456789abcdef0123456789abcdef");

// Creates missing parent folders, so one call can set up a whole path. A failed QVERIFY marks the
// test as failed but returns only from this helper, not from the test that called it. The file is
// closed, and so flushed, on return, before the migration reads it.
void writeFile(const QString &path, qint64 size, char fill = 'x')
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(size, fill));
}

// A file that cannot be opened reads as empty, so comparing with non-empty content also proves
// that the file exists.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns bare folder names, not paths; callers put the folder in front again.
QStringList backups(const QString &dir)
{
    return QDir(dir).entryList({kAccount + "_backup_*"}, QDir::Dirs);
}

} // namespace

class TestSdkMigration : public QObject
{
    Q_OBJECT

private slots:
    // Account folders are named by 32 lowercase hexadecimal digits, nothing else.
    void accountFolderName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("account");
        QTest::newRow("account") << kAccount << true;
        QTest::newRow("all digits") << QString(32, '7') << true;
        QTest::newRow("upper case") << kAccount.toUpper() << false;
        QTest::newRow("one short") << kAccount.left(31) << false;
        QTest::newRow("one over") << kAccount + "0" << false;
        QTest::newRow("past f") << kAccount.left(31) + "g" << false;
        // U+0663 is an Arabic digit that QChar::isDigit() accepts, so the name check has to
        // compare with ASCII ranges.
        QTest::newRow("non-ASCII digit") << kAccount.left(31) + QChar(0x0663) << false;
        QTest::newRow("empty") << QString() << false;
        // Keeps a folder that was moved aside from being taken for an account itself.
        QTest::newRow("backup of an account") << kAccount + "_backup_1" << false;
    }
    void accountFolderName()
    {
        QFETCH(QString, name);
        QFETCH(bool, account);
        QCOMPARE(sdkdata::isAccountFolderName(name), account);
    }

    // Without a new folder the old one is copied whatever its size. Otherwise the old msg.db must
    // be larger than 200 KiB (204800 bytes) and larger than twice the new one, a missing one
    // counting as nothing. 300 KiB beats 2 x 100 KiB, but 1024 KiB does not beat 2 x 600 KiB.
    void sizeRule_data()
    {
        QTest::addColumn<qint64>("oldSize");
        QTest::addColumn<qint64>("newSize"); // -1: no new msg.db, -2: no new folder
        QTest::addColumn<bool>("migrates");
        QTest::newRow("no twin: copied whole") << qint64(10) << qint64(-2) << true;
        QTest::newRow("300 KiB over 100 KiB") << qint64(300 * 1024) << qint64(100 * 1024) << true;
        QTest::newRow("150 KiB over missing: floor") << qint64(150 * 1024) << qint64(-1) << false;
        QTest::newRow("1 MiB over 600 KiB: twice")
            << qint64(1024 * 1024) << qint64(600 * 1024) << false;
        QTest::newRow("just above floor over missing") << qint64(204801) << qint64(-1) << true;
        QTest::newRow("exactly floor over missing") << qint64(204800) << qint64(-1) << false;
    }

    // Builds the old folder with a nested file, to see that subfolders are copied too. For -2
    // nothing is created under the SDK path, so the migration has to make that folder itself.
    void sizeRule()
    {
        QFETCH(qint64, oldSize);
        QFETCH(qint64, newSize);
        QFETCH(bool, migrates);
        QTemporaryDir root;
        const QString base = root.path() + "/data";
        const QString sdk = base + "_0";
        writeFile(base + "/" + kAccount + "/msg.db", oldSize, 'o');
        writeFile(base + "/" + kAccount + "/sub/deep.txt", 3, 'd');
        if (newSize >= 0)
            writeFile(sdk + "/" + kAccount + "/msg.db", newSize, 'n');
        else if (newSize == -1)
            QDir().mkpath(sdk + "/" + kAccount);

        QCOMPARE(sdkdata::migrateOldAccountFolders(base, sdk), migrates ? 1 : 0);
        const QString target = sdk + "/" + kAccount;
        if (migrates) {
            QCOMPARE(readFile(target + "/msg.db").size(), oldSize);
            QCOMPARE(readFile(target + "/sub/deep.txt"), QByteArray("ddd"));
            // A twin that existed moved aside whole.
            const QStringList moved = backups(sdk);
            // For -1 the twin is an empty folder, yet it is still moved aside and gives one
            // backup. Only -2 has nothing to move.
            QCOMPARE(moved.size(), newSize == -2 ? 0 : 1);
            if (newSize >= 0)
                QCOMPARE(QFileInfo(sdk + "/" + moved[0] + "/msg.db").size(), newSize);
        } else {
            // A refused migration must leave no half-done work: no backup, and no old file copied
            // in beside the new ones.
            QVERIFY(backups(sdk).isEmpty());
            QVERIFY(!QFileInfo::exists(target + "/sub/deep.txt"));
        }
        // The old folder always stays.
        QVERIFY(QFileInfo::exists(base + "/" + kAccount + "/msg.db"));
    }

    void namesThatNeverMatch()
    {
        QTemporaryDir root;
        const QString base = root.path() + "/data";
        const QString sdk = base + "_0";
        // The fourth name has the right length of 32 but starts with a dot; the last ends in "g",
        // one letter past the hexadecimal digits.
        const QStringList names = {kAccount.toUpper(), kAccount.left(31), kAccount + "0",
                                   "." + kAccount.left(31), "0123456789abcdef0123456789abcdeg"};
        for (const QString &name : names)
            writeFile(base + "/" + name + "/msg.db", 10);
        writeFile(base + "/" + kAccount, 10); // a file with the right name is not a folder
        QCOMPARE(sdkdata::migrateOldAccountFolders(base, sdk), 0);
        // With nothing to migrate, the SDK folder is not even created.
        QVERIFY(!QFileInfo::exists(sdk));
    }

    // The old msg.db passes the size rule, 300 KiB against 10 bytes, so the migration goes ahead
    // and meets files of the same names on the new side.
    void existingFilesAreNeverOverwritten()
    {
        QTemporaryDir root;
        const QString base = root.path() + "/data";
        const QString sdk = base + "_0";
        writeFile(base + "/" + kAccount + "/msg.db", 300 * 1024, 'o');
        writeFile(base + "/" + kAccount + "/keep.txt", 3, 'o');
        writeFile(sdk + "/" + kAccount + "/msg.db", 10, 'n');
        writeFile(sdk + "/" + kAccount + "/keep.txt", 3, 'n');
        // Names taken for the backup make the rename aside fail, so the copy meets the twin.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Backup names end in the current second, so three are taken to allow for the clock moving
        // on: starting at 1000, those for 1000, 1001 and 1002. The file inside matters, since a
        // POSIX rename can replace an empty folder.
        for (qint64 t = now; t <= now + 2; ++t)
            writeFile(sdk + "/" + kAccount + "_backup_" + QString::number(t) + "/x", 1);
        const int migrated = sdkdata::migrateOldAccountFolders(base, sdk);
        // The folder still counts as migrated, although both of its files were already there and
        // keep the new side's content.
        QCOMPARE(migrated, 1);
        QCOMPARE(readFile(sdk + "/" + kAccount + "/keep.txt"), QByteArray("nnn"));
        QCOMPARE(readFile(sdk + "/" + kAccount + "/msg.db"), QByteArray(10, 'n'));
    }

    // The 5-byte msg.db is far below the 200 KiB floor but is copied because there is no twin. The
    // dot file beside it is left out without lowering the count.
    void hiddenEntriesAreSkipped()
    {
        QTemporaryDir root;
        const QString base = root.path() + "/data";
        const QString sdk = base + "_0";
        writeFile(base + "/" + kAccount + "/msg.db", 5);
        writeFile(base + "/" + kAccount + "/.hidden", 5);
        QCOMPARE(sdkdata::migrateOldAccountFolders(base, sdk), 1);
        QVERIFY(QFileInfo::exists(sdk + "/" + kAccount + "/msg.db"));
        QVERIFY(!QFileInfo::exists(sdk + "/" + kAccount + "/.hidden"));
    }
};

NUVARIN_TEST_MAIN(TestSdkMigration)
#include "tst_sdkmigration.moc"
