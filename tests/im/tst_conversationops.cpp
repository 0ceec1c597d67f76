// Operations on single conversation rows: pin, mute, read marks, delete, clear history and the
// copy of name-card names into rows.
#include "app/NimService.h"
#include "im/Contacts.h"
#include "im/MessageStore.h"
#include "im/PreviewNotice.h"
#include "platform/nim/Talk.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {

const QString kMe = QStringLiteral("me");

NimService *service()
{
    return NimService::instance();
}

// The name starts as the id, so a test can tell whether a name card replaced it. Rows made here go
// straight into conversationList without a merge.
ConversationInfo conversation(const QString &id, bool team = false, int unread = 0)
{
    ConversationInfo c;
    c.conversationId = id;
    c.name = id;
    c.isTeam = team;
    c.unreadCount = unread;
    return c;
}

// All sessions share one time and have no text. Tests that need a newer message give it a later
// time themselves.
nim::SessionData session(const std::string &id, int unread, int type = nim::kSessionTypeP2P)
{
    nim::SessionData s;
    s.id = id;
    s.type = type;
    s.unread_count = unread;
    s.msg_timetag = 1700000000000LL;
    return s;
}

void merge(const std::vector<nim::SessionData> &sessions)
{
    nim::testing::setSessions(sessions);
    service()->fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
}

// Gives an empty conversation when the id has no row, so a missing row reads as unpinned, unmuted
// and without unread messages. Otherwise the reference points into the list and holds only until
// the list changes.
const ConversationInfo &first(const QString &id)
{
    static ConversationInfo none;
    for (const ConversationInfo &c : service()->conversationList) {
        if (c.conversationId == id)
            return c;
    }
    return none;
}

// Gives the arguments only when the call was made exactly once. No call and a repeated one both
// give an empty map, so a comparison with the expected id fails in either case.
QVariantMap onlyCall(const QString &op)
{
    const QList<nim::CallRecord> calls = nim::testing::calls(op);
    return calls.size() == 1 ? calls.first().args : QVariantMap();
}

// The sender is the session itself, so these are messages from the peer. The id doubles as the
// content.
MessageInfo message(const QString &sessionId, const QString &id)
{
    MessageInfo m;
    m.msgId = id;
    m.sessionId = sessionId;
    m.senderId = sessionId;
    m.kind = MessageKind::Text;
    m.content = id;
    m.status = QStringLiteral("received");
    m.time = QDateTime::fromMSecsSinceEpoch(1700000000000LL);
    return m;
}

} // namespace

class TestConversationOps : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void pinWithoutSdkDoesNothing();
    void pinConfirmedOrReverted_data();
    void pinConfirmedOrReverted();
    void muteIsKeptWithTheSession();
    void markReadPassesTheSessionType_data();
    void markReadPassesTheSessionType();
    void resetKeepsZeroUntilANewerMessage();
    void resetOfAZeroRowStillAsksTheSdk();
    void aMessageEndsTheResetWhenItsSessionWasMerged_data();
    void aMessageEndsTheResetWhenItsSessionWasMerged();
    void deleteReportsItsResult();
    void clearHistoryReportsWhatTheStoreDid();
    void namesFromCardsReachRows();
};

void TestConversationOps::init()
{
    // Ids whose reset is still in force would hold another test's rows at zero, so the set is
    // emptied before each test.
    service()->readConversations.clear();
    QVERIFY(testsupport::signInAfresh(service()));
}

void TestConversationOps::pinWithoutSdkDoesNothing()
{
    // Signed out by hand after init() signed in. The pin must then change neither the row nor the
    // SDK, and must not announce anything.
    service()->sdkLoggedIn = false;
    service()->conversationList = {conversation("a")};
    QSignalSpy changed(service(), &NimService::conversationListChanged);
    service()->stickTopConversation("a", true, false);
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(!first("a").isStickTop);
    QCOMPARE(changed.size(), 0);
    QVERIFY(nim::testing::calls("nim_session_set_top").isEmpty());
}

void TestConversationOps::pinConfirmedOrReverted_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("stick");
    QTest::addColumn<bool>("team");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("finalPin");
    // One signal for the change made at once, and a second one when a refusal takes it back.
    QTest::addColumn<int>("changeSignals");

    QTest::newRow("pin confirmed") << "a" << true << false << 200 << true << 1;
    QTest::newRow("team pin confirmed") << "100" << true << true << 200 << true << 1;
    QTest::newRow("pin refused") << "a" << true << false << 500 << false << 2;
    // Row b starts pinned, so a refused unpin has to end with the pin back in place.
    QTest::newRow("unpin refused") << "b" << false << false << 500 << true << 2;
    // There is no row to change, yet the signals come as for a real one. The final false is read
    // from the empty conversation that first() returns.
    QTest::newRow("no row, refused") << "zz" << true << false << 500 << false << 2;
}

void TestConversationOps::pinConfirmedOrReverted()
{
    QFETCH(QString, id);
    QFETCH(bool, stick);
    QFETCH(bool, team);
    QFETCH(int, code);
    QFETCH(bool, finalPin);
    QFETCH(int, changeSignals);
    ConversationInfo pinned = conversation("b");
    pinned.isStickTop = true;
    service()->conversationList = {conversation("a"), pinned, conversation("100", true)};
    // Sets the code that the pin request below will be answered with.
    nim::testing::setNextResult("nim_session_set_top", code);
    QSignalSpy changed(service(), &NimService::conversationListChanged);

    service()->stickTopConversation(id, stick, team);
    // Checked before waiting, which proves that the row does not wait for the SDK's answer to
    // change.
    QCOMPARE(changed.size(), 1);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(changed.size(), changeSignals);
    QCOMPARE(first(id).isStickTop, finalPin);
    const QVariantMap args = onlyCall("nim_session_set_top");
    QCOMPARE(args.value("id").toString(), id);
    QCOMPARE(args.value("top").toBool(), stick);
    // The SDK's session types: 1 for a team and 0 for one-to-one.
    QCOMPARE(args.value("to_type").toInt(), team ? 1 : 0);
}

// The row changes at once; the IM layer keeps the flag with the session.
void TestConversationOps::muteIsKeptWithTheSession()
{
    service()->conversationList = {conversation("a"), conversation("900", true)};
    QSignalSpy changed(service(), &NimService::conversationListChanged);
    service()->setConversationDoNotDisturb("a", true, false);
    QVERIFY(first("a").isMuted);
    service()->setConversationDoNotDisturb("900", true, true);
    service()->setConversationDoNotDisturb("none", true, false);
    // "none" has no row, but it still counts as a change and its flag still goes to the SDK, so
    // three calls give three signals and three requests.
    QCOMPARE(changed.size(), 3);
    const QList<nim::CallRecord> mutes = nim::testing::calls("nim_session_set_mute");
    QCOMPARE(mutes.size(), 3);
    QCOMPARE(mutes[0].args,
             (QVariantMap{{"to_type", 0}, {"id", QStringLiteral("a")}, {"mute", true}}));
    QCOMPARE(mutes[1].args.value("to_type").toInt(), 1);
    // Counts the SDK calls of every kind, so muting must send nothing besides its own three
    // requests.
    QCOMPARE(nim::testing::calls().size(), 3);
    // Signed out, only the row changes.
    service()->sdkLoggedIn = false;
    service()->setConversationDoNotDisturb("a", false, false);
    QVERIFY(!first("a").isMuted);
    QCOMPARE(nim::testing::calls().size(), 3);
}

void TestConversationOps::markReadPassesTheSessionType_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("rowIsTeam");
    QTest::addColumn<int>("expectedType");

    QTest::newRow("one-to-one") << "alice" << false << 0;
    QTest::newRow("team row") << "100" << true << 1;
    // The id holds no digits, so the type can only have come from the row's isTeam.
    QTest::newRow("team row with a non-digit id") << "team-x" << true << 1;
}

void TestConversationOps::markReadPassesTheSessionType()
{
    QFETCH(QString, id);
    QFETCH(bool, rowIsTeam);
    QFETCH(int, expectedType);
    const int type = rowIsTeam ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
    // The SDK gets a session of the same type and id, so that the request has something to clear
    // and its count can be checked below.
    nim::testing::setSessions({session(id.toStdString(), 4, type)});
    service()->conversationList = {conversation(id, rowIsTeam, 4)};
    QSignalSpy changed(service(), &NimService::conversationListChanged);

    service()->markConversationRead(id);
    // Checked before the wait: the row goes to zero without the SDK's answer.
    QCOMPARE(first(id).unreadCount, 0);
    QCOMPARE(changed.size(), 1);
    QVERIFY(nim::testing::waitForIdle());
    const QVariantMap args = onlyCall("nim_session_set_unread_count_zero_async");
    QCOMPARE(args.value("to_type").toInt(), expectedType);
    QCOMPARE(args.value("id").toString(), id);
    // The SDK's own session is cleared, so the next merge agrees.
    QCOMPARE(nim::testing::sessions().front().unread_count, 0);
    // The SDK has confirmed the zero, so the id needs no entry in readConversations to hold the
    // row there.
    QVERIFY(!service()->readConversations.contains(id));

    // Without the SDK login only the row changes.
    nim::testing::clearCalls();
    service()->sdkLoggedIn = false;
    service()->conversationList = {conversation(id, rowIsTeam, 2)};
    service()->markConversationRead(id);
    QCOMPARE(first(id).unreadCount, 0);
    QVERIFY(nim::testing::calls().isEmpty());
}

void TestConversationOps::resetKeepsZeroUntilANewerMessage()
{
    merge({session("alice", 5)});
    QCOMPARE(first("alice").unreadCount, 5);
    service()->resetUnreadCount("alice");
    // The row is cleared at once, while the request to the SDK is still on its way.
    QCOMPARE(first("alice").unreadCount, 0);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(onlyCall("nim_session_set_unread_count_zero_async").value("to_type").toInt(), 0);

    // A merge that still reports the old count (the SDK has not caught up) keeps the reset.
    MessageInfo mention = message("alice", "old");
    mention.isMentionAll = true;
    service()->messageCache["alice"] = {mention};
    merge({session("alice", 5)});
    QCOMPARE(first("alice").unreadCount, 0);
    QVERIFY(!first("alice").hasMention);

    // A message arriving after the reset: the SDK's count holds again.
    nim::IMMessage incoming;
    incoming.from_id = "alice";
    incoming.to_accid = "me";
    incoming.msg_body = "new";
    incoming.client_msg_id = "after-reset";
    // Later than the 1700000000000 that session() gives, so this message counts as newer than the
    // reset.
    incoming.time = 1700000009999LL;
    // Drops the session with its 5 unread messages, so that the arriving message starts a new one
    // and the count to expect is 1.
    nim::testing::setSessions({});
    nim::testing::injectReceivedMessage(incoming);
    QVERIFY(nim::testing::waitForIdle());
    // The pending refresh is stopped so that the explicit fetch is the only merge that can produce
    // the result.
    service()->conversationRefreshTimer->stop();
    service()->fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(first("alice").unreadCount, 1);
    QCOMPARE(first("alice").lastMessage, QStringLiteral("new"));
}

void TestConversationOps::resetOfAZeroRowStillAsksTheSdk()
{
    // The count is zero already, so the row has nothing to change or announce. The SDK is asked
    // all the same, since its own count may differ from the row's.
    service()->conversationList = {conversation("100", true, 0)};
    QSignalSpy changed(service(), &NimService::conversationListChanged);
    nim::testing::setNextResult("nim_session_set_unread_count_zero_async", 500);
    // Expects the debug line for the refused request. Qt Test fails the test if the message does
    // not appear.
    QTest::ignoreMessage(QtDebugMsg, "[NIM SDK] 清零未读数失败, code: 500");
    service()->resetUnreadCount("100");
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(changed.size(), 0);
    // The SDK refused, so the id stays marked as read on this side.
    QVERIFY(service()->readConversations.contains("100"));
    QCOMPARE(onlyCall("nim_session_set_unread_count_zero_async").value("to_type").toInt(), 1);
}

// The IM layer announces a message's session before the message, and the end of a turn may merge
// the session in between: the read row counts the message either way, once.
void TestConversationOps::aMessageEndsTheResetWhenItsSessionWasMerged_data()
{
    QTest::addColumn<bool>("mergedBetween");
    QTest::newRow("merged between the session and the message") << true;
    QTest::newRow("merged after the message") << false;
}

void TestConversationOps::aMessageEndsTheResetWhenItsSessionWasMerged()
{
    QFETCH(bool, mergedBetween);
    merge({session("alice", 2)});
    service()->resetUnreadCount("alice");
    QVERIFY(nim::testing::waitForIdle());
    // The SDK's count starts from zero, so the message below brings it to exactly 1, and a row
    // showing 2 would mean it was counted twice.
    QCOMPARE(nim::testing::sessions().front().unread_count, 0);

    nim::IMMessage incoming;
    incoming.from_id = "alice";
    incoming.to_accid = kMe.toStdString();
    incoming.msg_body = "new";
    incoming.client_msg_id = "after-reset";
    incoming.time = 1700000009999LL;
    // Records the message in its session and announces the session only. The message itself is
    // delivered further down, which leaves room for a merge in between.
    nim::Engine::instance().recordMessage(incoming, true);
    QVERIFY(nim::testing::waitForIdle());
    if (mergedBetween) {
        // The timer going inactive shows that the session has been merged while the message is
        // still undelivered.
        TRY_VERIFY(!service()->conversationRefreshTimer->isActive());
        QCOMPARE(first("alice").lastMessage, QStringLiteral("new"));
        // The merged session already counts 1, but the reset holds the row at zero until the
        // message itself arrives. The new text shows that the merge did take place.
        QCOMPARE(first("alice").unreadCount, 0);
    }
    // Delivers the message without touching the session again.
    nim::testing::inject(nim::Talk::kReceiveKey, incoming);
    QVERIFY(nim::testing::waitForIdle());
    TRY_VERIFY(!service()->conversationRefreshTimer->isActive());
    // Both data rows end here with the same count: the delivered message ends the reset, and the
    // row shows the SDK's 1.
    QCOMPARE(first("alice").unreadCount, 1);
    QVERIFY(!service()->readConversations.contains("alice"));
}

void TestConversationOps::deleteReportsItsResult()
{
    QSignalSpy result(service(), &NimService::teamOperationResult);
    QSignalSpy changed(service(), &NimService::conversationListChanged);
    // Two rows share the id "a", so the size goes from 3 to 1 when the delete succeeds, which
    // shows that both are removed.
    service()->conversationList = {conversation("a"), conversation("b"), conversation("a")};

    nim::testing::setNextResult("nim_session_delete_recent_session_async", 408);
    service()->deleteConversation("a", false);
    // Unlike pinning, deleting changes nothing before the SDK has answered, so there is nothing to
    // take back after a refusal.
    QCOMPARE(service()->conversationList.size(), 3);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(service()->conversationList.size(), 3);
    QCOMPARE(result.takeFirst(), (QVariantList{false, QStringLiteral("删除失败: 408")}));
    QCOMPARE(changed.size(), 0);

    // The same id exists as a one-to-one and as a team session. The type sent with the request
    // decides which of them is deleted.
    nim::testing::setSessions({session("a", 1), session("a", 1, nim::kSessionTypeTeam)});
    service()->deleteConversation("a", false);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(service()->conversationList.size(), 1);
    QCOMPARE(service()->conversationList.first().conversationId, QStringLiteral("b"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(result.takeFirst(), (QVariantList{true, QStringLiteral("会话已删除")}));
    // Only the one-to-one session went.
    QCOMPARE(nim::testing::sessions().size(), size_t(1));
    QCOMPARE(nim::testing::sessions().front().type, int(nim::kSessionTypeTeam));

    service()->sdkLoggedIn = false;
    nim::testing::clearCalls();
    service()->deleteConversation("b", false);
    // The refusal comes straight from the call, with no wait, and the SDK is never asked.
    QCOMPARE(result.takeFirst(), (QVariantList{false, QStringLiteral("SDK未登录")}));
    QVERIFY(nim::testing::calls().isEmpty());
}

void TestConversationOps::clearHistoryReportsWhatTheStoreDid()
{
    MessageStore &store = MessageStore::instance();
    QVERIFY(store.isOpen());
    ConversationInfo row = conversation("a");
    row.lastMessage = QStringLiteral("still here");
    service()->conversationList = {row};
    // cacheMessage() feeds messageCache, recentMessages and the store together. Clearing has to
    // reach all three, and b's message is there to show that other chats are left alone.
    service()->cacheMessage(message("a", "a1"));
    service()->cacheMessage(message("b", "b1"));
    service()->cacheMessage(message("a", "a2"));
    service()->storedLastMessages.insert("a", message("a", "a2"));
    // Waits for the writer, so the two messages of "a" are really stored before the test clears
    // them.
    store.flush();
    QCOMPARE(store.loadPage("a", 0, 10).size(), 2);
    QSignalSpy result(service(), &NimService::teamOperationResult);
    QSignalSpy changed(service(), &NimService::conversationListChanged);

    service()->clearChatHistory("a", false);
    // Read without waiting: the result is reported before clearChatHistory() returns.
    QCOMPARE(result.takeFirst(), (QVariantList{true, QStringLiteral("聊天记录已清空")}));
    QVERIFY(!service()->messageCache.contains("a"));
    QCOMPARE(service()->recentMessages.size(), 1);
    QCOMPARE(service()->recentMessages.first().msgId, QStringLiteral("b1"));
    QVERIFY(!service()->storedLastMessages.contains("a"));
    QVERIFY(store.loadPage("a", 0, 10).isEmpty());
    QCOMPARE(store.loadPage("b", 0, 10).size(), 1);
    // The row says the chat is empty, and the list hears of it.
    QCOMPARE(first("a").lastMessage, QString());
    QCOMPARE(changed.size(), 1);
    // The IM layer still names the old last message; a reread of the sessions keeps the row
    // empty until a newer message comes.
    QCOMPARE(service()->previewAfterNotice("a", first("a").time, QStringLiteral("still here")),
             QString());
    // The current time is later than the cleared messages, so this preview passes, and with it the
    // notice for "a" has done its work and is removed.
    QCOMPARE(service()->previewAfterNotice("a", QDateTime::currentDateTime(), QStringLiteral("new")),
             QStringLiteral("new"));
    QVERIFY(!service()->previewNotices.contains("a"));

    // A closed store deletes nothing, and the user is told so.
    store.close();
    service()->cacheMessage(message("b", "b2"));
    service()->clearChatHistory("b", false);
    QCOMPARE(result.takeFirst(), (QVariantList{false, QStringLiteral("聊天记录清空失败")}));
    // The messages held in memory are dropped even though the store reported a failure.
    QVERIFY(!service()->messageCache.contains("b"));
}

void TestConversationOps::namesFromCardsReachRows()
{
    nim::testing::putNameCard({"alice", "Alice Card", "alice.png", ""}, true);
    // A team with the same id as the person. A name card belongs to a person, so this row must
    // keep its name and its empty avatar.
    ConversationInfo team = conversation("alice", true);
    team.name = QStringLiteral("Team named alice");
    service()->conversationList = {conversation("alice"), team, conversation("bob")};
    QSignalSpy changed(service(), &NimService::conversationListChanged);
    QSignalSpy fetched(service(), &NimService::userInfoFetched);

    // Only alice has a card. Bob is asked for as well, and his row must keep its name when no card
    // comes.
    service()->fetchUserInfoFromSDK({"alice", "bob"});
    QVERIFY(fetched.wait());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(service()->conversationList.at(0).name, QStringLiteral("Alice Card"));
    QCOMPARE(service()->conversationList.at(0).avatarUrl, QStringLiteral("alice.png"));
    QCOMPARE(service()->conversationList.at(1).name, QStringLiteral("Team named alice"));
    QCOMPARE(service()->conversationList.at(1).avatarUrl, QString());
    QCOMPARE(service()->conversationList.at(2).name, QStringLiteral("bob"));

    // Nothing new to copy: no signal.
    emit service()->contacts()->userInfoFetched();
    QCOMPARE(changed.size(), 1);
}

NUVARIN_TEST_MAIN(TestConversationOps)
#include "tst_conversationops.moc"
