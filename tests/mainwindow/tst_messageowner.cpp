#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/MessageKind.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

using namespace testsupport;

namespace {

const QString kTeam = QStringLiteral("tm_owner");
const QString kCarol = QStringLiteral("carol_tm");

} // namespace

// A message belongs to its sender. A recall notice from anyone else, or a message under an id
// already held for another sender or conversation, leaves it as it was: in the open chat, among
// the held records and in the store. Only its sender, or a team's owner or manager, recalls it.
class TestMessageOwner : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    NimService *service = nullptr;

    // The table names people and chats by role; the fixture gives their accounts.
    QString who(const QString &name) const
    {
        if (name == QLatin1String("me"))
            return fx->account.accid;
        if (name == QLatin1String("amy"))
            return fx->friends.at(0).accid;
        if (name == QLatin1String("bo"))
            return fx->friends.at(1).accid;
        if (name == QLatin1String("carol"))
            return kCarol;
        return kTeam;
    }
    MessageDisplayWidget *view() const { return fx->find<MessageDisplayWidget>("messageView"); }
    void open(const QString &id)
    {
        w->openConversation(id);
        QVERIFY(testsupport::firstPageShown(id));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
    }
    // A message through the IM layer; `settle` waits until every callback of it has run.
    void inject(const QString &from, const QString &to, bool team, const QString &msgId,
                const QString &text, bool settle = true)
    {
        nim::IMMessage m;
        m.from_id = from.toStdString();
        m.to_accid = to.toStdString();
        m.to_type = team ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
        m.client_msg_id = msgId.toStdString();
        m.msg_body = text.toStdString();
        m.time = QDateTime::currentMSecsSinceEpoch();
        nim::testing::injectReceivedMessage(m);
        if (settle)
            QVERIFY(nim::testing::waitForIdle());
    }
    // The victim's message: the user's own goes out through the message service and the chat is
    // read again to show it; a peer's or a team member's comes in through the IM layer, and is
    // left to settle with what follows when it is to stay in the store's batch. Its id.
    QString placeVictim(const QString &conversation, const QString &sender, const QString &id,
                        const QString &text, bool settle)
    {
        if (sender == fx->account.accid) {
            const QString sent = service->messages()->send(conversation, text, MsgType::Text).msgId;
            open(conversation == who("bo") ? who("amy") : who("bo"));
            open(conversation);
            return sent;
        }
        inject(sender, conversation == kTeam ? kTeam : fx->account.accid, conversation == kTeam,
               id, text, settle);
        return id;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
        service = NimService::instance();
        QVERIFY(fx->addTeamSession(kTeam));
    }
    void init()
    {
        w = fx->freshWindow();
        QVERIFY(w);
    }
    void cleanup()
    {
        service->teamMembers.remove(kTeam);
        fx->window.reset();
    }
    void cleanupTestCase() { fx.reset(); }

    void onlyTheSenderTouchesItsMessage_data()
    {
        QTest::addColumn<QString>("victimChat");
        QTest::addColumn<QString>("victimSender");
        // "recall": a notice by `actor` naming `named` as the sender, toward `toward`;
        // "text": a message from `actor` toward `toward` under the victim's id.
        QTest::addColumn<QString>("act");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("toward");
        QTest::addColumn<int>("actorRole"); // in the team, as the IM layer reports it
        QTest::addColumn<bool>("storedBefore");
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("honoured");
        QTest::addColumn<bool>("keptApart");

        QTest::newRow("team member recalls another's message")
            << "team" << "carol" << "recall" << "bo" << "bo" << "team" << 0 << true << false
            << false << false;
        QTest::newRow("team member recalls naming its sender")
            << "team" << "carol" << "recall" << "bo" << "carol" << "team" << 0 << true << false
            << false << false;
        QTest::newRow("friend recalls the user's own message")
            << "amy" << "me" << "recall" << "amy" << "amy" << "me" << 0 << true << false << false
            << false;
        QTest::newRow("friend recalls naming the user as sender")
            << "amy" << "me" << "recall" << "amy" << "me" << "amy" << 0 << true << false << false
            << false;
        QTest::newRow("recall of another chat's message inside the store batch")
            << "bo" << "bo" << "recall" << "amy" << "amy" << "me" << 0 << false << false << false
            << false;
        QTest::newRow("recall of another chat's message after the store batch")
            << "bo" << "bo" << "recall" << "amy" << "amy" << "me" << 0 << true << false << false
            << false;
        QTest::newRow("reused id after a restart: the user's own message")
            << "bo" << "me" << "text" << "amy" << "amy" << "me" << 0 << true << true << false
            << true;
        QTest::newRow("reused id after a restart: a third person's message")
            << "bo" << "bo" << "text" << "amy" << "amy" << "me" << 0 << true << true << false
            << true;
        QTest::newRow("reused id after a restart: a team message")
            << "team" << "carol" << "text" << "amy" << "amy" << "me" << 0 << true << true << false
            << true;
        QTest::newRow("reused id while held: a team message")
            << "team" << "carol" << "text" << "amy" << "amy" << "me" << 0 << false << false
            << false << true;
        QTest::newRow("the sender recalls its own message")
            << "amy" << "amy" << "recall" << "amy" << "amy" << "me" << 0 << true << false << true
            << false;
        QTest::newRow("the team's owner recalls a member's message")
            << "team" << "carol" << "recall" << "bo" << "carol" << "team" << 2 << true << false
            << true << false;
    }

    void onlyTheSenderTouchesItsMessage()
    {
        QFETCH(QString, victimChat);
        QFETCH(QString, victimSender);
        QFETCH(QString, act);
        QFETCH(QString, actor);
        QFETCH(QString, named);
        QFETCH(QString, toward);
        QFETCH(int, actorRole);
        QFETCH(bool, storedBefore);
        QFETCH(bool, restart);
        QFETCH(bool, honoured);
        QFETCH(bool, keptApart);
        static int serial = 0;
        ++serial;
        const QString chat = who(victimChat);
        const QString sender = who(victimSender);
        const QString actorId = who(actor);
        const QString nick = QStringLiteral("N%1").arg(serial);
        // Texts of their own: the chats keep what earlier rows left in them.
        const QString victimText = QStringLiteral("原本的话%1").arg(serial);
        const QString forgedText = QStringLiteral("冒名的话%1").arg(serial);
        const QString account = MessageStore::instance().account();

        open(chat);
        const QString id = placeVictim(chat, sender, QStringLiteral("victim-%1").arg(serial),
                                       victimText, storedBefore);
        QVERIFY(!id.isEmpty());
        if (storedBefore) {
            TRY_VERIFY(transcriptRow(view(), id));
            MessageStore::instance().flush();
        }
        if (restart) {
            // Nothing but the store and the IM layer's log remembers the message.
            w = fx->freshWindow();
            QVERIFY(w);
            open(chat);
            TRY_VERIFY(transcriptRow(view(), id));
        }
        if (actorRole != 0) {
            TeamMemberData member;
            member.accid = actorId;
            member.type = actorRole;
            service->teamMembers[kTeam] = {member};
        }

        if (act == QLatin1String("recall")) {
            nim::RecallMsgNotify notice;
            notice.operator_id = actorId.toStdString();
            notice.from_id = who(named).toStdString();
            notice.to_id = who(toward).toStdString();
            notice.msg_id = id.toStdString();
            notice.from_nick = nick.toStdString();
            notice.session_type =
                toward == QLatin1String("team") ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
            nim::testing::injectRecallNotices({notice});
            QVERIFY(nim::testing::waitForIdle());
        } else {
            inject(actorId, who(toward), toward == QLatin1String("team"), id, forgedText);
        }
        QCoreApplication::processEvents();
        const QString recallText = nick + QStringLiteral("撤回了一条消息");

        // The open chat.
        if (honoured) {
            TRY_VERIFY(!transcriptRow(view(), id));
            QVERIFY(shownText(view()).contains(recallText));
        } else {
            TRY_VERIFY(transcriptRow(view(), id));
            QVERIFY(shownText(transcriptRow(view(), id)).contains(victimText));
            QVERIFY(!shownText(view()).contains(recallText));
            QVERIFY(!shownText(view()).contains(forgedText));
        }

        // The held record: after a restart the chat's page may come from the store alone, so
        // the service's own read of the chat stands for it.
        const MessageInfo held = service->messageRepository()->find(chat, sender, id);
        if (!restart || !held.msgId.isEmpty()) {
            QCOMPARE(held.content, honoured ? recallText : victimText);
            QCOMPARE(held.kind, honoured ? MessageKind::Recall : MessageKind::Text);
        }
        QStringList read;
        for (const MessageInfo &m : service->messages()->getLocalMessages(chat, 500)) {
            if (m.msgId == id)
                read.append(m.senderId + '|' + m.content);
        }
        QCOMPARE(read, QStringList{sender + '|' + (honoured ? recallText : victimText)});
        if (act == QLatin1String("text")) {
            const MessageInfo forged = service->messageRepository()->find(actorId, actorId, id);
            QCOMPARE(forged.content, keptApart ? forgedText : QString());
        }

        // The store's rows under the id.
        MessageStore::instance().flush();
        QStringList rows{chat + '|' + sender + '|' + (honoured ? recallText : victimText)};
        if (keptApart)
            rows.append(actorId + '|' + actorId + '|' + forgedText);
        rows.sort();
        QCOMPARE(rowsWithId(account, id), rows);

        // Read back, the chats show the same.
        open(actorId == chat ? who("bo") : actorId);
        QCOMPARE(shownText(view()).contains(forgedText), keptApart);
        open(chat);
        if (honoured)
            QVERIFY(shownText(view()).contains(recallText));
        else
            QVERIFY(shownText(transcriptRow(view(), id)).contains(victimText));
    }

    // Two members' messages under one id in the open chat: the recall takes its sender's row only.
    void aRecallTakesItsSendersRowWhenTwoShareAnId()
    {
        const QString id = QStringLiteral("shared-id");
        open(kTeam);
        placeVictim(kTeam, kCarol, id, QStringLiteral("卡罗的话"), true);
        placeVictim(kTeam, who("bo"), id, QStringLiteral("波的话"), true);
        TRY_COMPARE(transcriptRowIds(view()).count(id), 2);

        nim::RecallMsgNotify notice;
        notice.operator_id = who("bo").toStdString();
        notice.from_id = who("bo").toStdString();
        notice.to_id = kTeam.toStdString();
        notice.msg_id = id.toStdString();
        notice.from_nick = "小波";
        notice.session_type = nim::kSessionTypeTeam;
        nim::testing::injectRecallNotices({notice});
        QVERIFY(nim::testing::waitForIdle());

        TRY_COMPARE(transcriptRowIds(view()).count(id), 1);
        QVERIFY(shownText(transcriptRow(view(), id)).contains(QStringLiteral("卡罗的话")));
        QVERIFY(shownText(view()).contains(QStringLiteral("小波撤回了一条消息")));
        QVERIFY(!shownText(view()).contains(QStringLiteral("波的话")));
    }
};

NUVARIN_TEST_MAIN(TestMessageOwner)
#include "tst_messageowner.moc"
