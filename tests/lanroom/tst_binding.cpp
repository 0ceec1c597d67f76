#include "app/NimService.h"
#include "core/Paths.h"
#include "devserver/FakeBackend.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/LanRoomFixture.h"
#include "support/LogCapture.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

using testsupport::lanSeams;

namespace {

// Shared by the back end's account and the signed-in user, so requests are accepted unless a test
// changes one side. The log check searches for this same text.
const QString kToken = QStringLiteral("sess-5b1e-77c2-token");
const QString kEnsure = FakeBackend::intranetPath("room/ensure");
const QString kMyRooms = FakeBackend::intranetPath("my-rooms");

// Created in initTestCase() and emptied in init(), so a match in logged() comes from the running
// test.
std::unique_ptr<testsupport::LogCapture> logLines;

NimService *service()
{
    return NimService::instance();
}

// The raw file, not the parsed lists, so that even a rewrite with equal content can show. A file
// that can't be opened reads as empty.
QByteArray registryBytes()
{
    QFile file(paths::intranetRegistryFile());
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Matches the beginning of a line only, so callers can leave out the part that varies.
bool logged(const QString &start)
{
    for (const QString &line : logLines->lines())
        if (line.startsWith(start))
            return true;
    return false;
}

// A team of our IM layer with "me" in it, as the back end would have made for a room.
QString createTeam(const QString &name)
{
    // The callback writes into this local by reference, so the layer must be idle before the
    // function returns. A failed creation leaves it empty.
    QString created;
    service()->createTeamForIntranet(name, [&created](bool ok, const QString &teamId) {
        if (ok)
            created = teamId;
    });
    nim::testing::waitForIdle();
    return created;
}

// A team of our IM layer that "me" is not in yet.
void putForeignTeam(const QString &teamId)
{
    Json::Value info;
    info["tid"] = teamId.toStdString();
    info["name"] = "card team";
    info["creator"] = "other";
    nim::testing::putTeam(info, true);
}

nim::SessionData teamSession(const QString &teamId)
{
    nim::SessionData session;
    session.id = teamId.toStdString();
    session.type = nim::kSessionTypeTeam;
    return session;
}

QStringList sessionIds()
{
    QStringList ids;
    for (const nim::SessionData &session : nim::testing::sessions())
        ids.append(QString::fromStdString(session.id));
    return ids;
}

// One entry per recorded call, in call order. Comparing with a one-element list therefore also
// proves that the call was made exactly once.
QStringList calledWith(const QString &op, const QString &arg)
{
    QStringList values;
    for (const nim::CallRecord &call : nim::testing::calls(op))
        values.append(call.args.value(arg).toString());
    return values;
}

} // namespace

// The room bound to its IM team through the intranet API of the stand-in back end, the registry
// of room and card teams, and joining a card's team.
class TestBinding : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void requestsCarryTheSessionToken();
    void failedEnsureIsRetriedEveryThirdTick_data();
    void failedEnsureIsRetriedEveryThirdTick();
    void answerAfterStopBindsNothing();
    void sameTeamDropsNothing();
    void boundTeamNamesTheRoom();
    void newTeamDropsStaleRoomTeamsOnly();
    void myRoomsBindsTheFirstRoom_data();
    void myRoomsBindsTheFirstRoom();
    void join_data();
    void join();
    void removingAnAbsentIdWritesNothing();

private:
    void startRoom();
    // Ticks the room until its tick count reaches `count`.
    void tickTo(int count);
    // Counts since init() cleared the requests, so it covers each run of the room within one test.
    int ensures() const { return m_backend.requestsTo("POST", kEnsure).size(); }

    FakeBackend m_backend;
    // Points at the account held by m_backend. It is set once in initTestCase() and used by every
    // test to change that account's answers.
    FakeAccount *m_account = nullptr;
    MdnsBus m_bus;
    testsupport::ManualClock m_clock;
    // Declared after the bus and the clock its seams are built on, so it is destroyed before them.
    std::unique_ptr<IntranetService> m_room;
};

void TestBinding::initTestCase()
{
    QVERIFY(m_backend.listenLocal());
    FakeAccount account;
    account.userId = 7;
    account.username = "13800000007";
    account.accid = "me";
    account.token = kToken;
    m_account = &m_backend.addAccount(account);
    logLines = std::make_unique<testsupport::LogCapture>();
}

// Order matters: the old registry goes before a room can read it, and the back end is reset to no
// ensured room and no rooms, so a test that sets nothing starts unbound.
void TestBinding::init()
{
    QFile::remove(paths::intranetRegistryFile());
    QVERIFY(testsupport::signInToSdk(service()));
    service()->currentUser.token = kToken;
    m_backend.clearRequests();
    m_backend.clearFaults();
    m_backend.setEnsuredRoom(*m_account, {});
    m_backend.setMyRooms(*m_account, {});
    logLines->clear();

    IntranetSeams seams = lanSeams(m_bus, m_clock, "me");
    seams.identity = nullptr; // the signed-in user, with its session token
    seams.intranetApiBase = m_backend.baseUrl() + "/intranet/";
    m_room = std::make_unique<IntranetService>(testsupport::programIm(), seams);
}

void TestBinding::cleanup()
{
    m_room.reset();
}

// Starts the room and returns once both opening requests are answered and the IM calls they led to
// are done. It needs a signed-in user, since otherwise no request goes out and the wait fails.
void TestBinding::startRoom()
{
    // Taken before the start because a test may have run the room already: with one my-rooms
    // request recorded, the wait is for the second.
    const int before = m_backend.requestsTo("GET", kMyRooms).size();
    m_room->start();
    QVERIFY(m_room->running);
    // Both answers handled: each logs its "[intraHttp]" line before its handler runs.
    TRY_VERIFY(m_backend.requestsTo("GET", kMyRooms).size() == before + 1 &&
               logged("[intraHttp] GET my-rooms") && !m_room->ensureRequested);
    QVERIFY(nim::testing::waitForIdle());
}

// The count is absolute, not a number of further ticks: tickTo(2) followed by tickTo(3) ticks once
// more. Ticks run back to back, and only then is a pending ensure waited for.
void TestBinding::tickTo(int count)
{
    while (m_room->tickCount < count)
        m_room->onTick();
    TRY_VERIFY(!m_room->ensureRequested);
    QVERIFY(nim::testing::waitForIdle());
}

void TestBinding::requestsCarryTheSessionToken()
{
    const QString team = createTeam("room");
    m_backend.setEnsuredRoom(*m_account, {team, "net-1", "master", false});

    // Not signed in to the IM layer: nothing is asked.
    service()->sdkLoggedIn = false;
    // Not startRoom(), which would wait for requests that must not come here.
    m_room->start();
    tickTo(3);
    // Three ticks reach the moment an unbound room would retry. The pause gives a request sent by
    // mistake time to arrive before the list is checked.
    QTest::qWait(100);
    QVERIFY(m_backend.requests().isEmpty());
    m_room->stop();

    service()->sdkLoggedIn = true;
    startRoom();
    QCOMPARE(m_room->boundTeamId, team);
    QCOMPARE(m_room->networkKey, QString("net-1"));
    QCOMPARE(m_room->masterAccid, QString("master"));

    // value(0) yields an empty record when nothing was sent, so the comparisons below fail instead
    // of reading past the end.
    const RecordedRequest ensure = m_backend.requestsTo("POST", kEnsure).value(0);
    QCOMPARE(ensure.body, QByteArray("{}"));
    QCOMPARE(ensure.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(ensure.header("Accept"), QByteArray("application/json"));
    QCOMPARE(ensure.header("authorization"), "Bearer " + kToken.toUtf8());
    const RecordedRequest rooms = m_backend.requestsTo("GET", kMyRooms).value(0);
    QVERIFY(rooms.body.isEmpty());
    QCOMPARE(rooms.header("authorization"), "Bearer " + kToken.toUtf8());

    // The log names the calls and the account, never the token.
    QVERIFY(logged("[intranet] ensure begin selfAccid=me"));
    QVERIFY(logged("[intranet] ensure ok teamId=" + team));
    for (const QString &line : logLines->lines()) {
        QVERIFY2(!line.contains(kToken), qPrintable(line));
        QVERIFY2(!line.contains("Bearer"), qPrintable(line));
        // The network key is kept out of the log as well as the token.
        QVERIFY2(!line.contains("net-1"), qPrintable(line));
    }
}

void TestBinding::failedEnsureIsRetriedEveryThirdTick_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("refused token") << "token";
    QTest::newRow("HTTP 500") << "500";
    QTest::newRow("blank teamId") << "teamId";
    QTest::newRow("blank networkKey") << "networkKey";
}

// Each fault spoils only the first ensure: the room must stay unbound and the registry empty, then
// recover by itself without a restart.
void TestBinding::failedEnsureIsRetriedEveryThirdTick()
{
    QFETCH(QString, fault);
    const QString team = createTeam("room");
    FakeBackend::FakeRoom room{team, "net-1", "master"};
    // The back end still knows the account by kToken, so this one is refused.
    if (fault == "token")
        service()->currentUser.token = "sess-stale";
    // The fault is not cleared before the retry, so the test relies on it applying to a single
    // request.
    if (fault == "500")
        m_backend.injectFault("POST", kEnsure, FakeReply::httpStatus(500));
    // Spaces only: an id that is blank after trimming must count as missing, just like an empty
    // one.
    if (fault == "teamId")
        room.teamId = "   ";
    if (fault == "networkKey")
        room.networkKey = "";
    m_backend.setEnsuredRoom(*m_account, room);

    startRoom();
    QCOMPARE(ensures(), 1);
    QVERIFY(m_room->boundTeamId.isEmpty());
    QVERIFY(IntranetService::intranetTeamIds("me").isEmpty());

    // Repaired now; the next ensure goes out on the third tick only.
    service()->currentUser.token = kToken;
    m_backend.setEnsuredRoom(*m_account, {team, "net-1", "master"});
    tickTo(2);
    QCOMPARE(ensures(), 1);
    tickTo(3);
    QCOMPARE(ensures(), 2);
    QCOMPARE(m_room->boundTeamId, team);
    QCOMPARE(IntranetService::intranetTeamIds("me"), QStringList{team});
}

// An answer that arrives late must not bind a stopped room, yet the my-rooms answer still fills
// the registry, which belongs to the account and not to the run.
void TestBinding::answerAfterStopBindsNothing()
{
    const QString team = createTeam("room");
    m_backend.setEnsuredRoom(*m_account, {team, "net-1", "master"});
    m_backend.setMyRooms(*m_account, {team});
    // Stopped with no wait in between, so both answers are handled after the stop.
    m_room->start();
    m_room->stop();
    TRY_VERIFY(logged("[intraHttp] POST room/ensure") && logged("[intraHttp] GET my-rooms"));
    QVERIFY(m_room->boundTeamId.isEmpty());
    QVERIFY(m_room->networkKey.isEmpty());
    QVERIFY(!m_room->ensureRequested);
    // The account's rooms are still known for routing.
    QCOMPARE(IntranetService::intranetTeamIds("me"), QStringList{team});

    // The next run asks again and binds.
    startRoom();
    // One ensure from the stopped run and one from this run.
    QCOMPARE(ensures(), 2);
    QCOMPARE(m_room->boundTeamId, team);
}

void TestBinding::sameTeamDropsNothing()
{
    const QString team = createTeam("room");
    const QString card = createTeam("card");
    m_backend.setEnsuredRoom(*m_account, {team, "net-1", "master"});
    IntranetService::addCardTeamId("me", card);
    nim::testing::setSessions({teamSession(team), teamSession(card)});
    startRoom();
    QCOMPARE(m_room->boundTeamId, team);

    // Bound: asked again on the thirtieth tick only, and the same answer changes nothing.
    nim::testing::clearCalls();
    // Compared byte for byte after the second answer, to show that the registry was left as it
    // was.
    const QByteArray registry = registryBytes();
    tickTo(29);
    // A bound room skips the three-tick retry: ticks 3, 6 and so on up to 27 have passed without
    // another ensure.
    QCOMPARE(ensures(), 1);
    tickTo(30);
    QCOMPARE(ensures(), 2);
    QCOMPARE(m_room->boundTeamId, team);
    QCOMPARE(registryBytes(), registry);
    QCOMPARE(sessionIds(), QStringList({team, card}));
    QVERIFY(nim::testing::calls("nim_session_delete_recent_session_async").isEmpty());
    QVERIFY(nim::testing::calls("nim_session_query_all_recent_session_async").isEmpty());
    // The calls were cleared after the first binding, so these belong to the ticks: an unchanged
    // answer still reads the team's latest messages, at most 50, and its members, once each.
    QCOMPARE(calledWith("nim_msglog_query_msg_online_async", "id"), QStringList{team});
    QCOMPARE(calledWith("nim_msglog_query_msg_online_async", "limit"), QStringList{"50"});
    QCOMPARE(calledWith("nim_team_query_team_members_async", "tid"), QStringList{team});
}

// Unbound, the room is named by the smallest account it sees; once bound, by its team, whoever is
// online, and what the room held before moves under the team, in the file too.
void TestBinding::boundTeamNamesTheRoom()
{
    // init() left the account without a room, so the ensure binds nothing and the only account
    // seen is "me".
    startRoom();
    QCOMPARE(m_room->domain, QString("LAN-me"));
    m_room->sendText("before the team");
    // The guid finds this message again in the history file after its domain has changed.
    const QString early = m_room->recentMessages.last().guid;
    QCOMPARE(m_room->recentMessages.last().domain, QString("LAN-me"));

    const QString team = createTeam("room");
    m_backend.setEnsuredRoom(*m_account, {team, "net-1", "master"});
    tickTo(3);
    QCOMPARE(m_room->boundTeamId, team);
    const QString named = "TEAM-" + team;
    QCOMPARE(m_room->domain, named);
    QCOMPARE(m_room->recentMessages.size(), 1);
    QCOMPARE(m_room->recentMessages.first().domain, named);

    // A peer with a smaller account leaves the name as it is.
    m_bus.inject(testsupport::peerAnswer("a", 1, {"accid=a"}, "127.0.0.1"), "127.0.0.1");
    m_bus.settle();
    QCOMPARE(m_room->peerList.size(), 1);
    // Unbound, the room would now be called LAN-a, because "a" sorts before "me".
    QCOMPARE(m_room->domain, named);
    m_room->sendText("after");
    QCOMPARE(m_room->recentMessages.last().domain, named);

    QFile file(m_room->cacheDir() + "/history.json");
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Stays empty if the message is not in the file, so a lost message fails the comparison as a
    // wrong domain does.
    QString filed;
    for (const QJsonValue &item : QJsonDocument::fromJson(file.readAll()).array()) {
        if (item.toObject().value("guid").toString() == early)
            filed = item.toObject().value("domain").toString();
    }
    QCOMPARE(filed, named);
}

// Four teams take part: first is bound, other is an older room team, card was joined through a
// card, and next replaces first. Only first and other may lose their registry entry and
// conversation.
void TestBinding::newTeamDropsStaleRoomTeamsOnly()
{
    const QString first = createTeam("room A");
    const QString next = createTeam("room N");
    // A room team of an earlier network: a team of ours, known here as the others are, so that
    // its row does not wait for the server to tell its kind.
    const QString other = createTeam("room O");
    const QString card = "30900001";
    putForeignTeam(card);
    m_backend.setEnsuredRoom(*m_account, {first, "net-1", "master"});
    nim::testing::setSessions(
        {teamSession(first), teamSession(other), teamSession(card), teamSession(next)});
    startRoom();
    QCOMPARE(m_room->boundTeamId, first);
    // Added after the first binding, so that it is the later change of team that has to drop it.
    IntranetService::addIntranetTeamId("me", other);

    // The user joins a card's team.
    QSignalSpy opened(m_room.get(), &IntranetService::openTeamChat);
    m_room->requestJoinTeam(card);
    TRY_COMPARE(opened.size(), 1);
    QCOMPARE(IntranetService::cardTeamIds("me"), QStringList{card});

    // The network's team changes.
    m_backend.setEnsuredRoom(*m_account, {next, "net-2", "master"});
    nim::testing::clearCalls();
    // The room is bound, so the new answer is only asked for on the thirtieth tick.
    tickTo(30);
    TRY_COMPARE(m_room->boundTeamId, next);
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(m_room->networkKey, QString("net-2"));
    QCOMPARE(IntranetService::intranetTeamIds("me"), QStringList{next});
    QCOMPARE(IntranetService::cardTeamIds("me"), QStringList{card});
    QVERIFY(IntranetService::isIntranetTeam(card));
    QVERIFY(!IntranetService::isIntranetTeam(first));
    QVERIFY(!IntranetService::isIntranetTeam(other));
    // The stale teams' conversations are gone from our IM layer and the list is asked again;
    // the user stays a member of every team.
    QCOMPARE(sessionIds(), QStringList({card, next}));
    QCOMPARE(calledWith("nim_session_delete_recent_session_async", "id"),
             QStringList({first, other}));
    QVERIFY(!nim::testing::calls("nim_session_query_all_recent_session_async").isEmpty());
    QVERIFY(nim::testing::calls("nim_team_leave_async").isEmpty());
    QCOMPARE(calledWith("nim_msglog_query_msg_online_async", "id"), QStringList{next});
    QCOMPARE(calledWith("nim_team_query_team_members_async", "tid"), QStringList{next});
}

void TestBinding::myRoomsBindsTheFirstRoom_data()
{
    QTest::addColumn<bool>("wrapped");
    QTest::newRow("bare array") << false;
    QTest::newRow("rooms object") << true;
}

// The ids are trimmed and empty ones skipped: " 30800001 ", "" and "30800002\t" leave two teams,
// and the first of them is bound. The logged count of 3 is taken before the empty entry is
// dropped.
void TestBinding::myRoomsBindsTheFirstRoom()
{
    QFETCH(bool, wrapped);
    // No room for this network: only my-rooms can bind.
    m_backend.setMyRooms(*m_account, {" 30800001 ", "", "30800002\t"}, wrapped);
    startRoom();
    QVERIFY(logged("[intranet] my-rooms count=3"));
    QCOMPARE(m_room->boundTeamId, QString("30800001"));
    QCOMPARE(IntranetService::intranetTeamIds("me"), QStringList({"30800001", "30800002"}));
    QCOMPARE(calledWith("nim_msglog_query_msg_online_async", "id"), QStringList{"30800001"});
    QCOMPARE(calledWith("nim_team_query_team_members_async", "tid"), QStringList{"30800001"});
}

void TestBinding::join_data()
{
    QTest::addColumn<int>("scripted"); // 0: the layer answers by itself
    QTest::addColumn<bool>("member");  // "me" is in the team already
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("joined");

    QTest::newRow("200") << 0 << false << true << "已加入群聊" << true;
    // Nothing is scripted here: the layer refuses because "me" is already a member, and the room
    // treats that as joined.
    QTest::newRow("809 already a member") << 0 << true << true << "已加入群聊" << true;
    QTest::newRow("808 waits for an administrator")
        << 808 << false << true << "申请已提交，等待群管理员验证" << false;
    QTest::newRow("803") << 803 << false << true << "加入失败（803）" << false;
    QTest::newRow("logged out") << 0 << false << false << "加入失败（-1）" << false;
}

void TestBinding::join()
{
    QFETCH(int, scripted);
    QFETCH(bool, member);
    QFETCH(bool, signedIn);
    QFETCH(QString, text);
    QFETCH(bool, joined);

    const QString team = member ? createTeam("card") : QString("30700001");
    if (!member)
        putForeignTeam(team);
    if (scripted)
        nim::testing::setNextResult("nim_team_apply_join_async", scripted);
    service()->sdkLoggedIn = signedIn;
    // Not startRoom(), since the signed-out row sends no requests to wait for.
    m_room->start();
    QSignalSpy texts(m_room.get(), &IntranetService::teamOperationMessage);
    QSignalSpy opened(m_room.get(), &IntranetService::openTeamChat);
    QSignalSpy results(m_room.get(), &IntranetService::joinTeamResult);

    m_room->requestJoinTeam(team);
    TRY_COMPARE(texts.size(), 1);
    QVERIFY(nim::testing::waitForIdle());
    // Checked again once the layer is idle, to catch a second text for the same join.
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts.first().first().toString(), text);
    QCOMPARE(opened.size(), joined ? 1 : 0);
    if (joined)
        QCOMPARE(opened.first().first().toString(), team);
    // The two signals exclude each other: success opens the chat, and failure reports the team
    // with false.
    QCOMPARE(results.size(), joined ? 0 : 1);
    if (!joined)
        QCOMPARE(results.first(), (QList<QVariant>{team, false}));
    QCOMPARE(IntranetService::isTeamJoined(team), joined);
    QCOMPARE(IntranetService::cardTeamIds("me"), joined ? QStringList{team} : QStringList());
    // A joined card team goes into the card list only, never among the room teams.
    QVERIFY(IntranetService::intranetTeamIds("me").isEmpty());
    // Signed in again, so that the silence below is due to the empty id and not to the missing
    // sign-in.
    service()->sdkLoggedIn = true;

    // An empty id asks nothing.
    nim::testing::clearCalls();
    m_room->requestJoinTeam(QString());
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::calls("nim_team_apply_join_async").isEmpty());
    QCOMPARE(texts.size(), 1);
}

void TestBinding::removingAnAbsentIdWritesNothing()
{
    QDir().mkpath(paths::intranetCacheDir());
    // The quotes, stray spaces, gap and repeated id are deliberate: the service would hardly write
    // the list this way, so unchanged bytes mean that nothing was written.
    const QByteArray handWritten = "[General]\nIntranetTeamIds_me=\"11, 22,,22 \"\n"
                                   "IntranetCardTeamIds_me=33\n";
    {
        QFile file(paths::intranetRegistryFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(handWritten);
    }
    // Read as a clean list: "11, 22,,22 " is split at the commas, trimmed, and stripped of the
    // empty entry and the second 22.
    QCOMPARE(IntranetService::intranetTeamIds("me"), QStringList({"11", "22"}));
    IntranetService::removeIntranetTeamId("me", "44");
    IntranetService::removeIntranetTeamId("me", "33"); // a card team is not a room team
    // A blank account matches no list, even though 11 is registered for "me".
    IntranetService::removeIntranetTeamId(" ", "11");
    QCOMPARE(registryBytes(), handWritten);

    // An id that is present does get removed, and the card list in the same file survives the
    // write.
    IntranetService::removeIntranetTeamId("me", "22");
    QCOMPARE(IntranetService::intranetTeamIds("me"), QStringList{"11"});
    QCOMPARE(IntranetService::cardTeamIds("me"), QStringList{"33"});
    // The lookup covers both lists: 33 is a card team only and is still found.
    QVERIFY(IntranetService::hasIntranetTeamId("me", "33"));
    QVERIFY(!IntranetService::hasIntranetTeamId("me", "22"));
}

NUVARIN_TEST_MAIN(TestBinding)
#include "tst_binding.moc"
