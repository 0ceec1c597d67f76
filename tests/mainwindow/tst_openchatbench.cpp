#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Paths.h"
#include "im/ChatLog.h"
#include "im/Messages.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

using namespace testsupport;

namespace {

// Every fifth row of a mixed history is a picture, kept in the account's picture folder under its
// message id, as a photo of 800 × 600 or 600 × 800 would be.
constexpr int kPictureEvery = 5;
// A long chat held in memory: 1,500 rows, their share under the sanitizers.
constexpr int kCached = testsupport::kBenchShare.of(1500, 150);

QString pictureId(const QString &conversation, int index)
{
    return QStringLiteral("pic_%1_%2").arg(conversation).arg(index);
}

bool writePictures(const QString &folder, const QString &conversation, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; i += kPictureEvery) {
        const QString path = folder + QLatin1Char('/') + pictureId(conversation, i) + ".jpg";
        if (QFileInfo::exists(path))
            continue;
        QImage photo(i % 2 ? QSize(800, 600) : QSize(600, 800), QImage::Format_RGB32);
        QPainter painter(&photo);
        painter.fillRect(photo.rect(), QColor::fromHsv(i % 360, 120, 200));
        painter.setPen(Qt::white);
        painter.drawEllipse(photo.rect().adjusted(50, 50, -50, -50));
        painter.end();
        if (!photo.save(path, "JPG", 80))
            return false;
    }
    return true;
}

QList<MessageInfo> history(const QString &conversation, int count, bool pictures = false)
{
    QList<MessageInfo> page;
    const QDateTime start(QDate(2026, 11, 1), QTime(8, 0));
    static const MessageKind kinds[] = {MessageKind::Text,     MessageKind::Text,
                                        MessageKind::Text,     MessageKind::File,
                                        MessageKind::Location, MessageKind::Audio};
    for (int i = 0; i < count; ++i) {
        MessageInfo m;
        m.msgId = QStringLiteral("bench%1").arg(i);
        m.sessionId = conversation;
        m.kind = kinds[i % 6];
        m.content = QStringLiteral("第%1条消息 [微笑] 今天天气不错").arg(i);
        m.isSelf = i % 3 == 0;
        m.senderId = m.isSelf ? QStringLiteral("accid_601") : conversation;
        m.time = start.addSecs(i * 90);
        if (pictures && i % kPictureEvery == 0) {
            m.msgId = pictureId(conversation, i);
            m.kind = MessageKind::Image;
            m.content = QStringLiteral("{\"name\":\"photo.jpg\"}");
        }
        page.append(m);
    }
    return page;
}

} // namespace

// Time to open a chat: one whose cache holds a long history (of texts and other rows, or with
// pictures among them), and one showing a first page.
class BenchOpenChat : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;

    void openRepeatedly(int cached, bool pictures = false)
    {
        NimService *service = NimService::instance();
        const QString peer = fx->friends.at(0).accid;
        const QString other = fx->friends.at(1).accid;
        if (pictures)
            QVERIFY(writePictures(paths::accountImageDir(fx->account.accid), peer, cached));
        service->messageCache[peer] = history(peer, cached, pictures);
        service->messageCache[other] = history(other, 1);
        MainWindow *w = fx->createWindow();
        QVERIFY(w);
        QBENCHMARK
        {
            w->openConversation(peer);
            QVERIFY(firstPageShown(peer));
            // The IM layer's first page, as the service hands it to the open log.
            if (ChatLog *log = service->messages()->logOf(peer))
                log->firstPageLoaded();
            w->openConversation(other);
        }
        if (pictures) {
            // What was measured drew the pictures' rows as pictures.
            w->openConversation(peer);
            QVERIFY(firstPageShown(peer));
            const auto *view = fx->find<MessageDisplayWidget>("messageView");
            QVERIFY(showsPicture(transcriptRow(view, pictureId(peer, 0))));
        }
        fx->window.reset();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        nim::testing::neverAnswer(QStringLiteral("nim_msglog_query_msg_async"));
    }
    void cleanupTestCase() { fx.reset(); }

    void openWithCacheOf1500() { openRepeatedly(kCached); }
    // The same history with every fifth row a picture.
    void openMixedWithPicturesOf1500() { openRepeatedly(kCached, true); }
    void openWithFirstPageOf50() { openRepeatedly(50); }
};

NUVARIN_TEST_MAIN(BenchOpenChat)
#include "tst_openchatbench.moc"
