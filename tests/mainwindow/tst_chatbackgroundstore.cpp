/*
 * Exercises the chat background store on real files in its folder below the home directory.
 * Choosing a picture or a colour writes a JPEG and an entry in the account's JSON map from key to
 * image path; a lookup tries the conversation's key first and then the global one; removing or
 * clearing takes away entries and images. The folder is deleted before each test, so none depends
 * on files left by another. Source pictures live in a temporary folder of their own that lasts for
 * the whole run.
 */
#include "core/Paths.h"
#include "mainwindow/ChatBackgroundStore.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

const QString kAmy = QStringLiteral("amy");
const QString kBo = QStringLiteral("bo");
// The account-wide background is stored under this key in the same map, and in the same kind of
// file, as a conversation's own.
const QString kGlobal = QLatin1String(kGlobalChatBackgroundKey);

// A missing file and an empty one both give an empty array, so use it where the expected content
// is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the folder first, since init() may just have deleted it. The file is closed on return,
// so the store sees the whole content.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Asks the reader for the size without decoding the picture. A missing or unreadable file gives an
// invalid size, which fails the comparison.
QSize storedSize(const QString &account, const QString &key)
{
    return QImageReader(chatBackgroundImagePath(account, key)).size();
}

} // namespace

// The chat background store: one map file per account, one JPEG per account and key.
class TestChatBackgroundStore : public QObject
{
    Q_OBJECT

    QTemporaryDir sources;

    // The suffix of the name selects the format, PNG by default. Calls with the same name
    // overwrite each other's file, so store one picture before making the next.
    QString sourcePicture(int width, int height, const QString &name = QStringLiteral("src.png"))
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = sources.filePath(name);
        image.save(path);
        return path;
    }

private slots:
    // Qt Test calls this before each test function and before each row of a table, so a row does
    // not see the files of the previous one.
    void init() { QDir(chatBackgroundDir()).removeRecursively(); }

    void pathsCarryAccountAndKey()
    {
        const QString dir = QDir::homePath() + QStringLiteral("/.nuvarin/ChatBackgrounds");
        QCOMPARE(chatBackgroundDir(), dir);
        QCOMPARE(chatBackgroundMapPath(kAmy), dir + QStringLiteral("/bg_map_amy.json"));
        QCOMPARE(chatBackgroundImagePath(kAmy, kGlobal),
                 dir + QStringLiteral("/bg_amy@__global__.jpg"));
        // A vertical bar becomes an underscore.
        QCOMPARE(chatBackgroundImagePath(kAmy, QStringLiteral("p2p|bo")),
                 dir + QStringLiteral("/bg_amy@p2p_bo.jpg"));
        QVERIFY(chatBackgroundImagePath(kAmy, kGlobal) != chatBackgroundImagePath(kBo, kGlobal));
        // Ids from outside stay inside the folder and never meet another account's names.
        const QString escaping =
            chatBackgroundImagePath(QStringLiteral("../x"), QStringLiteral("a/../../b"));
        // A slash surviving from either id would show here as a different parent folder.
        QCOMPARE(QFileInfo(escaping).path(), dir);
        // Joined as they are, both pairs would give a@b@c. The separator must therefore be altered
        // inside ids, or two accounts would share a file.
        QVERIFY(chatBackgroundImagePath(QStringLiteral("a@b"), QStringLiteral("c")) !=
                chatBackgroundImagePath(QStringLiteral("a"), QStringLiteral("b@c")));
        QCOMPARE(QFileInfo(chatBackgroundMapPath(QStringLiteral("../x"))).path(), dir);
        // Compared as a list, so the order of the colours counts too.
        QCOMPARE(chatBackgroundPresetColours(),
                 QStringList({"#F5F5F5", "#E8F4EA", "#EAF2FB", "#FDF2E3", "#F6E9F4", "#ECE7F8"}));
    }

    void ownPictureWinsOverGlobalUntilRemoved()
    {
        QVERIFY(chatBackgroundFor(kAmy, QStringLiteral("bo")).isEmpty());
        QVERIFY(setChatBackgroundColour(kAmy, kGlobal, QStringLiteral("#EAF2FB")));
        const QString global = chatBackgroundImagePath(kAmy, kGlobal);
        QCOMPARE(chatBackgroundFor(kAmy, QStringLiteral("bo")), global);
        QVERIFY(setChatBackgroundImage(kAmy, QStringLiteral("bo"), sourcePicture(20, 10)));
        const QString own = chatBackgroundImagePath(kAmy, QStringLiteral("bo"));
        QCOMPARE(chatBackgroundFor(kAmy, QStringLiteral("bo")), own);
        // The map stores full image paths and is written as compact JSON.
        QCOMPARE(readAll(chatBackgroundMapPath(kAmy)),
                 QJsonDocument(QJsonObject{{kGlobal, global}, {QStringLiteral("bo"), own}})
                     .toJson(QJsonDocument::Compact));

        // A file deleted by hand falls back to the global background.
        QFile::remove(own);
        // The map still names the deleted file at this point, so the lookup has to test that the
        // file exists and not just that there is an entry.
        QCOMPARE(chatBackgroundFor(kAmy, QStringLiteral("bo")), global);
        // Puts the picture back, so that the removal below has a file to delete.
        QVERIFY(setChatBackgroundImage(kAmy, QStringLiteral("bo"), sourcePicture(20, 10)));
        removeChatBackground(kAmy, QStringLiteral("bo"));
        QVERIFY(!QFileInfo::exists(own));
        QCOMPARE(chatBackgroundFor(kAmy, QStringLiteral("bo")), global);

        // Removing the global one keeps the conversations' own entries.
        QVERIFY(setChatBackgroundColour(kAmy, QStringLiteral("cy"), QStringLiteral("#FDF2E3")));
        removeChatBackground(kAmy, kGlobal);
        QVERIFY(!QFileInfo::exists(global));
        QVERIFY(!loadChatBackgroundMap(kAmy).contains(kGlobal));
        QCOMPARE(chatBackgroundFor(kAmy, QStringLiteral("cy")),
                 chatBackgroundImagePath(kAmy, QStringLiteral("cy")));
        // This conversation lost its own picture above and now the global one as well, so nothing
        // is left to show.
        QVERIFY(chatBackgroundFor(kAmy, QStringLiteral("bo")).isEmpty());
    }

    void picturesFitInside1600_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<QSize>("stored");
        // The longer side is exactly at the limit, so the picture is not scaled.
        QTest::newRow("small") << QSize(1600, 900) << QSize(1600, 900);
        QTest::newRow("square limit") << QSize(1600, 1600) << QSize(1600, 1600);
        // The longer side decides: 1600 / 4000 is 0.4, and 0.4 of 3000 is 1200.
        QTest::newRow("large") << QSize(4000, 3000) << QSize(1600, 1200);
        QTest::newRow("wide") << QSize(3200, 1000) << QSize(1600, 500);
        // Here the height is the longer side: 3600 shrinks to 1600, a factor of 4/9, and the width
        // goes from 900 to 400.
        QTest::newRow("tall") << QSize(900, 3600) << QSize(400, 1600);
    }
    void picturesFitInside1600()
    {
        QFETCH(QSize, source);
        QFETCH(QSize, stored);
        QVERIFY(setChatBackgroundImage(kAmy, QStringLiteral("bo"),
                                       sourcePicture(source.width(), source.height())));
        QCOMPARE(storedSize(kAmy, QStringLiteral("bo")), stored);
        // The source was a PNG, so this shows that the picture is encoded anew even when its size
        // does not change.
        QCOMPARE(QImageReader(chatBackgroundImagePath(kAmy, QStringLiteral("bo"))).format(),
                 QByteArray("jpeg"));
    }

    void colourIsAFourPixelTile()
    {
        QVERIFY(setChatBackgroundColour(kAmy, QStringLiteral("bo"), QStringLiteral("#E8F4EA")));
        const QImage tile(chatBackgroundImagePath(kAmy, QStringLiteral("bo")));
        QCOMPARE(tile.size(), QSize(4, 4));
        const QColor pixel = tile.pixelColor(1, 1);
        // JPEG is lossy, so each channel may be off by 3: red 0xE8 is 232, and 229 to 235 pass.
        QVERIFY2(qAbs(pixel.red() - 0xE8) <= 3 && qAbs(pixel.green() - 0xF4) <= 3 &&
                     qAbs(pixel.blue() - 0xEA) <= 3,
                 qPrintable(pixel.name()));
        // A new choice for the key overwrites the same file.
        QVERIFY(setChatBackgroundColour(kAmy, QStringLiteral("bo"), QStringLiteral("#000000")));
        QCOMPARE(QDir(chatBackgroundDir()).entryList(QDir::Files).size(), 2); // image and map
        // The value of a colour is its largest channel, so a value below 10 means that all three
        // are nearly black. The earlier colour would give about 244.
        QVERIFY(
            QImage(chatBackgroundImagePath(kAmy, QStringLiteral("bo"))).pixelColor(1, 1).value() <
            10);
    }

    void unusableInputWritesNothing_data()
    {
        QTest::addColumn<bool>("colour");
        QTest::addColumn<QString>("value");
        // The length is right, but G is not a hexadecimal digit.
        QTest::newRow("bad colour") << true << QStringLiteral("#12345G");
        QTest::newRow("empty colour") << true << QString();
        QTest::newRow("missing file") << false << QStringLiteral("/nonexistent/x.png");
        // The word is a marker, not a path: the test replaces it with the path of a file it writes
        // itself.
        QTest::newRow("not a picture") << false << QStringLiteral("text");
    }
    void unusableInputWritesNothing()
    {
        QFETCH(bool, colour);
        QFETCH(QString, value);
        if (value == QLatin1String("text")) {
            // The name ends in .png, so the suffix looks right and the content alone makes the
            // file unusable.
            value = sources.filePath(QStringLiteral("note.png"));
            writeFile(value, "not a picture");
        }
        const bool stored = colour ? setChatBackgroundColour(kAmy, kGlobal, value)
                                   : setChatBackgroundImage(kAmy, kGlobal, value);
        QVERIFY(!stored);
        // A refused choice leaves neither an entry without an image nor an image without an entry.
        QVERIFY(!QFileInfo::exists(chatBackgroundMapPath(kAmy)));
        QVERIFY(!QFileInfo::exists(chatBackgroundImagePath(kAmy, kGlobal)));
    }

    void unwritableImageKeepsTheOldEntry()
    {
        QVERIFY(setChatBackgroundColour(kAmy, QStringLiteral("bo"), QStringLiteral("#F5F5F5")));
        const QByteArray before = readAll(chatBackgroundMapPath(kAmy));
        // The image path taken by a folder: the JPEG cannot be written.
        QDir().mkpath(chatBackgroundImagePath(kAmy, kGlobal));
        QVERIFY(!setChatBackgroundColour(kAmy, kGlobal, QStringLiteral("#F5F5F5")));
        QVERIFY(!setChatBackgroundImage(kAmy, kGlobal, sourcePicture(8, 8)));
        // The global key was refused twice, and the map is still the same byte for byte, with the
        // entry for the conversation intact.
        QCOMPARE(readAll(chatBackgroundMapPath(kAmy)), before);
    }

    void unwritableMapStillStoresTheImage()
    {
        // A folder in place of the map file can be neither read nor written as a file.
        QDir().mkpath(chatBackgroundMapPath(kAmy));
        // The result tells whether the image was stored. It stays true although the entry could
        // not be saved.
        QVERIFY(setChatBackgroundColour(kAmy, kGlobal, QStringLiteral("#F5F5F5")));
        QVERIFY(QFileInfo::exists(chatBackgroundImagePath(kAmy, kGlobal)));
        QVERIFY(loadChatBackgroundMap(kAmy).isEmpty());
    }

    void brokenMapsReadEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Cut off after the colon, like a file whose writing was interrupted.
        QTest::newRow("not json") << QByteArray("{\"__global__\": ");
        QTest::newRow("array") << QByteArray("[\"x\"]");
        QTest::newRow("empty") << QByteArray();
    }
    void brokenMapsReadEmpty()
    {
        QFETCH(QByteArray, content);
        writeFile(chatBackgroundMapPath(kAmy), content);
        QVERIFY(loadChatBackgroundMap(kAmy).isEmpty());
        QVERIFY(chatBackgroundFor(kAmy, kGlobal).isEmpty());
        // A new choice replaces the broken file with a whole map.
        QVERIFY(setChatBackgroundColour(kAmy, kGlobal, QStringLiteral("#F5F5F5")));
        // Exactly one key: the new map is built from an empty one, and nothing of the broken
        // content is carried over.
        QCOMPARE(loadChatBackgroundMap(kAmy).keys(), QStringList({kGlobal}));
    }

    void removingAnUnknownKeyWritesNothing()
    {
        removeChatBackground(kAmy, QStringLiteral("bo"));
        // Looking for an unknown key must not create a map file as a side effect.
        QVERIFY(!QFileInfo::exists(chatBackgroundMapPath(kAmy)));
        QVERIFY(setChatBackgroundColour(kAmy, kGlobal, QStringLiteral("#F5F5F5")));
        const QString map = chatBackgroundMapPath(kAmy);
        // Written by hand with a space after the comma. The store writes compact JSON, so even a
        // rewrite with equal content would change the bytes and be noticed below.
        writeFile(map, "{\"__global__\":\"" + chatBackgroundImagePath(kAmy, kGlobal).toUtf8() +
                           "\", \"spaced\": \"\"}");
        const QByteArray before = readAll(map);
        removeChatBackground(kAmy, QStringLiteral("bo"));
        QCOMPARE(readAll(map), before);
        // An entry without a path leaves the map and deletes nothing.
        removeChatBackground(kAmy, QStringLiteral("spaced"));
        // This key is in the map, so it is taken out and the map is saved, although its empty path
        // names no image to delete.
        QCOMPARE(loadChatBackgroundMap(kAmy).keys(), QStringList({kGlobal}));
        QVERIFY(QFileInfo::exists(chatBackgroundImagePath(kAmy, kGlobal)));
    }

    void clearingOneAccountLeavesTheOther()
    {
        // Without a map nothing happens.
        clearChatBackgrounds(kAmy);
        QVERIFY(setChatBackgroundColour(kAmy, kGlobal, QStringLiteral("#F5F5F5")));
        // The bar makes the file name differ from the key, and clearing has to find this image
        // too.
        QVERIFY(setChatBackgroundColour(kAmy, QStringLiteral("team|1"), QStringLiteral("#F5F5F5")));
        QVERIFY(setChatBackgroundColour(kBo, kGlobal, QStringLiteral("#ECE7F8")));
        // Lies in the same folder but belongs to no account, so clearing may not simply empty the
        // folder.
        const QString stray = chatBackgroundDir() + QStringLiteral("/keep.jpg");
        writeFile(stray, "x");

        clearChatBackgrounds(kAmy);
        QVERIFY(!QFileInfo::exists(chatBackgroundMapPath(kAmy)));
        QVERIFY(!QFileInfo::exists(chatBackgroundImagePath(kAmy, kGlobal)));
        QVERIFY(!QFileInfo::exists(chatBackgroundImagePath(kAmy, QStringLiteral("team|1"))));
        QVERIFY(chatBackgroundFor(kAmy, QStringLiteral("team|1")).isEmpty());
        // The key has no entry of its own, so the answer comes from the global one. It shows that
        // the other account's map and image both survived.
        QCOMPARE(chatBackgroundFor(kBo, QStringLiteral("x")),
                 chatBackgroundImagePath(kBo, kGlobal));
        QVERIFY(QFileInfo::exists(stray));

        // An unreadable map is deleted too.
        writeFile(chatBackgroundMapPath(kAmy), "garbage");
        clearChatBackgrounds(kAmy);
        QVERIFY(!QFileInfo::exists(chatBackgroundMapPath(kAmy)));
        // The folder itself stays, since other accounts keep their files in it.
        QVERIFY(QDir(chatBackgroundDir()).exists());
    }
};

NUVARIN_TEST_MAIN(TestChatBackgroundStore)
#include "tst_chatbackgroundstore.moc"
