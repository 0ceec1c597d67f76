#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/StoreProbe.h"
#include "support/TestMain.h"
#include "support/TranscriptProbe.h"

using namespace testsupport;

namespace {

const QString kTeam = QStringLiteral("tm_shared");
const QString kCarol = QStringLiteral("carol_tm");

} // namespace

// Ids are chosen by senders, so a peer may send under the id of another sender's message in the
// same chat: a team member's, or the user's own. Both messages stay in the chat: as they come,
// after a restart, and at every later open.
class TestSharedIds : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;
    NimService *service = nullptr;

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
        QVERIFY(firstPageShown(id));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
    }
    void inject(const QString &from, const QString &chat, const QString &msgId, const QString &text)
    {
        nim::IMMessage m;
        m.from_id = from.toStdString();
        const bool team = chat == kTeam;
        m.to_accid = (team ? chat : fx->account.accid).toStdString();
        m.to_type = team ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
        m.client_msg_id = msgId.toStdString();
        m.msg_body = text.toStdString();
        m.time = QDateTime::currentMSecsSinceEpoch();
        nim::testing::injectReceivedMessage(m);
        QVERIFY(nim::testing::waitForIdle());
    }
    // Both texts shown, each in a row of its own under the id.
    void showsBoth(const QString &id, const QString &first, const QString &second)
    {
        TRY_COMPARE(transcriptRowIds(view()).count(id), 2);
        const QString shown = shownText(view());
        QVERIFY2(shown.contains(first), qPrintable(shown));
        QVERIFY2(shown.contains(second), qPrintable(shown));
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
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    void bothMessagesStay_data()
    {
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("first");  // whose message had the id first
        QTest::addColumn<QString>("second"); // who sent under it next, into the same chat
        QTest::newRow("a friend under the user's own id") << "amy"
                                                          << "me"
                                                          << "amy";
        QTest::newRow("a team member under another member's id") << "team"
                                                                 << "carol"
                                                                 << "bo";
        QTest::newRow("a team member under the user's own id") << "team"
                                                               << "me"
                                                               << "bo";
    }
    void bothMessagesStay()
    {
        QFETCH(QString, chat);
        QFETCH(QString, first);
        QFETCH(QString, second);
        static int serial = 0;
        ++serial;
        const QString chatId = who(chat);
        const QString firstText = QStringLiteral("先到的话%1").arg(serial);
        const QString secondText = QStringLiteral("同号的话%1").arg(serial);

        open(chatId);
        QString id = QStringLiteral("shared-%1").arg(serial);
        if (first == QLatin1String("me"))
            id = service->messages()->send(chatId, firstText, MsgType::Text).msgId;
        else
            inject(who(first), chatId, id, firstText);
        QVERIFY(!id.isEmpty());
        inject(who(second), chatId, id, secondText);
        // The chat read again, as the service holds it.
        const QString other = chatId == who("bo") ? who("amy") : who("bo");
        open(other);
        open(chatId);
        showsBoth(id, firstText, secondText);
        MessageStore::instance().flush();
        QCOMPARE(rowsWithId(MessageStore::instance().account(), id).size(), 2);

        // A restart: nothing but the store remembers the messages.
        w = fx->freshWindow();
        QVERIFY(w);
        service->messageRepository()->clear();
        open(chatId);
        showsBoth(id, firstText, secondText);
        // And at every open after it.
        open(other);
        QCOMPARE(transcriptRowIds(view()).count(id), 0);
        open(chatId);
        showsBoth(id, firstText, secondText);
    }

    // A member's name goes on her own message: a member who sent under her id, and then
    // recalled his, never lends her row his name.
    void eachRowKeepsItsSendersName()
    {
        open(kTeam);
        const QString id = QStringLiteral("named-1");
        inject(kCarol, kTeam, id, QStringLiteral("卡罗尔先说"));
        inject(who("bo"), kTeam, id, QStringLiteral("小波同号"));
        TRY_COMPARE(transcriptRowIds(view()).count(id), 2);
        const auto senderShown = [this, &id](const QString &sender) {
            return senderOf({view(), view()->model()->rowOfId(sender, id)});
        };
        service->teamMemberNicks[kTeam] = {{kCarol, QStringLiteral("卡罗尔")},
                                           {who("bo"), QStringLiteral("波波")}};
        emit service->teams()->teamMembersLoaded(kTeam, {});
        QCOMPARE(senderShown(kCarol), QStringLiteral("卡罗尔"));
        QCOMPARE(senderShown(who("bo")), QStringLiteral("波波"));

        nim::RecallMsgNotify notice;
        notice.operator_id = who("bo").toStdString();
        notice.from_id = notice.operator_id;
        notice.to_id = kTeam.toStdString();
        notice.msg_id = id.toStdString();
        notice.session_type = nim::kSessionTypeTeam;
        nim::testing::injectRecallNotices({notice});
        QVERIFY(nim::testing::waitForIdle());
        TRY_COMPARE(transcriptRowIds(view()).count(id), 1);
        service->teamMemberNicks[kTeam] = {{kCarol, QStringLiteral("卡罗尔")},
                                           {who("bo"), QStringLiteral("波波改名")}};
        emit service->teams()->teamMembersLoaded(kTeam, {});
        QCOMPARE(senderShown(kCarol), QStringLiteral("卡罗尔"));
        QVERIFY(shownText(view()).contains(QStringLiteral("卡罗尔先说")));
        service->teamMemberNicks.remove(kTeam);
    }
};

NUVARIN_TEST_MAIN(TestSharedIds)
#include "tst_sharedids.moc"
