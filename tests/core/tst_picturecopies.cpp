// The account's picture folder: copies named by message id and the type their bytes show,
// private to the user, never replaced and never made from something that is no picture.
#include "core/Paths.h"
#include "core/PictureCopies.h"
#include "core/PrivateFiles.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mask keeps the permission, set-id and sticky bits and drops the file type. A path that
// cannot be read gives 0, which matches no private mode, so a missing file fails the comparison.
unsigned modeOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// A picture of one colour, 30 by 20, encoded in memory in the format asked for. Colours come back
// exactly only from a lossless format, so the tests that read a colour afterwards keep PNG copies.
QByteArray pictureBytes(const QColor &color, const char *format)
{
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Samples the middle of a 30 by 20 picture. A file that is missing or cannot be decoded gives an
// invalid colour, which equals none of the expected ones.
QColor colourOf(const QString &path)
{
    return QImage(path).pixelColor(15, 10);
}

} // namespace

class TestPictureCopies : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // The tests never create this folder themselves. The first copy has to make it, with the
    // private mode.
    QString folder() const { return dir.filePath(QStringLiteral("images_me")); }

private slots:
    // Runs before every test and every data row, so each starts without the folder. Only the
    // copies go: source files written beside it in the temporary directory last until the end.
    void init() { QDir(folder()).removeRecursively(); }

    void accountFolderIsUnderTheDataFolder()
    {
        QCOMPARE(paths::accountImageDir(QStringLiteral("me")), paths::appDataDir() + "/images_me");
        // An account id cannot reach another folder.
        QCOMPARE(paths::accountImageDir(QStringLiteral("../x")),
                 paths::appDataDir() + "/images_..%2Fx");
        // Without an account there is no folder, and an empty path must not turn into a shared
        // "images_".
        QCOMPARE(paths::accountImageDir(QString()), QString());
    }

    // An id is used as the file stem only if it is made of letters, digits, hyphens and
    // underscores and is at most 64 long. The last two rows stand on either side of that limit.
    void stems_data()
    {
        QTest::addColumn<QString>("msgId");
        QTest::addColumn<bool>("asIs");
        QTest::newRow("uuid") << "4f0c2d1e-9a7b-4c3d-8e2f-0123456789ab" << true;
        QTest::newRow("underscore") << "m_1" << true;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("climbing") << ".." << false;
        QTest::newRow("dot inside") << "a.png" << false;
        QTest::newRow("blank") << "a b" << false;
        // The length is given because a plain literal would end at the NUL and leave just "a",
        // which is a good stem.
        QTest::newRow("nul") << QString::fromUtf8("a\0b", 3) << false;
        QTest::newRow("wide") << "消息" << false;
        QTest::newRow("64 long") << QString(64, 'a') << true;
        QTest::newRow("65 long") << QString(65, 'a') << false;
    }

    void stems()
    {
        QFETCH(QString, msgId);
        QFETCH(bool, asIs);
        const QString stem = picturecopies::fileStem(msgId);
        if (asIs) {
            QCOMPARE(stem, msgId);
            return;
        }
        QVERIFY(stem.contains(QRegularExpression("^~[0-9a-f]{32}$")));
        // With an x added, each of these ids is still unfit as it is, so two derived stems are
        // compared. They must differ, or two messages would share one file.
        QVERIFY(stem != picturecopies::fileStem(msgId + "x"));
    }

    // The type comes from the bytes, whatever name the picture travelled under.
    void copiesAreNamedByIdAndRealType_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("png") << QByteArray("PNG") << "png";
        QTest::newRow("jpeg") << QByteArray("JPG") << "jpg";
        QTest::newRow("bmp") << QByteArray("BMP") << "bmp";
    }

    void copiesAreNamedByIdAndRealType()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, suffix);
        const QByteArray bytes = pictureBytes(Qt::red, format.constData());
        const QString kept = picturecopies::keepBytes(folder(), "m-1", bytes);
        QCOMPARE(kept, folder() + "/m-1." + suffix);
        // The lookup is given only the id, so it has to find the copy whatever suffix the bytes
        // led to.
        QCOMPARE(picturecopies::find(folder(), "m-1"), kept);
        QCOMPARE(modeOf(folder()), privatefiles::kFolderMode);
        QCOMPARE(modeOf(kept), privatefiles::kFileMode);

        // From a file named as a sender chose, to another id.
        const QString source = dir.filePath("image.gif");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is buffered; otherwise keepFile could read an incomplete
        // picture.
        file.close();
        QCOMPARE(picturecopies::keepFile(folder(), "m-2", source), folder() + "/m-2." + suffix);
    }

    void anExistingCopyIsNeverReplaced()
    {
        const QString red = picturecopies::keepBytes(folder(), "m-1", pictureBytes(Qt::red, "PNG"));
        // The second picture has another colour and another type. The copy has to be recognised by
        // id alone, or m-1.jpg would appear beside m-1.png.
        QCOMPARE(picturecopies::keepBytes(folder(), "m-1", pictureBytes(Qt::blue, "JPG")), red);
        QCOMPARE(colourOf(red), QColor(Qt::red));
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{"m-1.png"});
    }

    void nothingThatIsNoPictureIsKept_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("text bytes") << "bytes";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a fifo") << "fifo";
        QTest::newRow("no id") << "noid";
    }

    // Each row takes one way to fail, and all of them must end alike: an empty path returned and
    // no copy to be found.
    void nothingThatIsNoPictureIsKept()
    {
        QFETCH(QString, what);
        QString kept;
        if (what == "bytes") {
            kept = picturecopies::keepBytes(folder(), "m-1", "<html>not a picture</html>");
        } else if (what == "missing") {
            kept = picturecopies::keepFile(folder(), "m-1", dir.filePath("nowhere.png"));
        } else if (what == "folder") {
            kept = picturecopies::keepFile(folder(), "m-1", dir.path());
        } else if (what == "fifo") {
            // Opening a FIFO for reading would wait for a writer.
            const QString fifo = dir.filePath("pipe.png");
            // The FIFO goes outside the folder that init() clears, and mkfifo fails if the name
            // already exists.
            QFile::remove(fifo);
            QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
            kept = picturecopies::keepFile(folder(), "m-1", fifo);
        } else {
            // The bytes are a valid picture here, so the empty id is the only reason to refuse.
            kept = picturecopies::keepBytes(folder(), QString(), pictureBytes(Qt::red, "PNG"));
        }
        QCOMPARE(kept, QString());
        QCOMPARE(picturecopies::find(folder(), "m-1"), QString());
    }

    void laterCopiesLandOffTheCallingThread()
    {
        const QString source = dir.filePath("later.png");
        QVERIFY(QImage::fromData(pictureBytes(Qt::blue, "PNG")).save(source));
        picturecopies::keepFileLater(folder(), "m-3", source);
        picturecopies::keepBytesLater(folder(), "m-4", pictureBytes(Qt::green, "PNG"));
        // Blocks without running this thread's event loop. The copies must therefore be finished
        // entirely on the pool, with no last step queued back to this thread.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(colourOf(picturecopies::find(folder(), "m-3")), QColor(Qt::blue));
        QCOMPARE(colourOf(picturecopies::find(folder(), "m-4")), QColor(Qt::green));
    }
};

NUVARIN_TEST_MAIN(TestPictureCopies)
#include "tst_picturecopies.moc"
