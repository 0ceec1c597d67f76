/*
 * Appends hand-built message rows to a MessageDisplayWidget and checks the 16 by 16 status mark
 * beside their bubbles. rowFor builds an own row of a chosen kind, a test appends it and may
 * change its state through setMessageFailed, and markOf then shows the view and reads the mark's
 * rectangle from messageGeometry. Further evidence comes from the model's roles, from a tool tip
 * requested by a synthetic event, and from screenshots. The view is rebuilt around each test row,
 * while the loopback server and the temporary picture are set up once for the whole run.
 */
#include "support/Looks.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/Palette.h"
#include "devserver/FakeBackend.h"

#include <QApplication>
#include <QBuffer>
#include <QHelpEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolTip>

using Kind = BubbleSpec::Kind;

// Test data columns keep their values through the meta-type system, so the enum is declared to it
// for addColumn and QFETCH.
Q_DECLARE_METATYPE(BubbleSpec::Kind)

// An own message whose send failed carries a red mark beside its bubble, whatever its kind, from
// its description or from a later status change; a sent one and a peer's never do.
class TestFailedSend : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, but init and cleanup around each test function and each data
    // row, so rows can reuse an id such as "own".
    void initTestCase();
    void init();
    void cleanup();
    void markFollowsTheFailedFlag_data();
    void markFollowsTheFailedFlag();
    void statusChangeSetsAndClearsTheMark();
    void peersRowsNeverCarryIt();
    void aPeersRowUnderTheSameIdLeavesTheMarkToTheOwn();
    void markOutlivesThePictureDownload();
    void markIsRedBesideTheBubble();
    void pendingMarkUntilTheAnswer();
    void markTipLooksLikeTheProgramsTips();

private:
    BubbleSpec rowFor(Kind kind, const QString &msgId, bool failed) const;
    // The failure mark in the viewport; empty for none. The view is shown first.
    QRect markOf(const QString &msgId) const;
    // Empty when no tip came up.
    QString markToolTip(const QString &msgId) const;
    QString pictureUrl(const QString &name) const;

    // Must be listening before pictureUrl is called, because the URL contains its port.
    FakeBackend server;
    QTemporaryDir dir;
    // Points into dir, so the file lasts as long as the test object.
    QString picturePath;
    MessageDisplayWidget *view = nullptr;
};

namespace {

// Encodes in memory, so the same helper feeds both the picture file on disk and a server reply.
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
    // The QFile destructor flushes and closes the file when this function ends, before a test
    // reads it.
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

BubbleSpec TestFailedSend::rowFor(Kind kind, const QString &msgId, bool failed) const
{
    BubbleSpec s;
    s.kind = kind;
    s.msgId = msgId;
    // Own rows are the default because they are the ones that can carry a mark; the peer tests
    // turn this off on the returned copy.
    s.isSelf = true;
    s.time = QDateTime::currentDateTime();
    s.failed = failed;
    switch (kind) {
    case Kind::LocalImage:
        s.imagePath = picturePath;
        break;
    case Kind::RemoteImage:
        // No test registers a route under this name, which suits the "picture on its way" rows;
        // the download test puts its own URL in place of this one.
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
        // The card kinds take their content from JSON rather than from text.
        s.cardJson = QStringLiteral("{\"title\":\"午饭\",\"items\":[\"我\"]}");
        break;
    case Kind::Checkin:
        s.cardJson = QStringLiteral("{\"date\":\"2024-05-01\"}");
        break;
    case Kind::Emoji:
        // The bracketed code is the whole text, which makes this the lone emoji case instead of an
        // emoji inside a sentence.
        s.text = QStringLiteral("[棒]");
        break;
    default:
        s.text = QStringLiteral("明天见");
        break;
    }
    return s;
}

QRect TestFailedSend::markOf(const QString &msgId) const
{
    // The geometry is read from a laid-out, exposed window. If exposure times out, the caller gets
    // an empty rectangle.
    if (!view->isVisible()) {
        view->show();
        if (!QTest::qWaitForWindowExposed(view))
            return {};
    }
    return view->messageGeometry(msgId).mark;
}

// The tool tip the view shows over the failure mark of that message.
QString TestFailedSend::markToolTip(const QString &msgId) const
{
    QToolTip::hideText();
    const QPoint point = markOf(msgId).center();
    // The event needs the point twice: in viewport coordinates to find the mark, and in global
    // ones for the screen. sendEvent delivers it synchronously, so the tip can be queried on the
    // next line without a hover delay.
    QHelpEvent help(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

void TestFailedSend::markFollowsTheFailedFlag_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("failed");
    // Eight kinds, each once failed and once sent, give sixteen rows.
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

void TestFailedSend::markFollowsTheFailedFlag()
{
    QFETCH(Kind, kind);
    QFETCH(bool, failed);
    view->append(rowFor(kind, QStringLiteral("own"), failed));
    QVERIFY(testsupport::transcriptRow(view, QStringLiteral("own")));
    const QRect mark = markOf(QStringLiteral("own"));
    // Comparing emptiness with the flag covers both directions: a failed row must have a mark and
    // a sent row must not.
    QCOMPARE(!mark.isEmpty(), failed);
    // The model has to agree with the geometry, so a mark drawn without the role, or a role
    // without the mark, fails here.
    QCOMPARE(view->model()->data(view->model()->index(view->rowOfMessage("own")),
                                 TranscriptModel::FailedRole).toBool(), failed);
    // Sent rows end here; size and tip apply only to a mark that exists.
    if (mark.isEmpty())
        return;
    QCOMPARE(mark.size(), QSize(16, 16));
    QCOMPARE(markToolTip(QStringLiteral("own")), QStringLiteral("发送失败"));
}

void TestFailedSend::statusChangeSetsAndClearsTheMark()
{
    // The second row is a bystander: it shows that a status change reaches only the message it
    // names.
    view->append(rowFor(Kind::Text, QStringLiteral("a"), false));
    view->append(rowFor(Kind::Voice, QStringLiteral("b"), false));
    QVERIFY(markOf("a").isEmpty());

    view->setMessageFailed(QStringLiteral("a"), true);
    view->setMessageFailed(QStringLiteral("a"), true); // told twice, marked once
    QCOMPARE(markOf("a").size(), QSize(16, 16));
    QCOMPARE(markToolTip("a"), QStringLiteral("发送失败"));
    QVERIFY(markOf("b").isEmpty());

    // Clearing goes through the same call as setting, with the flag turned round.
    view->setMessageFailed(QStringLiteral("a"), false);
    QVERIFY(markOf("a").isEmpty());
    // An id the transcript does not show changes nothing.
    view->setMessageFailed(QStringLiteral("unknown"), true);
    QCOMPARE(view->shownItemCount(), 3); // a separator and two rows
}

void TestFailedSend::peersRowsNeverCarryIt()
{
    // The failed flag is offered both ways, in the description here and by a status change below,
    // and neither may produce a mark.
    BubbleSpec peer = rowFor(Kind::Text, QStringLiteral("p"), true);
    peer.isSelf = false;
    peer.senderName = QStringLiteral("小王");
    view->append(peer);
    view->setMessageFailed(QStringLiteral("p"), true);
    // Proves the row is there, so that the empty rectangle below means "no mark" and not "no such
    // message".
    QVERIFY(testsupport::transcriptRow(view, "p"));
    QVERIFY(markOf("p").isEmpty());
}

// A peer's message may carry the id of the user's own; the send's answer marks the own row,
// wherever the peer's row stands.
void TestFailedSend::aPeersRowUnderTheSameIdLeavesTheMarkToTheOwn()
{
    BubbleSpec peer = rowFor(Kind::Text, QStringLiteral("s"), false);
    peer.isSelf = false;
    peer.senderName = QStringLiteral("小王");
    // The peer's row goes in first, so a lookup that took the first row with this id would mark
    // the wrong one.
    view->append(peer);
    view->append(rowFor(Kind::Text, QStringLiteral("s"), false));
    view->setMessageFailed(QStringLiteral("s"), true);
    QStringList marks;
    const QAbstractItemModel *model = view->model();
    // Walks the rows directly because a lookup by id could return only one of the two.
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex at = model->index(row, 0);
        if (at.data(TranscriptModel::MsgIdRole).toString() != QLatin1String("s"))
            continue;
        marks.append(QStringLiteral("%1:%2").arg(
            at.data(TranscriptModel::IsSelfRole).toBool() ? "own" : "peer",
            at.data(TranscriptModel::FailedRole).toBool() ? "failed" : "clear"));
    }
    // The list fixes the order as well as the flags: the peer's row stays above and clear, the own
    // row below it is failed.
    QCOMPARE(marks, (QStringList{"peer:clear", "own:failed"}));
}

void TestFailedSend::markOutlivesThePictureDownload()
{
    // The route is in place before the row is appended, since appending can start the request. The
    // 200 ms delay keeps the placeholder up long enough to change its status.
    server.route("GET", "/pictures/late.png", [](const RecordedRequest &) {
        FakeReply reply;
        reply.body = pngOf(Qt::blue);
        return reply.delayed(200);
    });
    BubbleSpec picture = rowFor(Kind::RemoteImage, QStringLiteral("pic"), false);
    picture.imageUrl = pictureUrl(QStringLiteral("late.png"));
    view->append(picture);
    // Makes sure the status change below hits the placeholder and not a finished picture.
    QVERIFY(!testsupport::showsPicture(testsupport::transcriptRow(view, "pic")));
    view->setMessageFailed(QStringLiteral("pic"), true);
    // The bubble replaces the placeholder and keeps the mark the placeholder had.
    TRY_VERIFY(testsupport::showsPicture(testsupport::transcriptRow(view, "pic")));
    QCOMPARE(markOf("pic").size(), QSize(16, 16));
    QCOMPARE(markToolTip("pic"), QStringLiteral("发送失败"));
}

void TestFailedSend::markIsRedBesideTheBubble()
{
    startup::mapWindowsFonts();
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->append(rowFor(Kind::Text, QStringLiteral("sent"), false));
    view->append(rowFor(Kind::Text, QStringLiteral("failed"), true));
    view->append(rowFor(Kind::LocalImage, QStringLiteral("picture"), true));
    QScrollBar *bar = view->verticalScrollBar();
    // Mark positions are viewport coordinates, so scrolling must be over before the screenshot;
    // otherwise the picture and the geometry would describe different positions.
    QVERIFY(testsupport::scrollSettled(view));
    TRY_COMPARE(bar->value(), bar->maximum());

    const QImage shot = testsupport::saveScreenshot(view, "chatview_failedsend");
    QVERIFY(!shot.isNull());
    for (const char *id : {"failed", "picture"}) {
        const QRect mark = markOf(id);
        // Samples the middle column of the 16 px mark, three pixels below its top edge.
        QCOMPARE(testsupport::colorAt(shot, view, view->viewport(), mark.x() + 8, mark.y() + 3),
                 QColor("#F53F3F"));
        // Left of the bubble, 8 px from it; the bubble keeps its place beside the avatar.
        const TranscriptDelegate::Geometry g = view->messageGeometry(id);
        // QRect::right() is the last pixel inside, so 1 is added before the gap. A mark at x = 100
        // ends at 115, and the bubble must start at 115 + 1 + 8 = 124.
        QCOMPARE(mark.right() + 1 + 8, g.bubble.left());
        QCOMPARE(g.bubble.right() + 1 + 8, g.avatar.left());
        // The mark sits lower than the top of its row instead of being aligned with it.
        QVERIFY(mark.top() > view->messageRect(id).top());
    }
    QVERIFY(markOf("sent").isEmpty());
}

// An own message the IM layer has not acknowledged carries the grey clock, "发送中", in the
// failure mark's place; the answer takes it away, or puts the failure mark there instead.
void TestFailedSend::pendingMarkUntilTheAnswer()
{
    // Two pending rows of different kinds, one for each possible answer.
    BubbleSpec sending = rowFor(Kind::Text, QStringLiteral("acked"), false);
    sending.pending = true;
    BubbleSpec refused = rowFor(Kind::Voice, QStringLiteral("refused"), false);
    refused.pending = true;
    view->append(sending);
    view->append(refused);
    // Finds the row by id on each call, so it reads the state after the latest change.
    const auto role = [this](const char *id, int role) {
        return view->model()->data(view->model()->index(view->rowOfMessage(id)), role).toBool();
    };
    // While pending, the tip and the roles tell the clock from the failure mark; the size is the
    // same for both.
    for (const char *id : {"acked", "refused"}) {
        QCOMPARE(markOf(id).size(), QSize(16, 16));
        QCOMPARE(markToolTip(id), QStringLiteral("发送中"));
        QVERIFY(role(id, TranscriptModel::PendingRole));
        QVERIFY(!role(id, TranscriptModel::FailedRole));
    }

    // A "not failed" answer still changes something here: failed was false already, but pending
    // has to end.
    view->setMessageFailed(QStringLiteral("acked"), false);
    QVERIFY(markOf("acked").isEmpty());
    QVERIFY(!role("acked", TranscriptModel::PendingRole));
    // Failure ends pending too, so the two roles are not both set afterwards.
    view->setMessageFailed(QStringLiteral("refused"), true);
    QCOMPARE(markOf("refused").size(), QSize(16, 16));
    QCOMPARE(markToolTip("refused"), QStringLiteral("发送失败"));
    QVERIFY(!role("refused", TranscriptModel::PendingRole));
    QVERIFY(role("refused", TranscriptModel::FailedRole));
}

// The marks' tips wear the program's tip look: light text on the dark field colour.
void TestFailedSend::markTipLooksLikeTheProgramsTips()
{
    BubbleSpec sending = rowFor(Kind::Text, QStringLiteral("tip"), false);
    sending.pending = true;
    view->append(sending);
    // Besides checking the text, this leaves the tip on screen for the search below.
    QCOMPARE(markToolTip("tip"), QStringLiteral("发送中"));
    QImage tip;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Qt's tip label is a private top-level widget, so it is recognised by its object name.
        if (top->objectName() == QLatin1String("qtooltip_label") && top->isVisible())
            tip = testsupport::saveScreenshot(top, QStringLiteral("transcript_mark_tip"));
    }
    // Hidden before the checks, because a failing QVERIFY returns at once and would leave the tip
    // up.
    QToolTip::hideText();
    QVERIFY(!tip.isNull());
    // Four pixels from the left edge at mid-height, where the background is expected rather than
    // the text.
    QCOMPARE(tip.pixelColor(4, tip.height() / 2), QColor(palette::kField));
    QVERIFY(testsupport::hasLightPixel(tip));
}

NUVARIN_TEST_MAIN(TestFailedSend)
#include "tst_failedsend.moc"
