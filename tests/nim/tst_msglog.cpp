/*
 * Checks queries of the local message log and of the server's history, the keyword search, and a
 * team creation that is answered twice. The init slot signs in as "me" and fills the log with five
 * messages, against which the expected ids of the tests are worked out. The log and the server are
 * two stores: an online query reads the server's and touches the log just when asked to save.
 * Answers come through callbacks, so a test waits with waitForIdle or a semaphore and mostly keeps
 * its results in shared pointers that the callback holds too.
 */
#include "platform/nim/Client.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QDir>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// Signs in as "me", the account that is one end of the one-to-one messages below. No callback is
// passed, so success is read from the engine's state once it is idle.
void loginEngine()
{
    QVERIFY(nim::Client::Init("key", QDir::tempPath().toStdString() + "/nim_msglog_test", "",
                              nim::SDKConfig()));
    nim::Client::Login("key", "me", "token", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::clientState().loggedIn);
}

// For a team message `to` is the team's id. The body is built from the message id, and the keyword
// search tests rely on that wording.
nim::IMMessage logged(const std::string &from, const std::string &to, const std::string &id,
                      int64_t ms, int toType = nim::kSessionTypeP2P)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = to;
    m.to_type = toType;
    m.client_msg_id = id;
    m.time = ms;
    m.msg_body = "Body of " + id;
    return m;
}

// Declared ahead because queryOnline uses it before its definition.
std::vector<std::string> idsOf(const nim::QueryMsglogResult &result);

// A count of 0 marks a query that was refused or not answered, which the code and ids alone would
// not tell.
struct OnlineAnswer
{
    int code = 0;
    std::string id;
    std::vector<std::string> ids;
    int count = 0;
};

// One online query, answered before it returns.
OnlineAnswer queryOnline(const std::string &id, int toType, int limit, int64_t from, int64_t end,
                         int64_t endMsgId = 0, bool reverse = false, bool save = false)
{
    // The callback shares ownership of the answer and its mutex, so one that arrives after this
    // function returned still writes to live memory.
    auto answer = std::make_shared<OnlineAnswer>();
    auto mutex = std::make_shared<QMutex>();
    const bool asked =
        nim::MsgLog::QueryMsgOnlineAsync(id, toType, limit, from, end, endMsgId, reverse, save,
                                         [answer, mutex](int code, const std::string &answerId, int,
                                                         const nim::QueryMsglogResult &r) {
                                             QMutexLocker lock(mutex.get());
                                             answer->code = code;
                                             answer->id = answerId;
                                             answer->ids = idsOf(r);
                                             ++answer->count;
                                         });
    // A refused query gives the default answer with count 0, so a caller that compares the count
    // with 1 notices it.
    if (!asked)
        return OnlineAnswer();
    nim::testing::waitForIdle();
    // Held while the answer is copied out, so that the copy cannot catch a callback halfway
    // through its fields.
    QMutexLocker lock(mutex.get());
    return *answer;
}

struct Answers
{
    QMutex mutex;
    QStringList ids;
    std::string answerId;
    // The keyword search test keeps the answer's code here, hence its comparison with 200.
    int count = 0;
};

// Keeps the order of the result, so comparing ids checks the sorting as well as the choice of
// messages.
std::vector<std::string> idsOf(const nim::QueryMsglogResult &result)
{
    std::vector<std::string> out;
    for (const nim::IMMessage &m : result.msglogs_)
        out.push_back(m.client_msg_id);
    return out;
}

} // namespace

// Lets the type be a test data column; the alias Ids names the same type and needs no declaration
// of its own.
Q_DECLARE_METATYPE(std::vector<std::string>)

// Our IM layer's message-log queries and keyword search.
class TestMsgLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void historyBeforeAnchor();
    void refusals_data();
    void refusals();
    void serverHistoryBeforeAnchor_data();
    void serverHistoryBeforeAnchor();
    void serverHistoryRefusalsAndSignedOut();
    void serverKeepsWhatTheLogDeletedAndSavesOnRequest();
    void keywordSearchAnswersWhileCallerBlocks();
    void keywordSearchLateAnswer();
    void teamCreateAnsweredTwiceCreatesOnce();
};

// The order matters: the reset comes first, or it would undo the rest, and the calls are cleared
// last, so that the sign-in is not among those a test looks at.
void TestMsgLog::init()
{
    nim::testing::reset();
    loginEngine();
    // Bob's one-to-one session holds b1, b2 and b3. c1 belongs to another peer, and t1 is from bob
    // but in team 77, so it must stay out of his session.
    nim::testing::putLoggedMessages(
        {logged("bob", "me", "b1", 1000), logged("me", "bob", "b2", 2000),
         logged("carol", "me", "c1", 2500), logged("bob", "me", "b3", 3000),
         logged("bob", "77", "t1", 3500, nim::kSessionTypeTeam)});
    // Tests of refused queries expect an empty call list, which the sign-in's own calls would
    // spoil.
    nim::testing::clearCalls();
}

void TestMsgLog::historyBeforeAnchor()
{
    auto result = std::make_shared<std::vector<std::string>>();
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto answer = std::make_shared<std::pair<int, std::string>>();
    // Of bob's three messages b3 lies exactly at the anchor of 3000 and is left out, which leaves
    // b2 at 2000 and b1 at 1000. c1 at 2500 is in range but of another session.
    QVERIFY(
        nim::MsgLog::QueryMsgAsync("bob", nim::kSessionTypeP2P, 2, 3000,
                                   [result, answered, answer](int code, const std::string &id, int,
                                                              const nim::QueryMsglogResult &r) {
                                       *answer = {code, id};
                                       *result = idsOf(r);
                                       // Counted after the code, id and list are stored, so a
                                       // count of 1 means that the answer is complete.
                                       ++*answered;
                                   }));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(answered->load(), 1);
    QCOMPARE(answer->first, 200);
    QCOMPARE(answer->second, std::string("bob"));
    // Both directions of the session, strictly before the anchor, newest first, at most 2.
    QCOMPARE(*result, (std::vector<std::string>{"b2", "b1"}));

    // The same call for a team: the session type and the id together choose the session, and t1 is
    // the one message of team 77.
    QVERIFY(nim::MsgLog::QueryMsgAsync(
        "77", nim::kSessionTypeTeam, 10, 9999,
        [result](int, const std::string &, int, const nim::QueryMsglogResult &r) {
            *result = idsOf(r);
        }));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(*result, (std::vector<std::string>{"t1"}));
}

void TestMsgLog::refusals_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("limit");
    QTest::newRow("empty id") << QString() << 20;
    QTest::newRow("limit 0") << QStringLiteral("bob") << 0;
    QTest::newRow("negative limit") << QStringLiteral("bob") << -1;
}

// A refusal shows in the return value alone: the callback is not run and no call is recorded. The
// anchor of 9999 lies after every logged message, so the time is not what stops the query.
void TestMsgLog::refusals()
{
    QFETCH(QString, id);
    QFETCH(int, limit);
    auto answered = std::make_shared<std::atomic<int>>(0);
    QVERIFY(
        !nim::MsgLog::QueryMsgAsync(id.toStdString(), nim::kSessionTypeP2P, limit, 9999,
                                    [answered](int, const std::string &, int,
                                               const nim::QueryMsglogResult &) { ++*answered; }));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(answered->load(), 0);
    QVERIFY(nim::testing::calls().isEmpty());
}

using Ids = std::vector<std::string>;

void TestMsgLog::serverHistoryBeforeAnchor_data()
{
    // The server has b1 (also in the log), s1 and s2 (the log lacks them) of bob's session; the
    // log's b2, b3 are not on the server. s2 has server id 7.
    QTest::addColumn<int>("limit");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("endMsgId");
    QTest::addColumn<bool>("reverse");
    QTest::addColumn<Ids>("expected");
    // s3 at 4000 lies past the end of 3000; the others follow by time: s2 at 2500, b1 at 1000, s1
    // at 500.
    QTest::newRow("newest first, before the end")
        << 10 << 0LL << 3000LL << 0LL << false << Ids{"s2", "b1", "s1"};
    // The end equals the time of s2, which is therefore left out.
    QTest::newRow("strictly before the end")
        << 10 << 0LL << 2500LL << 0LL << false << Ids{"b1", "s1"};
    // An end of 0 means no bound, so s3 at 4000 comes in too.
    QTest::newRow("no end bound") << 10 << 0LL << 0LL << 0LL << false
                                  << Ids{"s3", "s2", "b1", "s1"};
    QTest::newRow("limit keeps the newest")
        << 2 << 0LL << 3000LL << 0LL << false << Ids{"s2", "b1"};
    // b1 lies exactly at the start of 1000 and stays, while s1 at 500 falls out.
    QTest::newRow("from time is inclusive")
        << 10 << 1000LL << 3000LL << 0LL << false << Ids{"s2", "b1"};
    // Here s2 is dropped by its server id 7, though its time is before the end.
    QTest::newRow("end message left out") << 10 << 0LL << 3000LL << 7LL << false << Ids{"b1", "s1"};
    // The limit counts from the oldest: s1 and b1. Turning the newest two round would give b1 and
    // s2 instead.
    QTest::newRow("reverse: oldest first") << 2 << 0LL << 3000LL << 0LL << true << Ids{"s1", "b1"};
}

void TestMsgLog::serverHistoryBeforeAnchor()
{
    QFETCH(int, limit);
    QFETCH(qint64, from);
    QFETCH(qint64, end);
    QFETCH(qint64, endMsgId);
    QFETCH(bool, reverse);
    QFETCH(Ids, expected);
    // Sent by "me", so the query has to take both directions of the session; built apart from the
    // rest because it needs a server id.
    nim::IMMessage s2 = logged("me", "bob", "s2", 2500);
    s2.server_msg_id = 7;
    // c9 and t9 have times inside most of the ranges, so they would turn up if the peer or the
    // session type were ignored.
    nim::testing::putServerMessages(
        {logged("bob", "me", "b1", 1000), logged("bob", "me", "s1", 500), s2,
         logged("bob", "me", "s3", 4000), logged("carol", "me", "c9", 1500),
         logged("bob", "77", "t9", 1200, nim::kSessionTypeTeam)});
    const OnlineAnswer answer =
        queryOnline("bob", nim::kSessionTypeP2P, limit, from, end, endMsgId, reverse);
    QCOMPARE(answer.count, 1);
    QCOMPARE(answer.code, 200);
    QCOMPARE(answer.id, std::string("bob"));
    QCOMPARE(answer.ids, expected);
    // Only asking: the log is as it was.
    QCOMPARE(nim::testing::messageLog().size(), size_t(5));
}

void TestMsgLog::serverHistoryRefusalsAndSignedOut()
{
    // Checked first, while the call list is still empty from init: a refused online query leaves
    // no record, like a refused local one.
    for (const auto &[id, limit] :
         std::vector<std::pair<std::string, int>>{{"", 10}, {"bob", 0}, {"bob", -3}}) {
        QVERIFY(!nim::MsgLog::QueryMsgOnlineAsync(id, nim::kSessionTypeP2P, limit, 0, 9999, 0,
                                                  false, false, nullptr));
    }
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::calls().isEmpty());

    // With a message there to be found, an empty list below comes from the failure and not from an
    // empty server.
    nim::testing::putServerMessages({logged("bob", "me", "s1", 500)});
    // A failure of this kind is not a refusal: the query is accepted, and its callback gets the
    // code 408 with no messages.
    nim::testing::setNextResult("nim_msglog_query_msg_online_async", 408);
    OnlineAnswer failed = queryOnline("bob", nim::kSessionTypeP2P, 10, 0, 9999);
    QCOMPARE(failed.count, 1);
    QCOMPARE(failed.code, 408);
    QVERIFY(failed.ids.empty());

    nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
    QVERIFY(nim::testing::waitForIdle());
    failed = queryOnline("bob", nim::kSessionTypeP2P, 10, 0, 9999);
    QCOMPARE(failed.count, 1);
    // Signed out, the query is still accepted and answered once. The test leaves the code open and
    // asks just that it is not success.
    QVERIFY(failed.code != 200);
    QVERIFY(failed.ids.empty());
}

void TestMsgLog::serverKeepsWhatTheLogDeletedAndSavesOnRequest()
{
    nim::IMMessage sent = logged("me", "bob", "m1", 2600);
    // Sending puts m1 both in the log and on the server, which the delete and the query below
    // depend on.
    nim::Talk::SendMsg(sent);
    QVERIFY(nim::testing::waitForIdle());
    // Takes m1 out of the log before the query, so that saving has something to bring back.
    nim::MsgLog::DeleteAsync("bob", nim::kSessionTypeP2P, "m1", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    // Adds to what the server holds: m1 is still in the answer below, ahead of b1 because 2600 is
    // later than 1000.
    nim::testing::putServerMessages({logged("bob", "me", "b1", 1000)});

    // The local delete leaves the server's copy; b1 is a copy of a logged message.
    OnlineAnswer answer = queryOnline("bob", nim::kSessionTypeP2P, 10, 0, 9999, 0, false, true);
    QCOMPARE(answer.ids, (Ids{"m1", "b1"}));
    // Saved to the log: m1 again, b1 not twice.
    std::vector<nim::IMMessage> log = nim::testing::messageLog();
    // Tells one copy from two, which a search for the id would not.
    auto copiesOf = [&log](const std::string &id) {
        return int(std::count_if(log.begin(), log.end(),
                                 [&id](const nim::IMMessage &m) { return m.client_msg_id == id; }));
    };
    QCOMPARE(copiesOf("m1"), 1);
    QCOMPARE(copiesOf("b1"), 1);

    // A recalled message leaves the server too.
    nim::Talk::RecallMsg(sent, "", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    // Asked without saving this time; m1 is gone from the answer, so what was recalled is no
    // longer on the server.
    answer = queryOnline("bob", nim::kSessionTypeP2P, 10, 0, 9999);
    QCOMPARE(answer.ids, Ids{"b1"});
}

void TestMsgLog::keywordSearchAnswersWhileCallerBlocks()
{
    // Even a plan for the caller's thread answers on the engine's: the caller is blocked.
    nim::Answer plan;
    // The request for the caller's thread has no effect on this operation, unlike for a sign-in,
    // where it makes the answer come before the call returns.
    plan.onCallerThread = true;
    nim::testing::script("nim_msglog_query_msg_local_async", plan);
    auto answers = std::make_shared<Answers>();
    auto done = std::make_shared<QSemaphore>();
    QThread *answerThread = nullptr;
    nim::QueryMsgByKeywordParam param;
    // Differs in case from the stored "Body of b1", so the search must ignore case. It fits b1, b2
    // and b3 but not c1 or t1, and the limit of 2 keeps the newest, b3 and b2.
    param.search_content_ = "BODY OF B";
    param.limit_count_ = 2;
    QVERIFY(nim::MsgLog::QueryMsgByKeywordAsync(
        param, [answers, done, &answerThread](int code, const std::string &id, int,
                                              const nim::QueryMsglogResult &r) {
            QMutexLocker lock(&answers->mutex);
            answers->count = code;
            answers->answerId = id;
            for (const std::string &m : idsOf(r))
                answers->ids.append(QString::fromStdString(m));
            answerThread = QThread::currentThread();
            // Released last, once the fields are written, since it is what lets the blocked test
            // go on.
            done->release();
        }));
    // No event loop runs here.
    QVERIFY(done->tryAcquire(1, 3000));
    // The callback may still hold the lock when its release wakes this thread; taking it waits
    // until the callback is through.
    QMutexLocker lock(&answers->mutex);
    QVERIFY(answerThread != QThread::currentThread());
    QCOMPARE(answers->count, 200);
    QCOMPARE(answers->ids, QStringList({"b3", "b2"}));
    // The answer's id is the session of the newest hit.
    QCOMPARE(answers->answerId, std::string("bob"));
}

void TestMsgLog::keywordSearchLateAnswer()
{
    nim::Answer late;
    // Lies between the two waits below: longer than the 100 ms that must pass without an answer,
    // and well within the 3000 ms that must bring it.
    late.delayMs = 400;
    nim::testing::script("nim_msglog_query_msg_local_async", late);
    auto done = std::make_shared<QSemaphore>();
    nim::QueryMsgByKeywordParam param;
    param.search_content_ = "c1";
    nim::MsgLog::QueryMsgByKeywordAsync(
        param,
        [done](int, const std::string &, int, const nim::QueryMsglogResult &) { done->release(); });
    QVERIFY(!done->tryAcquire(1, 100));
    QVERIFY(done->tryAcquire(1, 3000));
}

// One request whose callback runs twice must still make one team: both answers carry the same team
// id.
void TestMsgLog::teamCreateAnsweredTwiceCreatesOnce()
{
    nim::testing::answerTwice("nim_team_create_team_async");
    auto tids = std::make_shared<QStringList>();
    auto mutex = std::make_shared<QMutex>();
    Json::Value info(Json::objectValue);
    info["name"] = "Room";
    nim::Team::CreateTeamAsync(info, {"bob"}, "", [tids, mutex](const nim::TeamEvent &e) {
        QMutexLocker lock(mutex.get());
        tids->append(QString::fromStdString(e.team_info["tid"].asString()));
    });
    QVERIFY(nim::testing::waitForIdle());
    // Checked before the entries are read, as at() needs them to exist.
    QCOMPARE(tids->size(), 2);
    QCOMPARE(tids->at(0), tids->at(1));
    QCOMPARE(nim::testing::teams().size(), size_t(1));
    // Kept in a local object, so that the reference to the team taken from it stays valid for the
    // checks below.
    const nim::Engine::TeamState teams = nim::testing::teams();
    const nim::Engine::StoredTeam &team = teams.at(tids->at(0).toStdString());
    // Bob was the one member asked for; the second is accounted for by the creator, "me".
    QCOMPARE(team.members.size(), size_t(2));
    QCOMPARE(team.info["creator"].asString(), std::string("me"));
}

NUVARIN_TEST_MAIN(TestMsgLog)
#include "tst_msglog.moc"
