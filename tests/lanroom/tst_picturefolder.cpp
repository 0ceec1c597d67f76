/*
 * Checks which pictures the room will send, using real files laid out inside and around its cache
 * folder. A data table drives sendImage over a linked pair: an accepted picture must reach the
 * peer byte for byte, a refused one must leave no row, no outbox entry and no frame. The second
 * test puts an outside path straight into the outbox, past sendImage, and expects the message to
 * go out without the picture.
 */
#include "support/LanRoomFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>

using testsupport::LinkedPeer;

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// The send path reads pictures only from inside the room's cache folder.
class TestPictureFolder : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each data row too, so no row sees pictures or an outbox left by
    // another.
    void init() { QDir(QDir::homePath() + "/lan-me").removeRecursively(); }
    void onlyPicturesOfTheFolderAreSent_data();
    void onlyPicturesOfTheFolderAreSent();
    void outboxEntryNamingAnOutsideFile();
};

void TestPictureFolder::onlyPicturesOfTheFolderAreSent_data()
{
    QTest::addColumn<QString>("path"); // relative to the cache folder
    QTest::addColumn<bool>("sent");
    QTest::newRow("prepared picture") << "img_a.jpg" << true;
    QTest::newRow("in a sub-folder") << "sub/img_b.jpg" << true;
    QTest::newRow("outside") << "../outside.jpg" << false;
    // Its full path begins with the same characters as the folder's, lan-me against lan-me-x, so a
    // prefix test without the closing slash would let it through.
    QTest::newRow("sibling folder with the same start") << "../lan-me-x/img_c.jpg" << false;
    QTest::newRow("link out of the folder") << "img_link.jpg" << false;
    QTest::newRow("missing file") << "img_missing.jpg" << false;
    QTest::newRow("the folder itself") << "." << false;
}

void TestPictureFolder::onlyPicturesOfTheFolderAreSent()
{
    QFETCH(QString, path);
    QFETCH(bool, sent);
    LinkedPeer lp;
    QVERIFY(lp.open());
    const QString dir = lp.me->cacheDir();
    const QString outside = QDir::homePath() + "/outside.jpg";
    QVERIFY(writeFile(outside, "secret bytes"));
    QVERIFY(writeFile(dir + "/img_a.jpg", "picture a"));
    QVERIFY(writeFile(dir + "/sub/img_b.jpg", "picture b"));
    QVERIFY(writeFile(dir + "/../lan-me-x/img_c.jpg", "picture c"));
    QFile::remove(dir + "/img_link.jpg");
    // The link itself lies inside the folder; only resolving it shows that the target is outside.
    QVERIFY(QFile::link(outside, dir + "/img_link.jpg"));

    lp.me->sendImage(dir + "/" + path);
    if (!sent) {
        // Nothing is expected to happen here, so a stray frame gets 150 ms to arrive before the
        // checks.
        QTest::qWait(150);
        QVERIFY(lp.me->recentMessages.isEmpty());
        QVERIFY(lp.me->outbox.isEmpty());
        QVERIFY(lp.toP->received().isEmpty());
        return;
    }
    const QList<IntranetWireMsg> frames = lp.toP->received(1);
    QCOMPARE(frames.size(), 1);
    QCOMPARE(QByteArray::fromBase64(frames.first().img.toLatin1()),
             QFileInfo(dir + "/" + path).fileName() == "img_a.jpg" ? QByteArray("picture a")
                                                                   : QByteArray("picture b"));
}

void TestPictureFolder::outboxEntryNamingAnOutsideFile()
{
    // An outbox entry that names a file elsewhere goes out without that file's bytes.
    LinkedPeer lp;
    const QString outside = QDir::homePath() + "/outside.jpg";
    QVERIFY(writeFile(outside, "secret bytes"));
    IntranetOutboxItem item;
    item.guid = "g1";
    item.kind = "image";
    item.localImagePath = outside;
    item.lanOnly = true;
    // Queued before the link opens, so the entry is sent from the outbox and never passes through
    // sendImage.
    lp.me->appendOutbox(item);
    QVERIFY(lp.open());
    lp.me->onTick();
    lp.me->onTick();
    lp.me->onTick();
    const auto messages = [&lp] {
        QList<IntranetWireMsg> found;
        for (const IntranetWireMsg &frame : lp.toP->received())
            if (frame.t == "msg")
                found.append(frame);
        return found;
    };
    TRY_COMPARE(messages().size(), 1);
    QCOMPARE(messages().first().guid, QString("g1"));
    QVERIFY(messages().first().img.isEmpty());
}

NUVARIN_TEST_MAIN(TestPictureFolder)
#include "tst_picturefolder.moc"
