// Files the program keeps and reads whole: only a regular file within the size cap is read, and
// anything else in its place is kept aside without being opened.
#include "core/AtomicFile.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/stat.h>

Q_DECLARE_METATYPE(atomicfile::Read)

namespace {

enum class Put { Nothing, Fifo, Folder, DeviceLink, DanglingLink, Bytes };

// A JSON array of exactly `size` bytes.
QByteArray arrayOfSize(qint64 size)
{
    QByteArray bytes = "[\"";
    bytes.append(QByteArray(size - 4, 'a'));
    bytes.append("\"]");
    return bytes;
}

bool put(const QString &path, Put what, const QByteArray &bytes)
{
    switch (what) {
    case Put::Nothing:
        return true;
    case Put::Fifo:
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    case Put::Folder:
        return QDir().mkdir(path);
    case Put::DeviceLink:
        return QFile::link(QStringLiteral("/dev/zero"), path);
    case Put::DanglingLink:
        return QFile::link(path + QStringLiteral(".gone"), path);
    case Put::Bytes:
        break;
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestLocalFiles : public QObject
{
    Q_OBJECT

private slots:
    void whateverStandsInTheFilesPlace_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<atomicfile::Read>("read");
        const qint64 cap = atomicfile::kMaxReadBytes;
        QTest::newRow("missing") << int(Put::Nothing) << QByteArray() << atomicfile::Read::Missing;
        QTest::newRow("FIFO") << int(Put::Fifo) << QByteArray() << atomicfile::Read::Unusable;
        QTest::newRow("folder") << int(Put::Folder) << QByteArray() << atomicfile::Read::Unusable;
        QTest::newRow("link to /dev/zero")
            << int(Put::DeviceLink) << QByteArray() << atomicfile::Read::Unusable;
        QTest::newRow("dangling link")
            << int(Put::DanglingLink) << QByteArray() << atomicfile::Read::Unusable;
        QTest::newRow("one byte over the cap")
            << int(Put::Bytes) << arrayOfSize(cap + 1) << atomicfile::Read::Unusable;
        QTest::newRow("the cap exactly")
            << int(Put::Bytes) << arrayOfSize(cap) << atomicfile::Read::Whole;
        QTest::newRow("empty") << int(Put::Bytes) << QByteArray() << atomicfile::Read::Whole;
        QTest::newRow("small") << int(Put::Bytes) << QByteArray("[1]") << atomicfile::Read::Whole;
    }

    // The read returns at once whatever stands there: nothing waits for a FIFO's writer or
    // reads a device. What cannot be used as JSON is then moved aside whole, whatever it is, and
    // the place is free for a new file; a usable file or a missing one stays as it is.
    void whateverStandsInTheFilesPlace()
    {
        QFETCH(int, what);
        QFETCH(QByteArray, bytes);
        QFETCH(atomicfile::Read, read);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("store.json"));
        QVERIFY(put(path, Put(what), bytes));
        QByteArray got("left over");
        QCOMPARE(atomicfile::read(path, &got), read);
        QCOMPARE(got, read == atomicfile::Read::Whole ? bytes : QByteArray());

        const atomicfile::JsonRead json = atomicfile::readJson(path, QJsonValue::Array);
        // An empty file is no JSON array either.
        const bool damaged = read == atomicfile::Read::Unusable ||
                             (read == atomicfile::Read::Whole && bytes.isEmpty());
        QCOMPARE(json.damaged, damaged);
        QCOMPARE(json.document.isArray(), read == atomicfile::Read::Whole && !damaged);
        if (!damaged) {
            QVERIFY(json.keptAs.isEmpty());
            QCOMPARE(QFileInfo::exists(path), read != atomicfile::Read::Missing);
            return;
        }
        QVERIFY(json.keptAs.startsWith(path + QStringLiteral(".unreadable-")));
        const QFileInfo kept(json.keptAs);
        QVERIFY(kept.exists() || kept.isSymLink());
        QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
        QVERIFY(atomicfile::write(path, "[]"));
        QCOMPARE(atomicfile::readJson(path, QJsonValue::Array).document.array(), QJsonArray());
    }
};

NUVARIN_TEST_MAIN(TestLocalFiles)
#include "tst_localfiles.moc"
