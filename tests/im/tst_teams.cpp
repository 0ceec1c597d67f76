/*
 * Exercises the team features of NimService against the scriptable SDK layer in nim::testing. A
 * typical test puts teams and members into that layer, calls the service, lets pending answers
 * arrive with waitForIdle(), and then compares the service's caches, the signals it emitted and
 * the SDK calls the layer recorded. The tests share one service object and one layer, so init()
 * resets both and signs in again beforehand. Signed-out behaviour is reached by switching
 * sdkLoggedIn off directly, and calls refused that way are checked without waiting for an answer.
 */
#include "app/NimService.h"
#include "im/TeamInfoJson.h"
#include "lanroom/IntranetService.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"
#include <json/reader.h>

#include <QSignalSpy>

#include <functional>

namespace {

NimService *service()
{
    return NimService::instance();
}

// The creator and member_count are fixed, so tests can expect "owner" and 3 whatever members are
// put in separately. Passing 0 for valid gives a team that fetchTeamList() must leave out.
Json::Value teamInfo(const std::string &tid, const std::string &name, int valid = 1)
{
    Json::Value info(Json::objectValue);
    info["tid"] = tid;
    info["name"] = name;
    info["creator"] = "owner";
    info["member_count"] = 3;
    info["valid"] = valid;
    return info;
}

// The default join time does not fit in 32 bits, so the parameter is a Json::Int64;
// membersAndNicks() reads the same value back as joinTime.
Json::Value member(const std::string &accid, const std::string &nick, int type,
                   Json::Int64 joined = 1700000000000)
{
    Json::Value m(Json::objectValue);
    m["accid"] = accid;
    m["nick"] = nick;
    m["type"] = type;
    m["create_timetag"] = joined;
    return m;
}

// A team the signed-in user "me" is in, with two others.
void putMyTeam(const std::string &tid, const std::string &name = "Team")
{
    nim::testing::putTeam(teamInfo(tid, name), true);
    // The empty nick of "me" is deliberate: it must not enter the nickname map. The types 2, 1 and
    // 0 differ so that a mixed-up member shows, and the order owner, me, dave is what
    // membersAndNicks() expects back.
    nim::testing::putTeamMembers(
        tid, {member("owner", "Boss", 2), member("me", "", 1), member("dave", "Davy", 0)});
}

} // namespace

// Team list, members and nicknames, team operations and notifications against our IM layer.
class TestTeams : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots in declaration order. A slot ending in _data fills the table
    // for the slot with the same stem, and init() runs before each test function and again before
    // each table row.
    void init();
    void muteRule_data();
    void muteRule();
    void teamListKeepsValidTeams();
    void membersAndNicks();
    void teamNameFromCacheThenBlockingQuery();
    void operationTexts_data();
    void operationTexts();
    void operationsWithoutSdkLogin();
    void createAndQuitRefreshConversations();
    void selfNick();
    void applyJoin_data();
    void applyJoin();
    void applyJoinCompletesOnce();
    void memberNotifications();
    void aTeamMadeOrJoinedIsAConversationAtOnce();
};

// Several tests end with sdkLoggedIn false, and the sign-in at the end is what makes the next one
// start signed in. It must leave no recorded calls behind: selfNick() and
// operationsWithoutSdkLogin() expect calls() to be empty without clearing it first.
void TestTeams::init()
{
    service()->cleanup();
    nim::testing::reset();
    // These containers are read directly by the tests. A leftover name in teamCache, for instance,
    // would let getTeamName() answer without the query a test is counting.
    service()->teamCache.clear();
    service()->teamList.clear();
    service()->teamMembers.clear();
    service()->teamMemberNicks.clear();
    QVERIFY(testsupport::signInToSdk(service()));
}

// Taken together the rows describe an "or": either field being 1 mutes the team. The row with
// mute_type 2 shows that the value is compared with 1 and not merely with zero, and the last row
// covers a team with neither key.
void TestTeams::muteRule_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("muted");
    QTest::newRow("mute_all 1 wins") << QByteArray(R"({"mute_all":1,"mute_type":0})") << true;
    QTest::newRow("mute_all 0, mute_type 1")
        << QByteArray(R"({"mute_all":0,"mute_type":1})") << true;
    QTest::newRow("only mute_type 1") << QByteArray(R"({"mute_type":1})") << true;
    QTest::newRow("mute_type 2") << QByteArray(R"({"mute_type":2})") << false;
    QTest::newRow("nothing") << QByteArray("{}") << false;
}

void TestTeams::muteRule()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, muted);
    Json::Value info = teamInfo("1", "T");
    Json::Value extra;
    // The row's keys are laid over a plain team, so "{}" adds nothing and the info reaches the
    // service with no mute field at all.
    Json::Reader().parse(json.toStdString(), extra);
    for (const std::string &key : extra.getMemberNames())
        info[key] = extra[key];
    // This gives the team its members, which make it one of the user's. The putTeam() after it
    // replaces only the info under the same tid, so the list still holds one team.
    putMyTeam("1");
    nim::testing::putTeam(info, true);
    service()->fetchTeamList();
    QVERIFY(nim::testing::waitForIdle());
    // QCOMPARE returns from the test on failure, so first() below is not reached with an empty
    // list.
    QCOMPARE(service()->teamList.size(), 1);
    QCOMPARE(service()->teamList.first().muteAll, muted);
}

// Four teams go in and two come out: 101 and 103 are valid and joined, 102 is joined but has valid
// 0, and 104 is valid but has no members put for it.
void TestTeams::teamListKeepsValidTeams()
{
    putMyTeam("101", "Alpha");
    putMyTeam("102", "Gone");
    // Replacing the info keeps the members put just before, so 102 is dropped for its valid flag
    // and not for missing membership.
    nim::testing::putTeam(teamInfo("102", "Gone", 0), true);
    putMyTeam("103", "Gamma");
    // A team the user is not in is not listed at all.
    nim::testing::putTeam(teamInfo("104", "Other"), true);
    // Planted under the id of the invalid team, this entry shows that a list refresh adds the
    // valid teams to teamCache without emptying it or overwriting entries of teams it leaves out.
    TeamInfoData stale;
    stale.name = QStringLiteral("kept");
    service()->teamCache.insert("102", stale);

    QSignalSpy changed(service(), &NimService::teamListChanged);
    // The message has to be registered before the call that logs it. Qt Test fails the test if it
    // does not appear, so this also checks the logged count of 2.
    QTest::ignoreMessage(QtDebugMsg, "[NimService] fetchTeamList 完成，群数量: 2");
    service()->fetchTeamList();
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(changed.size(), 1);
    QCOMPARE(service()->teamList.size(), 2);
    QCOMPARE(service()->teamList.at(0).teamId, QStringLiteral("101"));
    QCOMPARE(service()->teamList.at(0).name, QStringLiteral("Alpha"));
    QCOMPARE(service()->teamList.at(0).creator, QStringLiteral("owner"));
    QCOMPARE(service()->teamList.at(0).memberCount, 3);
    QCOMPARE(service()->teamList.at(1).teamId, QStringLiteral("103"));
    QCOMPARE(service()->teamCache.value("103").name, QStringLiteral("Gamma"));
    QCOMPARE(service()->teamCache.value("102").name, QStringLiteral("kept"));
    QVERIFY(!service()->teamCache.contains("104"));

    // Without the SDK login nothing is asked and nothing follows.
    service()->sdkLoggedIn = false;
    // Clearing here makes the emptiness check below cover only the two signed-out calls. The spy
    // is not cleared, so its count staying at 1 shows that no further teamListChanged was emitted.
    nim::testing::clearCalls();
    service()->fetchTeamList();
    service()->fetchTeamMembers("101");
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::calls().isEmpty());
    QCOMPARE(changed.size(), 1);
}

void TestTeams::membersAndNicks()
{
    putMyTeam("201");
    // Before a fetch the answer is 0, which is also the type of an ordinary member such as dave,
    // so 0 alone does not tell the two cases apart.
    QCOMPARE(service()->getMyTeamMemberType("201"), 0);
    // "gone" is not among the members in the layer, so the comparison of the whole map below would
    // fail if the fetch merged nicknames into the old ones.
    service()->teamMemberNicks["201"].insert("gone", "old nick");

    QSignalSpy loaded(service(), &NimService::teamMembersLoaded);
    service()->fetchTeamMembers("201");
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(loaded.first().at(0).toString(), QStringLiteral("201"));
    const QList<TeamMemberData> members = service()->getTeamMembers("201");
    QCOMPARE(members.size(), 3);
    QCOMPARE(members.at(0).accid, QStringLiteral("owner"));
    QCOMPARE(members.at(0).type, 2);
    QCOMPARE(members.at(0).joinTime, 1700000000000LL);
    QCOMPARE(members.at(2).nick, QStringLiteral("Davy"));
    // Only non-empty nicknames, and the map is replaced.
    const QMap<QString, QString> nicks{{"owner", "Boss"}, {"dave", "Davy"}};
    QCOMPARE(service()->teamMemberNicks.value("201"), nicks);
    QCOMPARE(service()->getTeamMemberNick("201", "dave"), QStringLiteral("Davy"));
    QVERIFY(service()->getTeamMemberNick("201", "me").isEmpty());
    // The service finds the signed-in account among the fetched members: "me" was put with type 1,
    // where the same call gave 0 before the fetch.
    QCOMPARE(service()->getMyTeamMemberType("201"), 1);
    QVERIFY(service()->getTeamMembers("999").isEmpty());
    // The members' name cards are asked for.
    const auto cards = nim::testing::calls("nim_user_get_user_name_card");
    QVERIFY(!cards.isEmpty());
    QCOMPARE(cards.first().args.value("accids").toStringList(),
             QStringList({"owner", "me", "dave"}));
}

void TestTeams::teamNameFromCacheThenBlockingQuery()
{
    TeamInfoData cached;
    cached.name = QStringLiteral("Cached");
    service()->teamCache.insert("301", cached);
    // getTeamName() returns the name itself, so this test needs no waitForIdle(); the query it may
    // fall back on is the blocking one.
    QCOMPARE(service()->getTeamName("301"), QStringLiteral("Cached"));
    QVERIFY(nim::testing::calls("nim_team_query_team_info_block").isEmpty());

    // An empty cached name asks the SDK; its empty name leaves the cache entry alone.
    TeamInfoData nameless;
    // The layer's info says 3 members, so still reading 7 afterwards proves that the nameless
    // answer did not overwrite the entry.
    nameless.memberCount = 7;
    service()->teamCache.insert("302", nameless);
    nim::testing::putTeam(teamInfo("302", ""), true);
    QVERIFY(service()->getTeamName("302").isEmpty());
    QCOMPARE(nim::testing::calls("nim_team_query_team_info_block").size(), 1);
    QCOMPARE(service()->teamCache.value("302").memberCount, 7);

    // A name from the SDK is cached under the id asked for, once.
    nim::testing::putTeam(teamInfo("303", "Fresh"), true);
    QCOMPARE(service()->getTeamName("303"), QStringLiteral("Fresh"));
    QCOMPARE(service()->getTeamName("303"), QStringLiteral("Fresh"));
    // The count is cumulative: one query for 302 and one for the first request of 303. The second
    // request of 303 is answered from the cache.
    QCOMPARE(nim::testing::calls("nim_team_query_team_info_block").size(), 2);
    QCOMPARE(service()->teamCache.value("303").creator, QStringLiteral("owner"));

    // 304 is not cached, so a name could come only from the SDK. Signed out, the result is empty
    // and the query count stays at 2.
    service()->sdkLoggedIn = false;
    QVERIFY(service()->getTeamName("304").isEmpty());
    QCOMPARE(nim::testing::calls("nim_team_query_team_info_block").size(), 2);
}

using TeamOp = std::function<void(NimService *)>;
// The table stores its cells by meta type, so the std::function alias must be declared at
// namespace scope before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(TeamOp)

void TestTeams::operationTexts_data()
{
    // This is the SDK function the row's call must end in. operationTexts() uses it both to script
    // the answer and to count the calls, so a name that does not match the call would leave the
    // scripted code unused.
    QTest::addColumn<QString>("op");
    QTest::addColumn<TeamOp>("call");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("text");
    const TeamOp quit = [](NimService *s) { s->quitTeam("401"); };
    const TeamOp rename = [](NimService *s) { s->updateTeamName("401", "New name"); };
    const TeamOp announce = [](NimService *s) { s->updateTeamAnnouncement("401", "Read me"); };
    const TeamOp mute = [](NimService *s) { s->setTeamMute("401", true); };
    const TeamOp create = [](NimService *s) { s->createTeam("Fresh", {"dave"}); };
    QTest::newRow("quit ok") << "nim_team_leave_async" << quit << 200 << true << "已退出群聊";
    // Quit and create append the code to their failure text, here 804, whereas the rename,
    // announcement and mute failures below give a fixed text without it.
    QTest::newRow("quit 804") << "nim_team_leave_async" << quit << 804 << false << "退出失败: 804";
    QTest::newRow("rename ok") << "nim_team_update_team_info_async" << rename << 200 << true
                               << "群名已更新";
    QTest::newRow("rename 802") << "nim_team_update_team_info_async" << rename << 802 << false
                                << "更新失败";
    QTest::newRow("announce ok") << "nim_team_update_team_info_async" << announce << 200 << true
                                 << "公告已更新";
    QTest::newRow("announce 500") << "nim_team_update_team_info_async" << announce << 500 << false
                                  << "更新失败";
    QTest::newRow("mute ok") << "nim_team_mute_async" << mute << 200 << true << "禁言设置已更新";
    QTest::newRow("mute 802") << "nim_team_mute_async" << mute << 802 << false << "设置失败";
    // Only the failure is listed for create, because on success the second signal argument is the
    // new team's id and not a fixed text; createAndQuitRefreshConversations() checks that case.
    QTest::newRow("create 801") << "nim_team_create_team_async" << create << 801 << false
                                << "创建群失败: 801";
}

void TestTeams::operationTexts()
{
    QFETCH(QString, op);
    QFETCH(TeamOp, call);
    QFETCH(int, code);
    QFETCH(bool, success);
    QFETCH(QString, text);
    putMyTeam("401");
    // The code has to be scripted before the call, since it applies to the next answer of that
    // function.
    nim::testing::setNextResult(op, code);
    QSignalSpy result(service(), &NimService::teamOperationResult);
    call(service());
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(result.size(), 1);
    QCOMPARE(result.first().at(0).toBool(), success);
    QCOMPARE(result.first().at(1).toString(), text);
    QCOMPARE(nim::testing::calls(op).size(), 1);
    // The layer's team changed only on success.
    const Json::Value info = nim::testing::teams().at("401").info;
    // The text singles out the successful rename, because the announcement uses the same SDK
    // function. Failed renames and the announcement rows fall through to the last branch, where
    // the name must still be "Team". In the mute branch a failed call leaves mute_all missing,
    // which reads as 0, so the comparison gives false just as success is false.
    if (op == "nim_team_update_team_info_async" && text == "群名已更新")
        QCOMPARE(info["name"].asString(), std::string("New name"));
    else if (op == "nim_team_mute_async")
        QCOMPARE(info["mute_all"].asInt() == 1, success);
    else
        QCOMPARE(info["name"].asString(), std::string("Team"));
}

// The answers are checked straight after the calls with no waitForIdle(), so each refusal must be
// emitted before the call returns. Five operations report through teamOperationResult and the
// nickname change through teamNickUpdated, and none may reach the SDK.
void TestTeams::operationsWithoutSdkLogin()
{
    service()->sdkLoggedIn = false;
    QSignalSpy result(service(), &NimService::teamOperationResult);
    QSignalSpy nick(service(), &NimService::teamNickUpdated);
    service()->createTeam("T", {});
    service()->quitTeam("1");
    service()->updateTeamName("1", "n");
    service()->updateTeamAnnouncement("1", "a");
    service()->setTeamMute("1", false);
    service()->updateSelfTeamNick("1", "me");
    QCOMPARE(result.size(), 5);
    for (const QList<QVariant> &args : result) {
        QCOMPARE(args.at(0).toBool(), false);
        QCOMPARE(args.at(1).toString(), QStringLiteral("SDK未登录"));
    }
    QCOMPARE(nick.size(), 1);
    QCOMPARE(nick.first().at(1).toString(), QStringLiteral("SDK未登录"));
    QVERIFY(nim::testing::calls().isEmpty());
}

void TestTeams::createAndQuitRefreshConversations()
{
    QSignalSpy result(service(), &NimService::teamOperationResult);
    service()->createTeam("Fresh", {"dave", "erin"});
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(result.size(), 1);
    QVERIFY(result.first().at(0).toBool());
    // For a successful create this argument carries the new team's id, which the rest of the test
    // uses.
    const QString tid = result.first().at(1).toString();
    QVERIFY(!tid.isEmpty());
    const nim::CallRecord create = nim::testing::calls("nim_team_create_team_async").first();
    QCOMPARE(create.args.value("name").toString(), QStringLiteral("Fresh"));
    QCOMPARE(create.args.value("type").toInt(), 0);
    // The member_count sent is 200 although two people are invited, so it is not the number of
    // invitees.
    QCOMPARE(create.args.value("member_count").toInt(), 200);
    QCOMPARE(create.args.value("ids").toStringList(), QStringList({"dave", "erin"}));
    QVERIFY(create.args.value("postscript").toString().isEmpty());
    QCOMPARE(nim::testing::calls("nim_session_query_all_recent_session_async").size(), 1);
    // The creator counts as a member too: "me", dave and erin make 3. After the successful leave
    // at the end 2 remain, and the team itself still exists.
    QCOMPARE(nim::testing::teams().at(tid.toStdString()).members.size(), size_t(3));

    // A failed leave does not refresh the conversations; a successful one does.
    nim::testing::clearCalls();
    // A scripted result is used up by one answer. The first quit gets 803 and the second, with
    // nothing scripted, succeeds. Because the calls were cleared above, the single conversation
    // query at the end belongs to the second quit.
    nim::testing::setNextResult("nim_team_leave_async", 803);
    service()->quitTeam(tid);
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::calls("nim_session_query_all_recent_session_async").isEmpty());
    service()->quitTeam(tid);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(result.last().at(1).toString(), QStringLiteral("已退出群聊"));
    QCOMPARE(nim::testing::calls("nim_session_query_all_recent_session_async").size(), 1);
    QCOMPARE(nim::testing::teams().at(tid.toStdString()).members.size(), size_t(2));
}

void TestTeams::selfNick()
{
    putMyTeam("501");
    QSignalSpy nick(service(), &NimService::teamNickUpdated);
    // An empty team id is refused at once, even when signed in, and before any SDK call is made.
    service()->updateSelfTeamNick(QString(), "x");
    QCOMPARE(nick.size(), 1);
    QCOMPARE(nick.first().at(1).toString(), QStringLiteral("群ID为空"));
    QVERIFY(nim::testing::calls().isEmpty());

    nim::testing::setNextResult("nim_team_update_my_property_async", 417);
    service()->updateSelfTeamNick("501", "Mimi");
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nick.last().at(0).toBool(), false);
    QCOMPARE(nick.last().at(1).toString(), QStringLiteral("保存失败（417）"));
    // A failed save must not trigger a member fetch. This also makes the count of 1 further down
    // belong to the successful save alone.
    QVERIFY(nim::testing::calls("nim_team_query_team_members_async").isEmpty());

    QTest::ignoreMessage(QtDebugMsg, "[NimService] 修改群昵称结果: 200 team: 501 nick: Mimi");
    service()->updateSelfTeamNick("501", "Mimi");
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nick.last().at(0).toBool(), true);
    QCOMPARE(nick.last().at(1).toString(), QStringLiteral("保存成功"));
    // The failed attempt was recorded as well, so last() is needed to look at the successful one.
    const nim::CallRecord call = nim::testing::calls("nim_team_update_my_property_async").last();
    QCOMPARE(call.args.value("tid").toString(), QStringLiteral("501"));
    QCOMPARE(call.args.value("nick").toString(), QStringLiteral("Mimi"));
    // The members were fetched again and now carry the new nickname.
    QCOMPARE(nim::testing::calls("nim_team_query_team_members_async").size(), 1);
    QCOMPARE(service()->getTeamMemberNick("501", "me"), QStringLiteral("Mimi"));
}

// Joined is not the same as code 200: 809 also counts, since the user is already a member. 808
// does not, as approval is still pending. The callback receives the raw code too, so a caller can
// tell 808 from 803.
void TestTeams::applyJoin_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("joined");
    QTest::newRow("joined") << 200 << true;
    QTest::newRow("already in") << 809 << true;
    QTest::newRow("awaits approval") << 808 << false;
    QTest::newRow("refused") << 803 << false;
}

void TestTeams::applyJoin()
{
    QFETCH(int, code);
    QFETCH(bool, joined);
    nim::testing::putTeam(teamInfo("601", "Open"), false);
    nim::testing::setNextResult("nim_team_apply_join_async", code);
    QList<QPair<bool, int>> answers;
    // The callback writes to a local list by reference, so it has to run before the test returns;
    // waitForIdle() below sees to that.
    service()->applyJoinTeam("601", "let me in", [&answers](bool ok, int c) {
        answers.append({ok, c});
    });
    QVERIFY(nim::testing::waitForIdle());
    // Comparing the whole list checks the flag, the code and that the callback ran exactly once.
    // The extra parentheses keep the commas in the type and the braces from being read as further
    // macro arguments.
    QCOMPARE(answers, (QList<QPair<bool, int>>{{joined, code}}));
    QCOMPARE(nim::testing::calls("nim_team_apply_join_async").first().args.value("reason"),
             QVariant("let me in"));
}

void TestTeams::applyJoinCompletesOnce()
{
    QList<QPair<bool, int>> answers;
    auto record = [&answers](bool ok, int c) { answers.append({ok, c}); };
    service()->sdkLoggedIn = false;
    service()->applyJoinTeam("602", "hi", record);
    // Signed out, the callback runs before applyJoinTeam() returns, with the code -1 in place of
    // an SDK code.
    QCOMPARE(answers, (QList<QPair<bool, int>>{{false, -1}}));
    // A null callback must be accepted on this path as well; there is then nobody to tell, and
    // still no SDK call.
    service()->applyJoinTeam("602", "hi", nullptr);
    QVERIFY(nim::testing::calls().isEmpty());

    service()->sdkLoggedIn = true;
    // Without this the {false, -1} answer from the signed-out part would remain and the final
    // comparison would see two entries.
    answers.clear();
    nim::testing::putTeam(teamInfo("602", "Open"), false);
    // The layer answers the single request twice with 809, and only the first answer may reach the
    // callback.
    nim::testing::answerTwice("nim_team_apply_join_async", 809);
    service()->applyJoinTeam("602", "hi", record);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(answers, (QList<QPair<bool, int>>{{true, 809}}));
}

void TestTeams::memberNotifications()
{
    putMyTeam("701");
    service()->fetchTeamMembers("701");
    QVERIFY(nim::testing::waitForIdle());
    // Another change in the layer, so the refetch is visible.
    nim::testing::putTeamMembers(
        "701", {member("owner", "Boss", 2), member("me", "", 1), member("dave", "Dave2", 0)});
    // The initial fetch is wiped from the record, so the member query counts below start from zero
    // and run 1, 2, 3 and again 3.
    nim::testing::clearCalls();

    // One event object is changed and injected again throughout the test, so fields not set anew
    // keep their earlier values; res_code, for example, stays 200.
    nim::TeamEvent event;
    event.res_code = 200;
    event.notification_id = nim::Team::kNotifyMemberPropertyChanged;
    event.team_id = "701";
    event.member_property["accid"] = "dave";
    event.member_property["nick"] = "Dave2";
    QSignalSpy loaded(service(), &NimService::teamMembersLoaded);
    nim::testing::injectTeamEvent(event);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(service()->getTeamMemberNick("701", "dave"), QStringLiteral("Dave2"));
    QCOMPARE(nim::testing::calls("nim_team_query_team_members_async").size(), 1);
    QCOMPARE(loaded.size(), 1);

    // 1002 for a team never fetched: the nick is kept and the team's members fetched.
    event.notification_id = nim::Team::kNotifyMyPropertyChanged;
    event.team_id = "702";
    event.member_property["accid"] = "me";
    event.member_property["nick"] = "Myself";
    nim::testing::injectTeamEvent(event);
    QVERIFY(nim::testing::waitForIdle());
    // The count covers the whole test: one fetch for 701 and one for 702. The next line checks
    // that the latest was for the new team.
    QCOMPARE(nim::testing::calls("nim_team_query_team_members_async").size(), 2);
    QCOMPARE(nim::testing::calls("nim_team_query_team_members_async").last().args.value("tid"),
             QVariant("702"));

    // An empty nick changes no nickname but still logs and refetches.
    event.notification_id = nim::Team::kNotifyMemberPropertyChanged;
    event.team_id = "701";
    event.member_property["accid"] = "owner";
    event.member_property["nick"] = "";
    // The expected text ends in a space because the nickname printed after the account is empty.
    // It must match exactly or the test fails.
    QTest::ignoreMessage(QtDebugMsg, "[NimService] 群成员信息变更: 701 owner ");
    nim::testing::injectTeamEvent(event);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nim::testing::calls("nim_team_query_team_members_async").size(), 3);
    // The fetch that follows also reads "Boss" from the layer, so the name has to survive both the
    // empty notice and the replacement of the map.
    QCOMPARE(service()->getTeamMemberNick("701", "owner"), QStringLiteral("Boss"));

    // Other notifications and events without an account are ignored.
    event.notification_id = 2000;
    // This event still names team 701 and the account "owner", so its notification id is the only
    // reason to ignore it. The next one has an accepted id but an empty account. One wait covers
    // both, and the count must stay at 3.
    nim::testing::injectTeamEvent(event);
    event.notification_id = nim::Team::kNotifyMemberPropertyChanged;
    event.member_property["accid"] = "";
    nim::testing::injectTeamEvent(event);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nim::testing::calls("nim_team_query_team_members_async").size(), 3);
}

// A team the user makes, or one another member adds the user to, is a conversation at once: its
// row with its name, and the team list search and "my teams" read; a LAN room's team is the
// room's and none of these.
void TestTeams::aTeamMadeOrJoinedIsAConversationAtOnce()
{
    // Returns a copy of the matching conversation, or a default one when there is none, so an
    // empty conversationId further down means "not found".
    const auto row = [](const QString &id) {
        for (const ConversationInfo &c : service()->conversationList) {
            if (c.conversationId == id)
                return c;
        }
        return ConversationInfo();
    };
    const auto listed = [](const QString &id) {
        for (const TeamInfoData &t : service()->teamList) {
            if (t.teamId == id)
                return true;
        }
        return false;
    };
    QSignalSpy result(service(), &NimService::teamOperationResult);
    service()->createTeam("Fresh", {"dave"});
    QVERIFY(nim::testing::waitForIdle());
    // value() gives an empty result where an index would be out of range, so a missing signal
    // fails the check below instead of stopping the program.
    const QString made = result.value(0).value(1).toString();
    QVERIFY(!made.isEmpty());
    QCOMPARE(row(made).name, QStringLiteral("Fresh"));
    QVERIFY(row(made).isTeam);
    // The test never calls fetchTeamList() itself, so the team must have entered the list as a
    // result of creating it.
    QVERIFY(listed(made));

    // Added by another member: the notice brings the team's information.
    nim::TeamEvent event;
    event.res_code = 200;
    event.notification_id = nim::Team::kNotifyInvite;
    event.team_id = "801";
    event.team_info = teamInfo("801", "Readers");
    // The team is put into the layer before the notice is injected, so a query the service makes
    // in response can find it.
    putMyTeam("801", "Readers");
    nim::testing::injectTeamEvent(event);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(row("801").name, QStringLiteral("Readers"));
    QVERIFY(listed("801"));

    // Apart from the id and the name, everything matches the notice for 801. Here the outcome is
    // reversed: no row, no entry in the team list, and IntranetService recognises the id as one of
    // its own.
    event.team_id = "802";
    event.team_info = teamInfo("802", "Corva");
    putMyTeam("802", "Corva");
    nim::testing::injectTeamEvent(event);
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(row("802").conversationId.isEmpty());
    QVERIFY(!listed("802"));
    QVERIFY(IntranetService::isIntranetTeam("802"));
}

// The class uses Q_OBJECT inside a .cpp file, so the moc output has to be included after the class
// definition, as the last include does.
NUVARIN_TEST_MAIN(TestTeams)
#include "tst_teams.moc"
