#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "chatview/BubbleRow.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Startup.h"
#include "devserver/FakeBackend.h"

#include <QBuffer>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

using Kind = BubbleSpec::Kind;

Q_DECLARE_METATYPE(BubbleSpec::Kind)

// An own message whose send failed carries a red mark beside its bubble, whatever its kind, from
// its spec or from a later status change; a sent one and a peer's never do.
class TestFailedSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void markFollowsTheSpec_data();
    void markFollowsTheSpec();
    void statusChangeSetsAndClearsTheMark();
    void peersRowsNeverCarryIt();
    void markOutlivesThePictureDownload();
    void markIsRedBesideTheBubble();

private:
    BubbleSpec spec(Kind kind, const QString &msgId, bool failed) const;
    QLabel *markOf(const QString &msgId) const;
    QString pictureUrl(const QString &name) const;

    FakeBackend server;
    QTemporaryDir dir;
    QString picturePath;
    MessageDisplayWidget *view = nullptr;
};

namespace {

QByteArray pngOf(QColor colour)
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace

void TestFailedSend::initTestCase()
{
    QVERIFY(server.listenLocal());
    picturePath = dir.filePath(QStringLiteral("sent.png"));
    QFile file(picturePath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(pngOf(Qt::green));
}

void TestFailedSend::init()
{
    view = new MessageDisplayWidget;
    view->resize(640, 600);
}

void TestFailedSend::cleanup()
{
    delete view;
}

QString TestFailedSend::pictureUrl(const QString &name) const
{
    return QStringLiteral("http://127.0.0.1:%1/pictures/%2").arg(server.port()).arg(name);
}

BubbleSpec TestFailedSend::spec(Kind kind, const QString &msgId, bool failed) const
{
    BubbleSpec s;
    s.kind = kind;
    s.msgId = msgId;
    s.isSelf = true;
    s.time = QDateTime::currentDateTime();
    s.failed = failed;
    switch (kind) {
    case Kind::LocalImage:
        s.imagePath = picturePath;
        break;
    case Kind::RemoteImage:
        s.imageUrl = pictureUrl(QStringLiteral("never.png"));
        break;
    case Kind::Voice:
        s.voiceSource = QStringLiteral("/tmp/clip.aac");
        s.voiceSeconds = 3;
        break;
    case Kind::CallRecord:
        s.callStatus = 1;
        s.callSeconds = 65;
        break;
    case Kind::Chain:
        s.cardJson = QStringLiteral("{\"title\":\"午饭\",\"items\":[\"我\"]}");
        break;
    case Kind::Checkin:
        s.cardJson = QStringLiteral("{\"date\":\"2024-05-01\"}");
        break;
    case Kind::Emoji:
        s.text = QStringLiteral("[棒]");
        break;
    default:
        s.text = QStringLiteral("明天见");
        break;
    }
    return s;
}

QLabel *TestFailedSend::markOf(const QString &msgId) const
{
    QWidget *row = testsupport::transcriptRow(view, msgId);
    return row ? row->findChild<QLabel *>(QLatin1String(bubblerow::kFailureMarkName)) : nullptr;
}

void TestFailedSend::markFollowsTheSpec_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("failed");
    const QList<QPair<const char *, Kind>> kinds = {
        {"text", Kind::Text},          {"lone emoji", Kind::Emoji},
        {"picture", Kind::LocalImage}, {"picture on its way", Kind::RemoteImage},
        {"voice", Kind::Voice},        {"call record", Kind::CallRecord},
        {"chain card", Kind::Chain},   {"check-in card", Kind::Checkin},
    };
    for (const auto &kind : kinds) {
        QTest::addRow("%s failed", kind.first) << kind.second << true;
        QTest::addRow("%s sent", kind.first) << kind.second << false;
    }
}

void TestFailedSend::markFollowsTheSpec()
{
    QFETCH(Kind, kind);
    QFETCH(bool, failed);
    view->append(spec(kind, QStringLiteral("own"), failed));
    QWidget *row = testsupport::transcriptRow(view, QStringLiteral("own"));
    QVERIFY(row);
    QLabel *mark = markOf(QStringLiteral("own"));
    QCOMPARE(mark != nullptr, failed);
    if (!mark)
        return;
    QCOMPARE(mark->toolTip(), QStringLiteral("发送失败"));
    QCOMPARE(row->findChildren<QLabel *>(QLatin1String(bubblerow::kFailureMarkName)).size(), 1);
}

void TestFailedSend::statusChangeSetsAndClearsTheMark()
{
    view->append(spec(Kind::Text, QStringLiteral("a"), false));
    view->append(spec(Kind::Voice, QStringLiteral("b"), false));
    QVERIFY(!markOf("a"));

    view->setMessageFailed(QStringLiteral("a"), true);
    view->setMessageFailed(QStringLiteral("a"), true); // told twice, marked once
    QCOMPARE(testsupport::transcriptRow(view, "a")
                 ->findChildren<QLabel *>(QLatin1String(bubblerow::kFailureMarkName))
                 .size(),
             1);
    QCOMPARE(markOf("a")->toolTip(), QStringLiteral("发送失败"));
    QVERIFY(!markOf("b"));

    view->setMessageFailed(QStringLiteral("a"), false);
    QVERIFY(!markOf("a"));
    // An id the transcript does not show changes nothing.
    view->setMessageFailed(QStringLiteral("unknown"), true);
    QCOMPARE(view->shownItemCount(), 3); // a separator and two rows
}

void TestFailedSend::peersRowsNeverCarryIt()
{
    BubbleSpec peer = spec(Kind::Text, QStringLiteral("p"), true);
    peer.isSelf = false;
    peer.senderName = QStringLiteral("小王");
    view->append(peer);
    view->setMessageFailed(QStringLiteral("p"), true);
    QVERIFY(testsupport::transcriptRow(view, "p"));
    QVERIFY(!markOf("p"));
}

void TestFailedSend::markOutlivesThePictureDownload()
{
    server.route("GET", "/pictures/late.png", [](const RecordedRequest &) {
        FakeReply reply;
        reply.body = pngOf(Qt::blue);
        return reply.delayed(200);
    });
    BubbleSpec picture = spec(Kind::RemoteImage, QStringLiteral("pic"), false);
    picture.imageUrl = pictureUrl(QStringLiteral("late.png"));
    view->append(picture);
    QWidget *placeholder = testsupport::transcriptRow(view, "pic");
    view->setMessageFailed(QStringLiteral("pic"), true);
    // The bubble replaces the placeholder row and keeps the mark the placeholder had.
    QTRY_VERIFY(testsupport::transcriptRow(view, "pic") != placeholder);
    QVERIFY(markOf("pic"));
    QCOMPARE(markOf("pic")->toolTip(), QStringLiteral("发送失败"));
}

void TestFailedSend::markIsRedBesideTheBubble()
{
    startup::mapWindowsFonts();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->append(spec(Kind::Text, QStringLiteral("sent"), false));
    view->append(spec(Kind::Text, QStringLiteral("failed"), true));
    view->append(spec(Kind::LocalImage, QStringLiteral("picture"), true));
    QScrollBar *bar = view->findChild<QScrollArea *>()->verticalScrollBar();
    QTRY_COMPARE(bar->value(), bar->maximum());
    QTest::qWait(100);

    const QImage shot = testsupport::saveScreenshot(view, "chatview_failedsend");
    QVERIFY(!shot.isNull());
    for (const char *id : {"failed", "picture"}) {
        QLabel *mark = markOf(id);
        QVERIFY(mark->isVisible());
        QCOMPARE(testsupport::colorAt(shot, view, mark, 8, 3), QColor("#F53F3F"));
        // Between the stretch and the bubble: left of the bubble, which keeps its avatar.
        QWidget *row = testsupport::transcriptRow(view, id);
        QWidget *bubble = row->layout()->itemAt(2)->widget();
        QVERIFY(bubble && !bubble->property("avatarLabel").toBool());
        QVERIFY(mark->geometry().right() < bubble->geometry().left());
        QVERIFY(mark->geometry().top() > 0);
    }
}

NUVARIN_TEST_MAIN(TestFailedSend)
#include "tst_failedsend.moc"
