// The conversation list: merging the IM layer's recent sessions, previews, naming, team names,
// order, the refresh after session changes and the lookups pages use.
#include "app/NimService.h"
#include "core/MessageKind.h"
#include "im/Conversations.h"
#include "im/MessageStore.h"
#include "im/PreviewNotice.h"
#include "lanroom/IntranetService.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/FakeTurnClock.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QSignalSpy>

namespace {

// Sender id of the user's own messages: message() sets isSelf by comparing with it, and the
// mention tests put it into mentioned, so it has to match the account the tests sign in with.
const QString kMe = QStringLiteral("me");
// Milliseconds since the epoch. Helpers add small offsets to it, so a test's time 105 is stored as
// 1700000000105 and checks read kBaseTime + 105.
constexpr qint64 kBaseTime = 1700000000000LL;

NimService *service()
{
    return NimService::instance();
}

// The body is built from the id, so a row that took its preview from the session shows "body of
// alice" for alice. Tests that need another message type or text overwrite the fields before
// merging.
nim::SessionData session(const std::string &id, qint64 time, int unread = 0,
                         int type = nim::kSessionTypeP2P)
{
    nim::SessionData s;
    s.id = id;
    s.type = type;
    s.msg_timetag = kBaseTime + time;
    s.unread_count = unread;
    s.msg_content = "body of " + id;
    return s;
}

nim::SessionData teamSession(const std::string &id, qint64 time)
{
    return session(id, time, 0, nim::kSessionTypeTeam);
}

// The kind goes through messagekind::decide together with the content, so tests pass plain strings
// such as "tip" or "image". The default sender is a peer, which keeps a message from counting as
// the user's own.
MessageInfo message(const QString &sessionId, const QString &kind, const QString &content,
                    qint64 time = 0, const QString &sender = QStringLiteral("peer"))
{
    // Static, so that ids stay distinct across all tests and data rows of the run, not just within
    // one list.
    static int serial = 0;
    MessageInfo m;
    m.msgId = QStringLiteral("m%1").arg(++serial);
    m.sessionId = sessionId;
    m.senderId = sender;
    m.isSelf = sender == kMe;
    m.content = content;
    m.kind = messagekind::decide(kind, content);
    m.time = QDateTime::fromMSecsSinceEpoch(kBaseTime + time);
    return m;
}

// Replaces the whole session list of the test SDK, then merges it. The fetch answers through
// callbacks, so rows may be read only after the wait for idle.
void merge(const std::vector<nim::SessionData> &sessions)
{
    nim::testing::setSessions(sessions);
    service()->fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
}

// Returns a pointer into conversationList, or nullptr when the id has no row. The pointer holds
// only until the list changes, so look the row up again after each merge.
const ConversationInfo *row(const QString &id)
{
    for (const ConversationInfo &c : service()->conversationList) {
        if (c.conversationId == id)
            return &c;
    }
    return nullptr;
}

// Ids come in list order, so one comparison checks both which rows exist and how they are sorted.
QStringList rowIds()
{
    QStringList ids;
    for (const ConversationInfo &c : service()->conversationList)
        ids.append(c.conversationId);
    return ids;
}

// The creator and the member count are fixed, and the team tests look for "owner" and 12 in
// teamCache to prove that the fields were carried over.
Json::Value teamInfo(const std::string &tid, const std::string &name)
{
    Json::Value info(Json::objectValue);
    info["tid"] = tid;
    info["name"] = name;
    info["creator"] = "owner";
    info["member_count"] = 12;
    return info;
}

// An empty accid is allowed: ensureFriendConversation() then uses the friendId as the
// conversation's id.
FriendInfo buddy(const QString &accid, const QString &friendId, const QString &name,
                 const QString &avatar = QString())
{
    FriendInfo f;
    f.accid = accid;
    f.friendId = friendId;
    f.name = name;
    f.avatarUrl = avatar;
    return f;
}

// Everything a row holds, in one line a comparison can show.
QStringList rowLines()
{
    QStringList lines;
    for (const ConversationInfo &c : service()->conversationList) {
        // Each arg() call fills the lowest markers still left: the four strings take %1 to %4, the
        // time %5, the count %6 and the flags %7 to %11. A one-to-one row reads "mid|mid||body of
        // mid|1700000000030|unread 1|online ".
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|unread %6|%7%8%9%10%11")
                         .arg(c.conversationId, c.name, c.avatarUrl, c.lastMessage)
                         .arg(c.time.toMSecsSinceEpoch())
                         .arg(c.unreadCount)
                         .arg(c.isOnline ? "online " : "", c.isStickTop ? "pinned " : "",
                              c.isMuted ? "muted " : "", c.isTeam ? "team " : "",
                              c.hasMention ? "mention" : ""));
    }
    return lines;
}

// One step of a session-change sequence: "message <peer>", "team <tid>", "pin <id>",
// "read <id>" or "delete <id>".
void runStep(const QString &step, qint64 time)
{
    // The first word is the action and the rest is the id, so "message old" splits into "message"
    // and "old".
    const QString what = step.section(' ', 0, 0);
    const QString id = step.section(' ', 1);
    if (what == "message" || what == "team") {
        nim::IMMessage m;
        // A team message comes from a member and is addressed to the team, so the session's id
        // sits in to_accid. A one-to-one message has it in from_id, with the user as receiver.
        m.to_type = what == "team" ? nim::kSessionTypeTeam : nim::kSessionTypeP2P;
        m.from_id = what == "team" ? "bob" : id.toStdString();
        m.to_accid = what == "team" ? id.toStdString() : kMe.toStdString();
        // Callers pass times from 100 up, later than the sessions they merged first, so each
        // message is the newest of its chat. The time also makes the message id unique within a
        // sequence.
        m.time = kBaseTime + time;
        m.msg_body = "step " + std::to_string(time);
        m.client_msg_id = "step-" + std::to_string(time);
        // This changes the session as well as delivering the message, and the steps depend on that
        // session change to have something to merge.
        nim::testing::injectReceivedMessage(m);
    } else if (what == "pin") {
        service()->stickTopConversation(id, true, false);
    } else if (what == "read") {
        service()->markConversationRead(id);
    } else if (what == "delete") {
        service()->deleteConversation(id, false);
    }
    // Each step settles before the next begins, so "read mid" after "message mid" acts on a
    // session that already counts the message.
    QVERIFY(nim::testing::waitForIdle());
}

} // namespace

// The tests work on the one NimService instance: they fill its caches directly, give the test SDK
// sessions, run a merge and read conversationList. Whatever a test leaves in the service is there
// for the next one unless init() resets it.
class TestConversationList : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void firstMergeAnnouncesAndAsksForCards();
    void mergeUpdatesKnownRowsOnly();
    void lanRoomTeamsStayOut();
    void preview_data();
    void preview();
    void naming_data();
    void naming();
    void teamNameFromBlockingQuery();
    void teamNameFromOnlineLookup();
    void pinnedFirstThenNewest();
    void unknownSessionsOfATurnCostOneRead();
    void changesOfATurnMergeAsItEnds();
    void changedSessionsMergeAsAFullRead_data();
    void changedSessionsMergeAsAFullRead();
    void refreshPreviewsFromLocalMessages();
    void aMessageTheChatIsHandedTakesItsRow_data();
    void aMessageTheChatIsHandedTakesItsRow();
    void lateStoreAnswerKeepsSessionPreviews();
    void ensureFriendConversation();
    void mentionInLatestMessage();
};

void TestConversationList::init()
{
    // The flag goes down before the sign-in, so the check below proves that the login's own fetch
    // raised it again and not some earlier test.
    service()->conversationListBuilt = false;
    service()->readConversations.clear();
    service()->teamCache.clear();
    service()->aiPartnerNames.clear();
    QVERIFY(testsupport::signInAfresh(service()));
    // The login's own fetch has merged an empty list.
    QVERIFY(service()->conversationListBuilt);
    // Lowered again so that the test's first merge counts as the first one, which announces the
    // list even when it brings no change.
    service()->conversationListBuilt = false;
}

void TestConversationList::firstMergeAnnouncesAndAsksForCards()
{
    // With no accid the row gets the id "fid-1". It is made before the spies exist, so its own
    // change signal is not counted below.
    FriendInfo f = buddy(QString(), QStringLiteral("fid-1"), QStringLiteral("Friend"));
    service()->ensureFriendConversation(f);
    // The senders cover every case of the card request: bob is new, "me" is the user, fid-1
    // repeats the row's id and the tip has no sender. That leaves fid-1 and bob.
    service()->messageCache["g1"] = {
        message("g1", "text", "a", 1, "bob"), message("g1", "text", "b", 2, kMe),
        message("g1", "text", "c", 3, "fid-1"), message("g1", "tip", "t", 4, QString())};
    QSignalSpy loaded(service(), &NimService::conversationListLoaded);
    QSignalSpy changed(service(), &NimService::conversationListChanged);

    // An empty merge still emits conversationListChanged here, because it is the first one since
    // init() lowered conversationListBuilt.
    merge({});
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(changed.size(), 1);
    const QList<nim::CallRecord> cards = nim::testing::calls("nim_user_get_user_name_card");
    QCOMPARE(cards.size(), 1);
    // Row ids first, then other senders, without repeats and without the user.
    QCOMPARE(cards.first().args.value("accids").toStringList(), (QStringList{"fid-1", "bob"}));

    // Nothing new: only the loaded signal, and no card request.
    nim::testing::clearCalls();
    merge({});
    QCOMPARE(loaded.size(), 2);
    QCOMPARE(changed.size(), 1);
    QVERIFY(nim::testing::calls("nim_user_get_user_name_card").isEmpty());
}

void TestConversationList::mergeUpdatesKnownRowsOnly()
{
    merge({session("alice", 10, 2)});
    // Refers to the list's own element, so the writes below stand in for earlier local changes. It
    // must not be used once the next merge has run.
    ConversationInfo &r = service()->conversationList.first();
    QCOMPARE(r.unreadCount, 2);
    QVERIFY(r.isOnline);
    QCOMPARE(r.lastMessage, QStringLiteral("body of alice"));
    // Local flags that a merge must keep.
    r.isStickTop = true;
    r.isMuted = true;
    r.avatarUrl = QStringLiteral("local-avatar");

    QSignalSpy changed(service(), &NimService::conversationListChanged);
    // The message carries the time of the session merged next, 20, and comes from alice. The
    // mention mark is worked out from cached messages like this one, since the session itself
    // names no mention.
    MessageInfo mention = message("alice", "text", "hey @me", 20, "alice");
    mention.mentioned = {kMe};
    service()->messageCache["alice"] = {mention};
    nim::SessionData later = session("alice", 20, 3);
    later.msg_content = "hey @me";
    merge({later});
    // Count, preview, time and mention all changed in this merge, yet the list is announced once.
    QCOMPARE(changed.size(), 1);
    const ConversationInfo *updated = row("alice");
    QVERIFY(updated);
    QCOMPARE(service()->conversationList.size(), 1);
    QCOMPARE(updated->unreadCount, 3);
    QVERIFY(updated->hasMention);
    QCOMPARE(updated->lastMessage, QStringLiteral("hey @me"));
    QCOMPARE(updated->time.toMSecsSinceEpoch(), kBaseTime + 20);
    QVERIFY(updated->isStickTop);
    QVERIFY(updated->isMuted);
    QCOMPARE(updated->avatarUrl, QStringLiteral("local-avatar"));

    // Read on another device: no unread, so no mention mark either.
    merge({session("alice", 20, 0)});
    // The mentioning message is still cached, so it is the zero count that takes the mark away.
    QCOMPARE(row("alice")->unreadCount, 0);
    QVERIFY(!row("alice")->hasMention);

    // A session the SDK no longer lists keeps its row.
    merge({session("bob", 30)});
    // alice leads although bob's time is newer, 30 against 20: the pin set on her row above
    // survived both merges.
    QCOMPARE(rowIds(), (QStringList{"alice", "bob"}));
}

void TestConversationList::lanRoomTeamsStayOut()
{
    // The two LAN-room teams are kept out in different ways: 777 by its registered id, 888 by its
    // name, which is found despite the spaces around it. 999 is an ordinary team and proves that
    // teams as such are not dropped.
    IntranetService::addIntranetTeamId(kMe, QStringLiteral("777"));
    nim::testing::putTeam(teamInfo("888", "  Corva "), true);
    nim::testing::putTeam(teamInfo("999", "Devs"), true);

    merge({teamSession("777", 1), teamSession("888", 2), teamSession("999", 3)});
    QCOMPARE(rowIds(), QStringList{"999"});
    // Recognising 888 by name also registered its id, so it counts as a LAN-room team from now on.
    QVERIFY(IntranetService::isIntranetTeam(QStringLiteral("888")));
    // A registered LAN-room team is not even looked up.
    for (const nim::CallRecord &call : nim::testing::calls("nim_team_query_team_info_block"))
        QVERIFY(call.args.value("tid").toString() != QStringLiteral("777"));
    // Without this check the loop above would also pass if no query had been recorded at all.
    QVERIFY(!nim::testing::calls("nim_team_query_team_info_block").isEmpty());
}

void TestConversationList::preview_data()
{
    QTest::addColumn<int>("sdkType");
    QTest::addColumn<QStringList>("cached"); // "kind:content", oldest first
    QTest::addColumn<QString>("expected");

    // The JSON has colons of its own. That is fine because preview() cuts an entry at its first
    // colon only.
    const QString chain = QStringLiteral("chain:{\"title\":\"周末\",\"items\":[\"a\",\"b\"]}");
    QTest::newRow("image") << 1 << QStringList() << "[图片]";
    QTest::newRow("audio") << 2 << QStringList() << "[语音]";
    QTest::newRow("video") << 3 << QStringList() << "[视频]";
    // A file session's body is the file's name.
    QTest::newRow("file") << 6 << QStringList() << "[文件] body";
    // For a text session the session's own body wins, even with a text in the cache.
    QTest::newRow("text") << 0 << QStringList{"text:ignored"} << "body";
    QTest::newRow("location") << 4 << QStringList() << "body";
    // A tip session has no preview of its own, so the cached messages are searched from the newest
    // back: the tip is passed over and "hi" is taken before "old".
    QTest::newRow("tip: newest non-tip")
        << 10 << QStringList{"text:old", "text:hi", "tip:t"} << "hi";
    QTest::newRow("tip: media placeholder") << 10 << QStringList{"audio:x", "tip:t"} << "[语音]";
    // With nothing but tips the preview is empty. The session's body is not used in its place,
    // unlike for the custom sessions below.
    QTest::newRow("tip: only tips") << 10 << QStringList{"tip:a", "tip:b"} << "";
    QTest::newRow("tip: nothing cached") << 10 << QStringList() << "";
    // The image is newer than the card but is passed over: a custom session looks for the cached
    // message its body cannot describe. The two items give the count in "2条".
    QTest::newRow("custom: chain card")
        << 100 << QStringList{chain, "image:x"} << "[接龙] 周末（2条）";
    QTest::newRow("custom: check-in") << 100 << QStringList{"checkin:{}"} << "[打卡]";
    // A gift reads as the bubble shows it, not as its payload.
    QTest::newRow("custom: gift")
        << 100 << QStringList{R"(gift:{"giftName":"花","count":3,"totalCoins":30})", "file:f"}
        << "\U0001F381 花 ×3（价值 30 金币）";
    // Images do not explain a custom session, so the preview falls back to the session's body. An
    // empty text does the same in the next row.
    QTest::newRow("custom: only images") << 100 << QStringList{"image:a", "image:b"} << "body";
    QTest::newRow("custom: empty text") << 100 << QStringList{"text:"} << "body";
    QTest::newRow("custom: nothing cached") << 100 << QStringList() << "body";
}

void TestConversationList::preview()
{
    QFETCH(int, sdkType);
    QFETCH(QStringList, cached);
    QFETCH(QString, expected);
    QList<MessageInfo> list;
    for (const QString &entry : cached) {
        // Splits "text:hi" at index 4 into the kind "text" and the content "hi".
        const int colon = entry.indexOf(':');
        // list.size() serves as the time, so the entries get 0, 1, 2 and the last one written is
        // the newest. All lie before the session's time of 100.
        list.append(message("p1", entry.left(colon), entry.mid(colon + 1), list.size()));
    }
    service()->messageCache.insert("p1", list);
    nim::SessionData s = session("p1", 100);
    s.msg_type = sdkType;
    s.msg_content = "body";
    merge({s});
    QCOMPARE(row("p1")->lastMessage, expected);
}

void TestConversationList::naming_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("expectedAvatar");

    // The rows follow the order in which a name is looked for: friend, AI partner, name cache,
    // then the id itself.
    QTest::newRow("friend by accid") << "acc-friend"
                                     << "Friend"
                                     << "f.png";
    // The session's id is the friend's friendId and not the accid, "acc-x", so a friend is found
    // by either.
    QTest::newRow("friend by friend id") << "fid-2"
                                         << "Second"
                                         << "";
    // The two values come from different places: the friend has no name, so the partner's is used,
    // but the friend's avatar still holds.
    QTest::newRow("nameless friend, AI partner") << "acc-blank"
                                                 << "Partner"
                                                 << "blank.png";
    QTest::newRow("AI partner") << "acc-ai"
                                << "Assistant"
                                << "";
    QTest::newRow("name cache") << "acc-card"
                                << "Card"
                                << "card.png";
    // No source knows this id, so its first eight characters become the name. The next row has
    // exactly eight and loses none.
    QTest::newRow("long id cut") << "12345678901"
                                 << "12345678"
                                 << "";
    QTest::newRow("eight characters kept") << "abcdefgh"
                                           << "abcdefgh"
                                           << "";
}

void TestConversationList::naming()
{
    QFETCH(QString, id);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedAvatar);
    // The sources are filled before the merge because the merge that creates a row also names it.
    service()->friendList = {buddy("acc-friend", "fid-1", "Friend", "f.png"),
                             buddy("acc-x", "fid-2", "Second"),
                             buddy("acc-blank", "fid-3", QString(), "blank.png")};
    service()->aiPartnerNames = {{"acc-blank", "Partner"}, {"acc-ai", "Assistant"}};
    service()->nameCache.insert("acc-card", "Card");
    service()->avatarCache.insert("acc-card", "card.png");
    merge({session(id.toStdString(), 1)});
    QCOMPARE(row(id)->name, expectedName);
    QCOMPARE(row(id)->avatarUrl, expectedAvatar);
    // Being a team comes from the session's type and not from the look of the id: "12345678901" is
    // all digits and still one-to-one.
    QVERIFY(!row(id)->isTeam);
}

void TestConversationList::teamNameFromBlockingQuery()
{
    // The flag true puts the information on this machine, where the blocking query finds it. With
    // false, as in the online test, only the server has it.
    nim::testing::putTeam(teamInfo("100", "Devs"), true);
    merge({teamSession("100", 1)});
    QCOMPARE(row("100")->name, QStringLiteral("Devs"));
    QVERIFY(row("100")->isTeam);
    // The query's answer is also kept in teamCache, with the creator and the count that teamInfo()
    // put in.
    const TeamInfoData cached = service()->teamCache.value("100");
    QCOMPARE(cached.teamId, QStringLiteral("100"));
    QCOMPARE(cached.creator, QStringLiteral("owner"));
    QCOMPARE(cached.memberCount, 12);
    // The name was found locally, so the server must not be asked.
    QVERIFY(nim::testing::calls("nim_team_query_team_info_online_async").isEmpty());

    // A cached entry names a new row as it is, even when its name is empty.
    service()->teamCache.insert("101", TeamInfoData());
    nim::testing::putTeam(teamInfo("101", "Ignored"), true);
    merge({teamSession("100", 1), teamSession("101", 2)});
    QCOMPARE(row("101")->name, QString());
    // The next merge fills the empty name of a known team row from the blocking query.
    merge({teamSession("100", 1), teamSession("101", 2)});
    QCOMPARE(row("101")->name, QStringLiteral("Ignored"));
}

// A team whose information is not on this machine gets no row until the server said it is no LAN
// room's: then its row comes, with its name.
void TestConversationList::teamNameFromOnlineLookup()
{
    nim::testing::putTeam(teamInfo("200", "Remote"), false);
    QSignalSpy teamLoaded(service(), &NimService::teamInfoLoaded);
    merge({teamSession("200", 1)});
    // The row is added by the server's answer, which may come after merge() has returned, so this
    // polls instead of checking once.
    TRY_VERIFY(row("200"));
    QCOMPARE(teamLoaded.size(), 1);
    QCOMPARE(teamLoaded.first().at(0).toString(), QStringLiteral("200"));
    QCOMPARE(teamLoaded.first().at(1).value<TeamInfoData>().name, QStringLiteral("Remote"));
    QCOMPARE(row("200")->name, QStringLiteral("Remote"));
    // The answer adds a single row, and no second one for the session that was waiting.
    QCOMPARE(service()->conversationList.size(), 1);
    QCOMPARE(service()->teamCache.value("200").memberCount, 12);

    // A team the server does not know keeps "群聊" until a later merge finds its name.
    merge({teamSession("200", 1), teamSession("300", 2)});
    TRY_VERIFY(row("300"));
    QCOMPARE(row("300")->name, QStringLiteral("群聊"));
    // Still the one signal for team 200: a lookup that fails gives its row the fallback name but
    // does not emit teamInfoLoaded.
    QCOMPARE(teamLoaded.size(), 1);
    nim::testing::putTeam(teamInfo("300", "Found later"), true);
    merge({teamSession("200", 1), teamSession("300", 2)});
    QCOMPARE(row("300")->name, QStringLiteral("Found later"));
}

void TestConversationList::pinnedFirstThenNewest()
{
    // Both pinned rows have times below "newest", 1 and 5 against 9, so only the pin can bring
    // them to the top. Among themselves they sort by time like the others.
    nim::SessionData pinnedOld = session("pinned-old", 1);
    pinnedOld.stick_top = true;
    nim::SessionData pinnedNew = session("pinned-new", 5);
    pinnedNew.stick_top = true;
    merge({session("mid", 3), pinnedOld, session("newest", 9), pinnedNew, session("old", 2)});
    QCOMPARE(rowIds(), (QStringList{"pinned-new", "pinned-old", "newest", "mid", "old"}));

    // A time change alone sorts again.
    merge({session("old", 20)});
    // "old" goes from last to first of the unpinned rows with its time of 20, but stays below both
    // pinned ones. The sessions not listed in this merge keep their rows and take part in the
    // sort.
    QCOMPARE(rowIds(), (QStringList{"pinned-new", "pinned-old", "old", "newest", "mid"}));
}

void TestConversationList::unknownSessionsOfATurnCostOneRead()
{
    // None of the five ids has a row, and a change of such a session calls for a read of all
    // sessions. The timer gathers the changes so that one read serves them all.
    QSignalSpy loaded(service(), &NimService::conversationListLoaded);
    for (int i = 0; i < 5; ++i)
        nim::testing::injectSessionChange(session("s" + std::to_string(i), i));
    QVERIFY(nim::testing::waitForIdle());
    // Waiting for idle delivers the session changes but does not run the refresh: the timer is
    // still pending and nothing has been read yet.
    QVERIFY(service()->conversationRefreshTimer);
    QVERIFY(service()->conversationRefreshTimer->isActive());
    QVERIFY(nim::testing::calls("nim_session_query_all_recent_session_async").isEmpty());
    // Spins the event loop until the timer has fired and its merge is done.
    QVERIFY(loaded.wait());
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nim::testing::calls("nim_session_query_all_recent_session_async").size(), 1);
    QVERIFY(!service()->conversationRefreshTimer->isActive());
    QCOMPARE(loaded.size(), 1);
}

// Changes of known rows handed over in one turn are merged together as the turn ends, with no
// pause before the merge and no read of every session; the list hears of the row once.
void TestConversationList::changesOfATurnMergeAsItEnds()
{
    // The frame's budget is spent only when the test says so: the merge waits for no tick
    // however long this machine takes for the IM layer's callbacks.
    testsupport::FakeTurnClock clock;
    merge({session("a", 10), session("b", 20), session("c", 30)});
    // Lets go of what the first merge left in the event queue, so that the spies below count only
    // the injected changes.
    QCoreApplication::processEvents();
    QSignalSpy loaded(service(), &NimService::conversationListLoaded);
    QSignalSpy rows(service()->conversations(), &Conversations::rowsChanged);
    nim::testing::clearCalls();
    // The same row changes five times, with times 101 to 105 and counts 1 to 5. The merge has to
    // end with the last values, 105 and 5.
    for (int i = 1; i <= 5; ++i)
        nim::testing::injectSessionChange(session("a", 100 + i, i));
    QVERIFY(nim::testing::waitForIdle());
    // The callbacks have arrived but the turn has not ended, so no merge may have run yet.
    QCOMPARE(loaded.size(), 0);

    // A few turns of the event loop, without waiting for anything.
    for (int i = 0; i < 4 && rows.isEmpty(); ++i)
        QCoreApplication::processEvents();
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(rows.size(), 1);
    // The signal's first argument lists the changed ids. Rows c and b also move down, yet only the
    // row whose content changed is named.
    QCOMPARE(rows.first().first().toStringList(), QStringList{"a"});
    QCOMPARE(rowIds(), (QStringList{"a", "c", "b"}));
    QCOMPARE(row("a")->unreadCount, 5);
    QCOMPARE(row("a")->time.toMSecsSinceEpoch(), kBaseTime + 105);
    QVERIFY(nim::testing::calls("nim_session_query_all_recent_session_async").isEmpty());
}

void TestConversationList::changedSessionsMergeAsAFullRead_data()
{
    QTest::addColumn<QStringList>("steps");
    // Whether the refresh has to read every session (true) or can merge the changed ones alone
    // (false).
    QTest::addColumn<bool>("readsAll");

    QTest::newRow("new message in an old row") << QStringList{"message old"} << false;
    QTest::newRow("team message") << QStringList{"team 100"} << false;
    QTest::newRow("two rows, then the first again")
        << QStringList{"message old", "message mid", "message old"} << false;
    QTest::newRow("message, then read") << QStringList{"message mid", "read mid"} << false;
    QTest::newRow("deleted row, then a message")
        << QStringList{"delete mid", "message old"} << false;
    // From here on the changed sessions are not enough and all are read: after a pin made on this
    // side, for a session without a row, and for a message to a row deleted just before.
    QTest::newRow("pin, then a message") << QStringList{"pin old", "message mid"} << true;
    QTest::newRow("new unknown session") << QStringList{"message stranger"} << true;
    QTest::newRow("message to a deleted row") << QStringList{"delete mid", "message mid"} << true;
}

// The changed sessions merged alone leave the rows as a read of every session does.
void TestConversationList::changedSessionsMergeAsAFullRead()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, readsAll);
    nim::testing::putTeam(teamInfo("100", "Devs"), true);
    nim::SessionData pinned = session("pinned", 5);
    pinned.stick_top = true;
    // One row for each kind of step: "mid" has an unread message to mark read, "100" is a team,
    // "old" is the lowest and rises with a message, and "pinned" must stay on top throughout.
    merge({session("a", 40), session("mid", 30, 1), teamSession("100", 20), session("old", 10),
           pinned});
    QVERIFY(nim::testing::waitForIdle());
    for (int i = 0; i < steps.size(); ++i)
        runStep(steps.at(i), 100 + i);
    // The merge must still be pending here. If it had run during the steps, the state saved below
    // would already be its result and the comparison would prove nothing.
    QVERIFY(service()->conversationRefreshTimer->isActive());
    // Stopped so that the merge runs exactly once, when the test raises the timeout itself.
    service()->conversationRefreshTimer->stop();

    // What the full read starts from.
    const QList<ConversationInfo> before = service()->conversationList;
    // changedSessions, conversationRowsInStep and previewNotices are saved with the rows because
    // the merge may use them up or change them. State added to the merge later belongs in this set
    // too, or the second run starts from a different point.
    const std::vector<nim::SessionData> changed = service()->changedSessions;
    const bool inStep = service()->conversationRowsInStep;
    const auto notices = service()->previewNotices;

    nim::testing::clearCalls();
    QSignalSpy loaded(service(), &NimService::conversationListLoaded);
    // Raises the timer's signal through the meta object, so its slots run without waiting out the
    // interval.
    QMetaObject::invokeMethod(service()->conversationRefreshTimer, "timeout", Qt::DirectConnection);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(!nim::testing::calls("nim_session_query_all_recent_session_async").isEmpty(),
             readsAll);
    // Taken before the saved state is put back, because the second run overwrites the rows.
    const QStringList merged = rowLines();

    service()->conversationList = before;
    service()->changedSessions = changed;
    service()->conversationRowsInStep = inStep;
    service()->previewNotices = notices;
    // The reference run: a read of every session from the same starting state.
    service()->fetchConversationList();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(merged, rowLines());
    QVERIFY(service()->conversationRowsInStep);
}

void TestConversationList::refreshPreviewsFromLocalMessages()
{
    // The times 1, 2 and 3 put the rows in the order c, b, a, which the check at the end expects
    // to find again.
    merge({session("a", 1, 4), session("b", 2), session("c", 3)});
    const QStringList order = rowIds();
    QSignalSpy changed(service(), &NimService::conversationListChanged);

    // This message has to win for row a: 50 is later than the 40 in recentMessages, and the tips
    // at 90 and 99 do not count.
    MessageInfo mention = message("a", "text", "cached newest", 50);
    mention.isMentionAll = true;
    service()->recentMessages = {message("a", "text", "recent older", 40),
                                 message("a", "tip", "tip newest", 90)};
    service()->messageCache["a"] = {mention, message("a", "tip", "t", 99)};
    service()->storedLastMessages.insert("b", message("b", "image", "x", 5));
    // The latest time of all, 999, yet it must not be used: a stored message serves only a chat
    // with nothing usable in the two lists, as row b does.
    service()->storedLastMessages.insert("a", message("a", "text", "stored", 999));
    service()->refreshConversationPreviews();

    QCOMPARE(changed.size(), 1);
    QCOMPARE(row("a")->lastMessage, QStringLiteral("cached newest"));
    QCOMPARE(row("a")->time.toMSecsSinceEpoch(), kBaseTime + 50);
    QVERIFY(row("a")->hasMention);
    QCOMPARE(row("a")->unreadCount, 4);
    QCOMPARE(row("b")->lastMessage, QStringLiteral("[图片]"));
    // No source has a message for c, so its preview is emptied and its time made invalid instead
    // of keeping the session's values.
    QCOMPARE(row("c")->lastMessage, QString());
    QVERIFY(!row("c")->time.isValid());
    // Row a now has the time 50 and b has 5, yet the order stays c, b, a: refreshing previews does
    // not sort.
    QCOMPARE(rowIds(), order);
}

void TestConversationList::aMessageTheChatIsHandedTakesItsRow_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("attach");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QStringList>("expected"); // the rows, "id|preview|time", top to bottom

    // A single item, so the preview counts "1条".
    const QString chain = QStringLiteral(R"({"items":["1. a"],"title":"午饭","type":"chain"})");
    // The card's time of 40 is later than the 10 of a's merged session, so its own session is
    // still to come and will bring the row up to date.
    QTest::newRow("a newer card, its session still to come")
        << "a" << int(nim::kMessageTypeCustom) << chain << qint64(40)
        << QStringList{"c|body of c|30", "b|body of b|20", "a|body of a|10"};
    // The times agree at 30, which shows that the merged session is this card's. Only then does
    // the row take the card's text for its preview.
    QTest::newRow("a card of the session's time")
        << "c" << int(nim::kMessageTypeCustom) << chain << qint64(30)
        << QStringList{"c|[接龙] 午饭（1条）|30", "b|body of b|20", "a|body of a|10"};
    QTest::newRow("an older message")
        << "c" << int(nim::kMessageTypeText) << QString() << qint64(25)
        << QStringList{"c|body of c|30", "b|body of b|20", "a|body of a|10"};
    QTest::newRow("a tip") << "b" << int(nim::kMessageTypeTips) << QString() << qint64(50)
                           << QStringList{"c|body of c|30", "b|body of b|20", "a|body of a|10"};
    QTest::newRow("a chat without a row")
        << "zed" << int(nim::kMessageTypeText) << QString() << qint64(60)
        << QStringList{"c|body of c|30", "b|body of b|20", "a|body of a|10"};
}

// The chat's message reaches the row whose session was merged before it came: the IM layer may
// announce the session first, and a card's session names only its kind. A message whose session
// is still to be merged, an older one or a tip leave the row; a chat without a row gets it, named,
// from its session's merge alone.
void TestConversationList::aMessageTheChatIsHandedTakesItsRow()
{
    QFETCH(QString, peer);
    QFETCH(int, type);
    QFETCH(QString, attach);
    QFETCH(qint64, time);
    QFETCH(QStringList, expected);
    // Puts the rows in the order c, b, a at 30, 20 and 10, the state that each data row is
    // measured against.
    merge({session("a", 10), session("b", 20), session("c", 30)});
    static int serial = 0;
    nim::IMMessage m;
    m.from_id = peer.toStdString();
    m.to_accid = kMe.toStdString();
    // The counter gives each data row's message an id of its own.
    m.client_msg_id = "handed-" + std::to_string(++serial);
    m.msg_type = type;
    m.msg_body = "said";
    m.msg_attach = attach.toStdString();
    m.time = kBaseTime + time;
    // The notice alone: the IM layer's sessions do not change.
    nim::testing::inject(nim::Talk::kReceiveKey, m);
    QVERIFY(nim::testing::waitForIdle());
    QStringList rows;
    for (const ConversationInfo &c : service()->conversationList) {
        // The base time is taken off again, so the expected rows can be written with the small
        // offsets, as in "c|body of c|30".
        rows.append(QStringLiteral("%1|%2|%3")
                        .arg(c.conversationId, c.lastMessage)
                        .arg(c.time.toMSecsSinceEpoch() - kBaseTime));
    }
    QCOMPARE(rows, expected);
    // A later merge of the unchanged sessions reads the rows as it placed them.
    merge({session("a", 10), session("b", 20), session("c", 30)});
}

// The store's last messages come from its writer, at 200,000 messages after the first merge:
// a row whose session names its last message keeps that preview and time, and a row whose session
// names none takes the stored one.
void TestConversationList::lateStoreAnswerKeepsSessionPreviews()
{
    MessageStore &store = MessageStore::instance();
    QVERIFY(store.isOpen());
    // The stored text is older than the tip session below, 30 against 40, so the checks can tell
    // whose time the row shows.
    MessageInfo kept = message("tips", "text", "stored", 30);
    kept.status = QStringLiteral("received");
    store.enqueue(kept);
    // The writer has to finish this message before the store is asked for its last messages.
    store.flush();
    nim::SessionData tip = session("tips", 40);
    // Type 10 is the tip type of the preview tests: its session names no preview, so this row
    // needs the stored message, while p1 has a body of its own.
    tip.msg_type = 10;
    merge({session("p1", 100), tip});
    QCOMPARE(row("p1")->lastMessage, QStringLiteral("body of p1"));

    // The store opens again after a move and reads its last messages once more.
    emit store.opened();
    bool answered = false;
    QObject context;
    // The test makes the same request itself, after opened(), to have an answer it can wait for.
    // The callback writes to a local, so the test must not go on before it has run.
    store.startLoadLastMessages(
        &context, [&answered](const QHash<QString, MessageInfo> &) { answered = true; });
    TRY_VERIFY(answered);
    QVERIFY(nim::testing::waitForIdle());

    QCOMPARE(row("p1")->lastMessage, QStringLiteral("body of p1"));
    QCOMPARE(row("p1")->time.toMSecsSinceEpoch(), kBaseTime + 100);
    // Only the preview comes from the store. The time below stays at the session's 40 and does not
    // drop to the stored message's 30.
    QCOMPARE(row("tips")->lastMessage, QStringLiteral("stored"));
    QCOMPARE(row("tips")->time.toMSecsSinceEpoch(), kBaseTime + 40);
}

void TestConversationList::ensureFriendConversation()
{
    QSignalSpy changed(service(), &NimService::conversationListChanged);
    FriendInfo f = buddy(QString(), QStringLiteral("fid-9"), QStringLiteral("Nine"), "n.png");
    f.isOnline = false;
    QCOMPARE(service()->ensureFriendConversation(f), QStringLiteral("fid-9"));
    // The second call finds the row and returns its id, adding no row and sending no signal.
    QCOMPARE(service()->ensureFriendConversation(f), QStringLiteral("fid-9"));
    QCOMPARE(service()->conversationList.size(), 1);
    QCOMPARE(changed.size(), 1);
    const ConversationInfo *r = row("fid-9");
    QCOMPARE(r->name, QStringLiteral("Nine"));
    QCOMPARE(r->avatarUrl, QStringLiteral("n.png"));
    QVERIFY(!r->isOnline);
    // The friend has no message yet, but the row still gets a time, which the sort by time can
    // use.
    QVERIFY(r->time.isValid());

    f.accid = QStringLiteral("acc-9");
    // Once the friend has an accid, that is the conversation's id. The row under "fid-9" is not
    // renamed, so the list now holds two.
    QCOMPARE(service()->ensureFriendConversation(f), QStringLiteral("acc-9"));
    QCOMPARE(service()->getConversationList().size(), 2);
}

void TestConversationList::mentionInLatestMessage()
{
    // Two messages of the same time, only the first of which names the user, so the result shows
    // which one is taken. The tip at 50 is later than both but does not count.
    MessageInfo named = message("t", "text", "@me", 10);
    named.mentioned = {kMe};
    MessageInfo other = message("t", "text", "@you", 10);
    other.mentioned = {QStringLiteral("you")};
    // Equal times: the earlier element of the cached list wins.
    service()->messageCache["t"] = {named, other, message("t", "tip", "t", 50)};
    QVERIFY(service()->isMentionedInLatestMessage("t"));

    // A strictly newer message of the recent list decides.
    MessageInfo all = message("t", "text", "@all", 11);
    all.isMentionAll = true;
    service()->recentMessages = {all};
    QVERIFY(service()->isMentionedInLatestMessage("t"));
    // The latest message, at 12, is the user's own. One does not mention oneself, so its mention
    // of everybody counts for nothing.
    MessageInfo own = message("t", "text", "@all", 12, kMe);
    own.isMentionAll = true;
    service()->recentMessages.append(own);
    QVERIFY(!service()->isMentionedInLatestMessage("t"));

    QVERIFY(!service()->isMentionedInLatestMessage("nobody"));
    // Without an account id nobody can be mentioned: even the message to everybody, which gave
    // true above, now gives false.
    service()->currentUser.accid.clear();
    service()->recentMessages = {all};
    QVERIFY(!service()->isMentionedInLatestMessage("t"));
}

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included here. The test runner finds the private slots through it.
NUVARIN_TEST_MAIN(TestConversationList)
#include "tst_conversationlist.moc"
