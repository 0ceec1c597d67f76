#include "platform/nim/Client.h"
#include "platform/nim/MsgLog.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QDir>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

void loginEngine()
{
    QVERIFY(nim::Client::Init("key", QDir::tempPath().toStdString() + "/nim_msglog_test", "",
                              nim::SDKConfig()));
    nim::Client::Login("key", "me", "token", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::clientState().loggedIn);
}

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

struct Answers
{
    QMutex mutex;
    QStringList ids;
    std::string answerId;
    int count = 0;
};

std::vector<std::string> idsOf(const nim::QueryMsglogResult &result)
{
    std::vector<std::string> out;
    for (const nim::IMMessage &m : result.msglogs_)
        out.push_back(m.client_msg_id);
    return out;
}

} // namespace

// Our IM layer's message-log queries and keyword search.
class TestMsgLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void historyBeforeAnchor();
    void refusals_data();
    void refusals();
    void keywordSearchAnswersWhileCallerBlocks();
    void keywordSearchLateAnswer();
    void teamCreateAnsweredTwiceCreatesOnce();
};

void TestMsgLog::init()
{
    nim::testing::reset();
    loginEngine();
    nim::testing::putLoggedMessages(
        {logged("bob", "me", "b1", 1000), logged("me", "bob", "b2", 2000),
         logged("carol", "me", "c1", 2500), logged("bob", "me", "b3", 3000),
         logged("bob", "77", "t1", 3500, nim::kSessionTypeTeam)});
    nim::testing::clearCalls();
}

void TestMsgLog::historyBeforeAnchor()
{
    auto result = std::make_shared<std::vector<std::string>>();
    auto answered = std::make_shared<std::atomic<int>>(0);
    auto answer = std::make_shared<std::pair<int, std::string>>();
    QVERIFY(
        nim::MsgLog::QueryMsgAsync("bob", nim::kSessionTypeP2P, 2, 3000,
                                   [result, answered, answer](int code, const std::string &id, int,
                                                              const nim::QueryMsglogResult &r) {
                                       *answer = {code, id};
                                       *result = idsOf(r);
                                       ++*answered;
                                   }));
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(answered->load(), 1);
    QCOMPARE(answer->first, 200);
    QCOMPARE(answer->second, std::string("bob"));
    // Both directions of the session, strictly before the anchor, newest first, at most 2.
    QCOMPARE(*result, (std::vector<std::string>{"b2", "b1"}));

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

void TestMsgLog::keywordSearchAnswersWhileCallerBlocks()
{
    // Even a plan for the caller's thread answers on the engine's: the caller is blocked.
    nim::Answer plan;
    plan.onCallerThread = true;
    nim::testing::script("nim_msglog_query_msg_local_async", plan);
    auto answers = std::make_shared<Answers>();
    auto done = std::make_shared<QSemaphore>();
    QThread *answerThread = nullptr;
    nim::QueryMsgByKeywordParam param;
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
            done->release();
        }));
    // No event loop runs here.
    QVERIFY(done->tryAcquire(1, 3000));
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
    QCOMPARE(tids->size(), 2);
    QCOMPARE(tids->at(0), tids->at(1));
    QCOMPARE(nim::testing::teams().size(), size_t(1));
    const nim::Engine::TeamState teams = nim::testing::teams();
    const nim::Engine::StoredTeam &team = teams.at(tids->at(0).toStdString());
    QCOMPARE(team.members.size(), size_t(2));
    QCOMPARE(team.info["creator"].asString(), std::string("me"));
}

NUVARIN_TEST_MAIN(TestMsgLog)
#include "tst_msglog.moc"
