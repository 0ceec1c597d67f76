// Pictures through the signed-in window: each one sent or received is kept in the account's
// picture folder under its message id, so its bubble is there when the chat is opened again and
// after the program restarted, whatever name the picture came under.
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/Paths.h"
#include "core/PictureCopies.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/SettleSends.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>

using namespace testsupport;

namespace {

QImage filled(const QColor &color)
{
    // Thirty by twenty puts the middle at (15, 10), the pixel colourOf reads, and one flat colour
    // leaves each picture told apart by that single sample.
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Encodes in memory what the fake server hands out as a download. PNG is lossless, so the colour
// read back later can be compared exactly.
QByteArray pngOf(const QColor &color)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    filled(color).save(&buffer, "PNG");
    return bytes;
}

// A path that holds no readable image gives a null QImage, whose pixelColor is an invalid colour,
// so a missing copy fails the comparison with red or blue.
QColor colourOf(const QString &path)
{
    return QImage(path).pixelColor(15, 10);
}

} // namespace

// Both tests share one signed-in account and its picture folder. Each ends in a restarted program,
// so the second begins with the window the first one's restart made.
class TestKeptPictures : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Points at the current window only: restartProgram destroys that window and has to assign the
    // new one here before a test uses it again.
    MainWindow *w = nullptr;
    QTemporaryDir files;

    QString amy() const { return fx->friends.at(0).accid; }
    QString bo() const { return fx->friends.at(1).accid; }
    QString folder() const { return paths::accountImageDir(fx->account.accid); }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }

    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(firstPageShown(id));
        QCoreApplication::processEvents();
    }
    // The middle of the picture a message's bubble shows; invalid without a picture bubble.
    QColor bubbleColour(const QString &msgId) const
    {
        // Without this check the grab below would sample whatever is painted at that place,
        // background or text, and report it as the picture's colour.
        if (!showsPicture(transcriptRow(view(), msgId)))
            return QColor();
        // As the view paints it: a file's picture is framed once its row is near the view.
        const QRect bubble = view()->messageGeometry(msgId).bubble;
        const QImage shown = view()->viewport()->grab().toImage();
        // The geometry is in logical pixels and the grabbed image in device pixels: at a ratio of
        // 2 a centre of (100, 50) is read at (200, 100).
        return shown.pixelColor(bubble.center() * shown.devicePixelRatio());
    }
    // The window and the service end; a new run signs in on the same data folder.
    bool restartProgram()
    {
        // The window goes before the service it works with, and fx itself stays, which keeps the
        // account and the fake server for the next run.
        fx->window.reset();
        NimService::instance()->cleanup();
        // Jobs still in the pool belong to the old run; they finish before the new one starts, so
        // none of them writes into the folder behind its back.
        QThreadPool::globalInstance()->waitForDone();
        nim::testing::restart();
        if (!fx->signIn())
            return false;
        w = fx->createWindow();
        return w && nim::testing::waitForIdle();
    }
    QString writePicture(const QString &subfolder, const QColor &color)
    {
        QDir(files.path()).mkpath(subfolder);
        // Every picture is called image.png and only the subfolder differs, as in a/image.png and
        // b/image.png, so the file name cannot tell two of them apart.
        const QString path = files.filePath(subfolder + "/image.png");
        return filled(color).save(path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        QVERIFY(files.isValid());
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
    }
    void cleanupTestCase() { fx.reset(); }

    void sentPicturesSurviveReopeningAndARestart()
    {
        const QString red = writePicture("a", Qt::red);
        const QString blue = writePicture("b", Qt::blue);
        open(amy());
        // Drops calls recorded earlier, so that the count of two below covers just these sends.
        nim::testing::clearCalls();
        w->sendFileByPath(red);
        w->sendFileByPath(blue);
        QVERIFY(testsupport::settleSends());
        const QList<nim::CallRecord> sent = nim::testing::calls("nim_talk_send_msg");
        QCOMPARE(sent.size(), 2);
        // The ids are read from the recorded calls in the order of sending: the first belongs to
        // red, the second to blue.
        const QString first = sent[0].args.value("client_msg_id").toString();
        const QString second = sent[1].args.value("client_msg_id").toString();
        // Sending can settle before the pool's work has ended, so the folder is looked at only
        // once the pool is empty.
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(picturecopies::find(folder(), first), folder() + "/" + first + ".png");
        QCOMPARE(colourOf(picturecopies::find(folder(), first)), QColor(Qt::red));
        QCOMPARE(colourOf(picturecopies::find(folder(), second)), QColor(Qt::blue));
        // The originals may go; the copies stand for them.
        QVERIFY(QFile::remove(red) && QFile::remove(blue));

        // Going to another chat and back makes the window show the first one anew, now with the
        // original files gone.
        open(bo());
        open(amy());
        TRY_COMPARE(bubbleColour(first), QColor(Qt::red));
        TRY_COMPARE(bubbleColour(second), QColor(Qt::blue));

        QVERIFY(restartProgram());
        open(amy());
        TRY_COMPARE(bubbleColour(first), QColor(Qt::red));
        TRY_COMPARE(bubbleColour(second), QColor(Qt::blue));
    }

    void receivedPicturesNamedAlikeKeepTheirOwnCopies()
    {
        FakeBackend &server = fx->login.backend;
        const QStringList ids{QStringLiteral("amy-pic-1"), QStringLiteral("amy-pic-2")};
        const QList<QColor> colours{Qt::red, Qt::blue};
        open(amy());
        for (int i = 0; i < ids.size(); ++i) {
            const QString path = QStringLiteral("/img/%1/image.png").arg(i + 1);
            const QByteArray bytes = pngOf(colours[i]);
            // The bytes are captured by value because the handler runs on a later request, after
            // this pass of the loop has ended.
            server.route("GET", path, [bytes](const RecordedRequest &) {
                return FakeReply::httpStatus(200, bytes);
            });
            nim::IMMessage picture;
            picture.from_id = amy().toStdString();
            picture.to_accid = fx->account.accid.toStdString();
            // A fixed id for each message, since the copy is looked up by it: amy-pic-1 stands for
            // red and amy-pic-2 for blue.
            picture.client_msg_id = ids[i].toStdString();
            picture.msg_type = nim::kMessageTypeImage;
            picture.msg_body = "[图片]";
            picture.msg_attach =
                QStringLiteral("{\"name\":\"image.png\",\"url\":\"http://127.0.0.1:%1%2\"}")
                    .arg(server.port())
                    .arg(path)
                    .toStdString();
            picture.time = QDateTime::currentMSecsSinceEpoch();
            nim::testing::injectReceivedMessage(picture);
        }
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(bubbleColour(ids[0]), QColor(Qt::red));
        TRY_COMPARE(bubbleColour(ids[1]), QColor(Qt::blue));
        QThreadPool::globalInstance()->waitForDone();
        QCOMPARE(colourOf(picturecopies::find(folder(), ids[0])), QColor(Qt::red));
        QCOMPARE(colourOf(picturecopies::find(folder(), ids[1])), QColor(Qt::blue));

        // Neither the download cache nor the senders' addresses help any more, and a file with
        // the name both senders gave lies where names are looked for.
        QVERIFY(QDir(paths::imageCacheDir()).removeRecursively());
        for (int i = 0; i < ids.size(); ++i) {
            server.route("GET", QStringLiteral("/img/%1/image.png").arg(i + 1),
                         [](const RecordedRequest &) { return FakeReply::httpStatus(404, {}); });
        }
        // Green is neither picture's colour, so a lookup by name instead of by message id would
        // show at once in the comparisons below.
        QVERIFY(filled(Qt::green).save(QDir::tempPath() + "/image.png"));
        // Forgets the first run's downloads, so the zero counts at the end speak for the restarted
        // program alone.
        server.clearRequests();

        QVERIFY(restartProgram());
        open(amy());
        TRY_COMPARE(bubbleColour(ids[0]), QColor(Qt::red));
        TRY_COMPARE(bubbleColour(ids[1]), QColor(Qt::blue));
        // The right colours show what was painted; these counts add that no download was even
        // tried, as a request answered with 404 would be counted too.
        QCOMPARE(server.requestsTo("GET", "/img/1/image.png").size(), 0);
        QCOMPARE(server.requestsTo("GET", "/img/2/image.png").size(), 0);
        QFile::remove(QDir::tempPath() + "/image.png");
    }
};

NUVARIN_TEST_MAIN(TestKeptPictures)
#include "tst_keptpictures.moc"
