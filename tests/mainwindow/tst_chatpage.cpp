#include "app/NimService.h"
#include "app/ServicesOf.h"
#include "app/Startup.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "chatview/TranscriptRow.h"
#include "core/Clock.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "mainwindow/ChainRules.h"
#include "mainwindow/ChatPage.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/PageReads.h"
#include "support/SdkSignIn.h"
#include "support/SliceWait.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

#include <QImage>
#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>

using namespace testsupport;

Q_DECLARE_METATYPE(BubbleSpec::Kind)

namespace {

const char *const kSendOp = "nim_talk_send_msg";
const QString kBo = QStringLiteral("accid_bo");
const QString kCy = QStringLiteral("accid_cy");

MessageInfo stored(const QString &id, const QString &peer, int minute, bool self = false)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = peer;
    m.senderId = self ? QStringLiteral("me") : peer;
    m.isSelf = self;
    m.kind = MessageKind::Text;
    m.content = QStringLiteral("存着的 ") + id;
    m.time = QDateTime(QDate(2026, 5, 4), QTime(10, 0)).addSecs(60 * minute);
    return m;
}

int serial = 0;

// A text from `peer` to the signed-in account, through our IM layer; its id.
QString injectText(const QString &peer, const QString &text)
{
    nim::IMMessage m;
    m.from_id = peer.toStdString();
    m.to_accid = "me";
    m.to_type = nim::kSessionTypeP2P;
    m.msg_body = text.toStdString();
    m.client_msg_id = "live-" + std::to_string(++serial);
    m.time = QDateTime::currentMSecsSinceEpoch();
    nim::testing::injectReceivedMessage(m);
    return QString::fromStdString(m.client_msg_id);
}

} // namespace

// The chat page alone on a service signed in to our IM layer, without a main window: opening a
// conversation, sending from the keyboard, drafts and live messages.
class TestChatPage : public QObject
{
    Q_OBJECT

    NimService *service = nullptr;
    std::unique_ptr<ChatPage> page;

    QStringList rows() const { return transcriptRowIds(page->transcript()); }
    // What the transcript holds for that message.
    BubbleSpec shown(const QString &msgId) const
    {
        const ShownRow row = transcriptRow(page->transcript(), msgId);
        return row ? page->transcript()->model()->rowAt(row.row).message : BubbleSpec();
    }
    // The chat with Bo open, its first history page in.
    void openBo()
    {
        page->open(kBo);
        QVERIFY(firstPageShown(kBo));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
    }
    QTextEdit *editor() const { return page->input()->findChild<QTextEdit *>(); }
    QString title() const
    {
        return page->findChild<QLabel *>(QStringLiteral("chatTitleLabel"))->text();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        // Before the store's first connection opens.
        PageReads::watch();
        service = NimService::instance();
    }
    // A fresh IM layer signed in as "me", with Bo as the one friend and nothing stored yet.
    void init()
    {
        service->cleanup();
        nim::testing::reset();
        QVERIFY(signInToSdk(service));
        for (const QString &peer : {kBo, kCy})
            MessageStore::instance().clearSession(peer);
        FriendInfo bo;
        bo.accid = kBo;
        bo.name = QStringLiteral("小波");
        service->friendList = {bo};
        page = std::make_unique<ChatPage>(chatServicesOf(service));
        page->resize(900, 640);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    }
    void cleanup()
    {
        page.reset();
        QVERIFY(nim::testing::waitForIdle());
    }
    void cleanupTestCase() { service->cleanup(); }

    void openDrawsTheStoredMessages()
    {
        MessageStore::instance().enqueueAll(
            {stored("s2", kBo, 2, true), stored("s1", kBo, 1), stored("c1", kCy, 3)});
        page->open(kBo);
        QVERIFY(firstPageShown(kBo));
        QCOMPARE(page->conversationId(), kBo);
        QVERIFY(!page->isTeam());
        QCOMPARE(rows(), (QStringList{"s1", "s2"}));
        QVERIFY(shownText(transcriptRow(page->transcript(), "s1")).contains("存着的 s1"));
        // A one-to-one chat is named after the friend, on the page and for the window.
        QCOMPARE(title(), QStringLiteral("小波"));
        QCOMPARE(page->conversationName(), QStringLiteral("小波"));
        QCOMPARE(senderOf(transcriptRow(page->transcript(), "s1")), QStringLiteral("小波"));
        // Stored messages were enough: the IM layer's history was not asked for.
        QVERIFY(nim::testing::calls("nim_msglog_query_msg_async").isEmpty());
    }

    // Opening the chat and every message of a peer without a picture ask for its card; the
    // account is asked at the open (the local card, the online one, and the card asked anew
    // for a one-to-one chat), and the burst asks nothing more.
    void aBurstFromAPeerWithoutPictureAsksItsCardOnce()
    {
        constexpr int kBurst = 200;
        const auto asks = [] {
            int asked = 0;
            for (const char *op :
                 {"nim_user_get_user_name_card", "nim_user_get_user_name_card_online"}) {
                for (const nim::CallRecord &call : nim::testing::calls(QLatin1String(op)))
                    asked += int(call.args.value("accids").toStringList().count(kCy));
            }
            return asked;
        };
        nim::testing::clearCalls();
        page->open(kCy);
        QVERIFY(firstPageShown(kCy));
        QVERIFY(nim::testing::waitForIdle());
        const int atOpen = asks();
        QVERIFY2(atOpen >= 1 && atOpen <= 3, qPrintable(QString::number(atOpen)));
        nim::testing::clearCalls();
        for (int i = 0; i < kBurst; ++i)
            injectText(kCy, QStringLiteral("第%1条").arg(i));
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(rows().size(), kBurst);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(asks(), 0);
    }

    void enterSendsTheTextAndEchoesIt()
    {
        page->open(kBo);
        QVERIFY(firstPageShown(kBo));
        editor()->setFocus();
        editor()->setPlainText(QStringLiteral("你好"));
        QTest::keyClick(editor(), Qt::Key_Return);

        const QList<nim::CallRecord> calls = nim::testing::calls(kSendOp);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].args.value("to_accid").toString(), kBo);
        QCOMPARE(calls[0].args.value("msg_body").toString(), QStringLiteral("你好"));
        const QString id = calls[0].args.value("client_msg_id").toString();
        QCOMPARE(rows(), QStringList{id});
        QVERIFY(shownText(transcriptRow(page->transcript(), id)).contains("你好"));
        // The echo is the record the send returned: the held time, and the pending mark while
        // the IM layer has not answered.
        const MessageInfo held = service->cachedMessage(kBo, id);
        QCOMPARE(shown(id).time, held.time);
        QCOMPARE(shown(id).pending, held.status == QLatin1String(msgstatus::kSending));
        QVERIFY(nim::testing::waitForIdle());
        TRY_VERIFY(!shown(id).pending);
        QVERIFY(!shown(id).failed);
        QCOMPARE(page->input()->toPlainText(), QString());

        // Nothing to send: no call, no echo.
        QTest::keyClick(editor(), Qt::Key_Return);
        QCOMPARE(nim::testing::calls(kSendOp).size(), 1);
    }

    void openingKeepsDraftsAndDropsWhatWasComposed()
    {
        page->open(kBo);
        page->input()->setPlainText(QStringLiteral("  写了一半  "));
        page->setPendingEffect(QStringLiteral("slam"));
        page->setPendingReply(QJsonObject{{"msgId", "s1"}, {"from", "小波"}, {"content", "旧话"}});
        page->setMentionPicks({{QStringLiteral("小波"), kBo}}, true);
        page->open(kCy);
        QCOMPARE(page->input()->toPlainText(), QString());
        QVERIFY(page->pendingEffect().isEmpty());
        QVERIFY(page->pendingReply().isEmpty());
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("replyBar"))->isVisible());
        QVERIFY(page->pickedMentionAccounts().isEmpty());
        QVERIFY(!page->everyoneMentionPicked());
        page->open(kBo);
        QCOMPARE(page->input()->toPlainText(), QStringLiteral("写了一半"));
        // A draft cleared in its chat is gone for good.
        page->input()->clear();
        page->open(kCy);
        page->open(kBo);
        QCOMPARE(page->input()->toPlainText(), QString());
    }

    void liveMessages_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("drawn");
        QTest::newRow("open chat") << kBo << true;
        QTest::newRow("another chat") << kCy << false;
    }
    void liveMessages()
    {
        QFETCH(QString, from);
        QFETCH(bool, drawn);
        page->open(kBo);
        QVERIFY(firstPageShown(kBo));
        QSignalSpy arrived(service->messages(), &Messages::newMessageArrived);
        const QString id = injectText(from, QStringLiteral("刚到的"));
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(arrived.size(), 1);
        QCOMPARE(arrived[0][0].value<MessageInfo>().content, QStringLiteral("刚到的"));
        QCOMPARE(rows(), drawn ? QStringList{id} : QStringList());
        if (drawn)
            QCOMPARE(senderOf(transcriptRow(page->transcript(), id)), QStringLiteral("小波"));
    }

    // What comes in one turn of the event loop is drawn on the next as one batch: each message
    // once and in order.
    void aBurstIsOneBatch()
    {
        page->open(kBo);
        QVERIFY(firstPageShown(kBo));
        // The empty chat's first page, which would draw it afresh, is in first.
        QVERIFY(nim::testing::waitForIdle());
        QSignalSpy arrived(service->messages(), &Messages::newMessageArrived);
        const auto receive = [this](const QString &from, const QString &id, bool self = false) {
            const MessageInfo record = liveRecord(from, id, QStringLiteral("说 ") + id,
                                                  self ? QStringLiteral("me") : from, self);
            // As the service hands it to the open chat and tells: an own one at its making, a
            // received one once the store took it as new.
            page->receiveMessage(record);
            emit service->messages()->newMessageArrived(record);
        };
        receive(kBo, "b1");
        receive(kCy, "c1");
        receive(kBo, "b2");
        receive(kBo, "b3", true);
        receive(kCy, "c2");
        QCOMPARE(arrived.size(), 5);
        QCOMPARE(rows(), QStringList());
        QVERIFY(waitForSlices());
        QCOMPARE(rows(), (QStringList{"b1", "b2", "b3"}));
        QVERIFY(
            shownText(transcriptRow(page->transcript(), "b2")).contains(QStringLiteral("说 b2")));
        // The next turn's message is the next batch.
        receive(kBo, "b4");
        QVERIFY(waitForSlices());
        QCOMPARE(rows(), (QStringList{"b1", "b2", "b3", "b4"}));
    }

    // The service holds a live message before it announces it: a chat opened in the same turn
    // draws it from there, and the batch does not draw it again.
    void aChatOpenedBeforeTheBatchShowsItsMessageOnce()
    {
        page->open(kBo);
        QVERIFY(firstPageShown(kBo));
        const MessageInfo held = stored("x1", kBo, 1);
        service->messageCache[kBo] = {held};
        page->receiveMessage(held);
        page->open(kCy);
        page->open(kBo);
        QVERIFY(firstPageShown(kBo));
        QCOMPARE(rows(), QStringList{"x1"});
        QCoreApplication::processEvents();
        QCOMPARE(rows(), QStringList{"x1"});
    }

    // The page is read while the chat shows what comes: a live message and a picture applied to
    // it stay as they were given, the page goes above them, and its rows show the peer's picture
    // known when it comes, not the one known at the open.
    void whatCameWhileThePageWasReadStaysBelowIt()
    {
        MessageStore::instance().enqueueAll({stored("p1", kBo, 1), stored("p2", kBo, 2)});
        MessageStore::instance().flush();
        PageReads reads(kBo);
        reads.hold();
        page->open(kBo);
        TRY_VERIFY(reads.writerHeld());
        const QString face = QStringLiteral("https://example.invalid/bo-face.png");
        service->friendList.first().avatarUrl = face;
        page->receiveMessage(stored("x1", kBo, 3));
        TRY_COMPARE(rows(), QStringList{"x1"});
        page->transcript()->updatePeerAvatar(face);
        reads.release();
        QVERIFY(firstPageShown(kBo));
        QVERIFY(waitForSlices());
        QCOMPARE(rows(), (QStringList{"p1", "p2", "x1"}));
        for (const QString id : {"p1", "p2", "x1"})
            QCOMPARE(shown(id).avatarUrl, face);
        QVERIFY(!reads.timedOut());
    }

    // Whoever names the chat, the title shows the name as text: markup is not laid out (an
    // image naming a device would be read), and the name is one line cut like every name.
    void titleIsPlainText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        const QString markup =
            QStringLiteral("<h1 style='color:red'>红</h1><img src=file:///dev/zero>");
        QTest::newRow("markup") << markup << markup;
        QTest::newRow("controls and overrides")
            << QStringLiteral("\u202E名\n字\u0007") << QStringLiteral("名 字");
        QTest::newRow("a megabyte")
            << QString(1 << 20, QLatin1Char('<')) << QString(64, QLatin1Char('<')) + QChar(0x2026);
    }
    void titleIsPlainText()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const auto *label = page->findChild<QLabel *>(QStringLiteral("chatTitleLabel"));
        QCOMPARE(label->textFormat(), Qt::PlainText);

        service->friendList.first().name = name;
        page->open(kBo);
        QCOMPARE(title(), shown);
        QCOMPARE(page->conversationName(), shown);

        const QString team = QStringLiteral("team_title");
        TeamInfoData info;
        info.teamId = team;
        info.name = QStringLiteral("旧名");
        service->teamList = {info};
        page->open(team);
        QVERIFY(page->isTeam());
        info.name = name;
        emit service->teams()->teamInfoLoaded(team, info);
        QCOMPARE(title(), shown);
        QCOMPARE(page->conversationName(), shown);

        page->open(QStringLiteral("accid_partner"), name);
        QCOMPARE(title(), shown);
        // Laid out as text, the title costs one line whatever it holds.
        QVERIFY(label->sizeHint().height() < 40);
        service->teamList.clear();
    }

    // A record is drawn as the message service holds it: its own time (the arrival time only
    // when it has none) and its send status.
    void aRecordIsDrawnWithItsTimeAndStatus_data()
    {
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("timed");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("pending");
        QTest::newRow("peer's") << false << QString(msgstatus::kReceived) << true << false << false;
        QTest::newRow("own, sent") << true << QString(msgstatus::kSent) << true << false << false;
        QTest::newRow("own, sending")
            << true << QString(msgstatus::kSending) << true << false << true;
        QTest::newRow("own, failed")
            << true << QString(msgstatus::kFailed) << true << true << false;
        QTest::newRow("without a time")
            << false << QString(msgstatus::kReceived) << false << false << false;
    }
    void aRecordIsDrawnWithItsTimeAndStatus()
    {
        QFETCH(bool, own);
        QFETCH(QString, status);
        QFETCH(bool, timed);
        QFETCH(bool, failed);
        QFETCH(bool, pending);
        const QDateTime arrival(QDate(2026, 6, 1), QTime(9, 30));
        clock::setNow(arrival);
        const auto realTime = qScopeGuard([] { clock::reset(); });
        openBo();
        MessageInfo record = stored("r1", kBo, 7, own);
        record.status = status;
        if (!timed)
            record.time = QDateTime();
        page->receiveMessage(record);
        QVERIFY(waitForSlices());
        QCOMPARE(rows(), QStringList{"r1"});
        QCOMPARE(shown("r1").kind, BubbleSpec::Kind::Text);
        QCOMPARE(shown("r1").time, timed ? stored("r1", kBo, 7).time : arrival);
        QCOMPARE(shown("r1").failed, failed);
        QCOMPARE(shown("r1").pending, pending);
    }

    // A picture cannot go while the IM layer is signed out: the record the send returns is
    // failed, and its echo shows it at once.
    void aSendThatFailsAtOnceIsEchoedFailed()
    {
        openBo();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.png"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(path));
        service->sdkLoggedIn = false;
        const auto signedInAgain = qScopeGuard([this] { service->sdkLoggedIn = true; });
        page->sendFileByPath(path);
        QCOMPARE(rows().size(), 1);
        const QString id = rows().first();
        QVERIFY(shown(id).failed);
        QVERIFY(!shown(id).pending);
        QCOMPARE(service->cachedMessage(kBo, id).status, QString(msgstatus::kFailed));
        QVERIFY(nim::testing::calls(kSendOp).isEmpty());
    }

    // The user's own call record and custom message come to the chat on the road of received
    // records, once each.
    void ownCallRecordsAndCustomMessagesAreDrawnOnce_data()
    {
        QTest::addColumn<bool>("callRecord");
        QTest::addColumn<BubbleSpec::Kind>("kind");
        QTest::newRow("call record") << true << BubbleSpec::Kind::CallRecord;
        QTest::newRow("check-in") << false << BubbleSpec::Kind::Checkin;
    }
    void ownCallRecordsAndCustomMessagesAreDrawnOnce()
    {
        QFETCH(bool, callRecord);
        QFETCH(BubbleSpec::Kind, kind);
        openBo();
        QSignalSpy announced(service->messages(), &Messages::received);
        if (callRecord)
            service->sendCallRecord(kBo, true, 1, 42);
        else
            QVERIFY(service->sendCustomMessage(kBo, chainrules::checkinContent(QDate(2026, 6, 1)),
                                               chainrules::kCheckinPreview));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(rows().size(), 1);
        const QString id = rows().first();
        QCOMPARE(shown(id).kind, kind);
        QVERIFY(shown(id).isSelf);
        // The time the record was announced with; the IM layer's answer may move the held one.
        QCOMPARE(announced.size(), 1);
        const auto record = announced.first().first().value<MessageInfo>();
        QCOMPARE(record.msgId, id);
        QCOMPARE(shown(id).time, record.time);
    }

    // Hidden behind another page, the chat keeps the open conversation's messages and draws them
    // once it is shown again, once.
    void aMessageWhileHiddenIsDrawnWhenShown()
    {
        page->open(kBo);
        QVERIFY(firstPageShown(kBo));
        page->hide();
        const QString id = injectText(kBo, QStringLiteral("你不在时"));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
        QCOMPARE(rows(), QStringList());
        page->show();
        QCOMPARE(rows(), QStringList{id});
        page->hide();
        page->show();
        QCOMPARE(rows(), QStringList{id});
    }
};

NUVARIN_TEST_MAIN(TestChatPage)

#include "tst_chatpage.moc"
