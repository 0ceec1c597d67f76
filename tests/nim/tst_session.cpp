// The IM layer's recent sessions, team information queries and the own name card.
#include "platform/nim/Client.h"
#include "platform/nim/Session.h"
#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QMutex>
#include <QSemaphore>
#include <QThread>

namespace {

// Answers collected on whatever thread they come.
struct Answers
{
    // Guards the three lists while callbacks append. The tests read them without the lock, which
    // is why they call waitForIdle first.
    QMutex mutex;
    QList<int> codes;
    QList<nim::SessionData> data;
    QList<QThread *> threads;

    // The returned function keeps a pointer to this object, so the object must outlive every call
    // made through it. One call adds one entry to each list, so equal indexes belong to the same
    // answer.
    nim::Session::ChangeCallback callback()
    {
        return [this](int code, const nim::SessionData &d, int) {
            QMutexLocker lock(&mutex);
            codes.append(code);
            data.append(d);
            threads.append(QThread::currentThread());
        };
    }
};

void signIn(const std::string &account = "me")
{
    QVERIFY(nim::Client::Init("key", QDir::tempPath().toStdString() + "/nim_session_test", "",
                              nim::SDKConfig()));
    // No callback is passed; the outcome is read from clientState once the engine is idle. A
    // failed QVERIFY leaves only this helper, not the test that called it.
    nim::Client::Login("key", account, "token", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::clientState().loggedIn);
}

// For a team message `to` is the team's id, not an account.
nim::IMMessage incoming(const std::string &from, const std::string &to, int type, int64_t time)
{
    nim::IMMessage m;
    m.from_id = from;
    m.to_accid = to;
    m.to_type = type;
    m.time = time;
    m.msg_body = "hi from " + from;
    // Sender and time make the id, for example "alice10". Two messages from one sender need
    // different times to count as different messages.
    m.client_msg_id = from + std::to_string(time);
    return m;
}

nim::SessionData session(const std::string &id, int type, int unread)
{
    nim::SessionData s;
    s.id = id;
    s.type = type;
    s.unread_count = unread;
    return s;
}

Json::Value team(const std::string &tid, const std::string &name)
{
    Json::Value info(Json::objectValue);
    info["tid"] = tid;
    info["name"] = name;
    return info;
}

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    // Sessions, teams, cards and scripted results live in the process-wide engine, so each test
    // starts by clearing what the one before it left.
    void init() { nim::testing::reset(); }

    void receivedMessagesMakeSessionsAndNotices()
    {
        signIn();
        Answers changes;
        nim::Session::RegChangeCb(changes.callback());
        // Two messages from alice with one to team 100 between them: the third must update the
        // first session and move it back to the front.
        nim::testing::injectReceivedMessage(incoming("alice", "me", nim::kSessionTypeP2P, 10));
        nim::testing::injectReceivedMessage(incoming("bob", "100", nim::kSessionTypeTeam, 20));
        nim::testing::injectReceivedMessage(incoming("alice", "me", nim::kSessionTypeP2P, 30));
        QVERIFY(nim::testing::waitForIdle());
        // One notice per message, not per session: three here, though only two sessions result.
        QCOMPARE(changes.codes, (QList<int>{200, 200, 200}));
        QCOMPARE(changes.data.last().id, std::string("alice"));
        // Notices come on a thread other than the test's, hence the locks in the callbacks.
        QVERIFY(!changes.threads.contains(QThread::currentThread()));

        QMutex mutex;
        int listCode = 0;
        QList<nim::SessionData> listed;
        // The lambda writes to locals by reference, so waitForIdle has to return before they are
        // read or go out of scope.
        nim::Session::QueryAllRecentSessionAsync([&](int code, const nim::SessionDataList &list) {
            QMutexLocker lock(&mutex);
            listCode = code;
            listed = QList<nim::SessionData>(list.begin(), list.end());
        });
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(listCode, 200);
        QCOMPARE(listed.size(), 2);
        // Newest first: alice was last heard from at 30, the team at 20. The team's session goes
        // by the team id, not by the sender bob.
        QCOMPARE(listed.at(0).id, std::string("alice"));
        QCOMPARE(listed.at(0).unread_count, 2);
        QCOMPARE(listed.at(0).msg_timetag, int64_t(30));
        QCOMPARE(listed.at(1).id, std::string("100"));
        QCOMPARE(listed.at(1).type, int(nim::kSessionTypeTeam));
    }

    void queryWithoutLoginAnswersAFailure()
    {
        QList<int> codes;
        nim::Answer plan;
        // The answer comes on this thread before the query returns, so the list needs no lock and
        // the test no waitForIdle.
        plan.onCallerThread = true;
        nim::testing::script("nim_session_query_all_recent_session_async", plan);
        nim::Session::QueryAllRecentSessionAsync([&](int code, const nim::SessionDataList &list) {
            // Adding the size checks two things with one number: the sum equals the failure code
            // only if the list is empty.
            codes.append(code + int(list.size()));
        });
        QCOMPARE(codes, QList<int>{nim::kResNotLoggedIn});
    }

    // Each operation changes only the session of the given type and id, and only on success.
    void sessionOperations_data()
    {
        // `code` is the scripted answer; the last three columns describe what must remain
        // afterwards. The session with id "42" is a team session, type 1.
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("sessionsLeft");
        QTest::addColumn<int>("teamUnread");
        QTest::addColumn<bool>("teamTop");

        QTest::newRow("unread zero, team") << "unread" << 1 << 200 << 2 << 0 << false;
        // The call succeeds, yet no session has this id with type 0, so the team's 7 unread stay.
        QTest::newRow("unread zero, wrong type") << "unread" << 0 << 200 << 2 << 7 << false;
        QTest::newRow("unread zero refused") << "unread" << 1 << 500 << 2 << 7 << false;
        QTest::newRow("set top") << "top" << 1 << 200 << 2 << 7 << true;
        QTest::newRow("set top refused") << "top" << 1 << 416 << 2 << 7 << false;
        // With the team session gone there is nothing to compare, so -1 is never looked at.
        QTest::newRow("delete") << "delete" << 1 << 200 << 1 << -1 << false;
        QTest::newRow("delete refused") << "delete" << 1 << 500 << 2 << 7 << false;
    }

    void sessionOperations()
    {
        QFETCH(QString, op);
        QFETCH(int, type);
        QFETCH(int, code);
        QFETCH(int, sessionsLeft);
        QFETCH(int, teamUnread);
        QFETCH(bool, teamTop);
        signIn();
        // Set after signing in, so the login cannot replace them. The session with alice is the
        // control: no row may change its 3 unread or pin it.
        nim::testing::setSessions(
            {session("42", nim::kSessionTypeTeam, 7), session("alice", nim::kSessionTypeP2P, 3)});
        // Must pick the same operation as the if chain below, or the scripted result would go to a
        // call that is never made. Both treat any other op as a delete.
        const QString flat = op == "unread" ? "nim_session_set_unread_count_zero_async"
                             : op == "top"  ? "nim_session_set_top"
                                            : "nim_session_delete_recent_session_async";
        nim::testing::setNextResult(flat, code);
        Answers answers;
        if (op == "unread")
            nim::Session::SetUnreadCountZeroAsync(type, "42", answers.callback());
        else if (op == "top")
            nim::Session::SetTop(type, "42", true, answers.callback());
        else
            nim::Session::DeleteRecentSessionAsync(type, "42", answers.callback());
        QVERIFY(nim::testing::waitForIdle());

        // A refusal is reported through the callback just as a success is, and exactly once.
        QCOMPARE(answers.codes, QList<int>{code});
        QVERIFY(answers.threads.first() != QThread::currentThread());
        // If the call was not recorded, value(0) yields an entry with empty args, and the id
        // comparison fails instead of the test crashing.
        const QVariantMap args = nim::testing::calls(flat).value(0).args;
        QCOMPARE(args.value("to_type").toInt(), type);
        QCOMPARE(args.value("id").toString(), QStringLiteral("42"));
        const std::vector<nim::SessionData> left = nim::testing::sessions();
        QCOMPARE(int(left.size()), sessionsLeft);
        for (const nim::SessionData &s : left) {
            if (s.type == nim::kSessionTypeTeam) {
                QCOMPARE(s.unread_count, teamUnread);
                QCOMPARE(s.stick_top, teamTop);
            } else {
                QCOMPARE(s.unread_count, 3);
                QVERIFY(!s.stick_top);
            }
        }
    }

    // The blocking query reads the engine's state on the calling thread: it answers while the
    // application thread waits without an event loop and the engine thread is busy.
    void blockingTeamQueryNeedsNoEventLoop()
    {
        signIn();
        // The flag says whether the team is known locally: 100 is, while 200 exists only on the
        // server.
        nim::testing::putTeam(team("100", "Local"), true);
        nim::testing::putTeam(team("200", "Server only"), false);
        QSemaphore engineBusy;
        QSemaphore releaseEngine;
        // Parks the engine thread inside a task. Acquiring engineBusy below waits until the task
        // has really started; without that, the queries might run while the engine is still free.
        Engine().post([&] {
            engineBusy.release();
            releaseEngine.acquire();
        });
        engineBusy.acquire();

        Json::Value local;
        Json::Value remote;
        QThread *worker = QThread::create([&] {
            local = nim::Team::QueryTeamInfoBlock("100");
            remote = nim::Team::QueryTeamInfoBlock("200");
        });
        worker->start();
        // This thread now blocks without handling events. A query that needed this thread or the
        // engine would not return, and the wait would give up after 5 seconds. Once the worker has
        // finished, its results can be read without a lock.
        QVERIFY(worker->wait(5000));
        delete worker;
        releaseEngine.release();
        QCOMPARE(local["name"].asString(), std::string("Local"));
        QVERIFY(remote.isObject());
        // A team that is not known locally gives an empty object, not a null value, and the server
        // is not asked.
        QVERIFY(remote.empty());
        QCOMPARE(nim::Team::QueryTeamInfoBlock("100")["name"].asString(), std::string("Local"));

        // Asked online, the team is known locally afterwards.
        QMutex mutex;
        QList<nim::TeamEvent> events;
        auto collect = [&](const nim::TeamEvent &e) {
            QMutexLocker lock(&mutex);
            events.append(e);
        };
        // Answers are expected in the order of the calls: 200 is found, 300 exists nowhere and
        // fails.
        nim::Team::QueryTeamInfoOnlineAsync("200", collect);
        nim::Team::QueryTeamInfoOnlineAsync("300", collect);
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(events.size(), 2);
        QCOMPARE(events.at(0).res_code, 200);
        QCOMPARE(events.at(0).team_id, std::string("200"));
        QCOMPARE(events.at(0).team_info["name"].asString(), std::string("Server only"));
        QVERIFY(events.at(1).res_code != 200);
        QCOMPARE(nim::Team::QueryTeamInfoBlock("200")["name"].asString(),
                 std::string("Server only"));
    }

    void ownCardUpdateNamesSetFieldsOnly()
    {
        signIn("me");
        // A complete card, so that a field overwritten by mistake would show.
        nim::testing::putNameCard({"me", "Nick", "a.png", "sign", 1}, true);
        nim::UserNameCard card;
        card.accid = "me";
        // Setting an empty string still counts as setting the field: "sign" must be cleared, while
        // the name and icon, never set on this card, must survive.
        card.SetSignature("");
        card.SetGender(2);
        QMutex mutex;
        QList<int> codes;
        nim::User::UpdateMyUserNameCard(card, [&](int code) {
            QMutexLocker lock(&mutex);
            codes.append(code);
        });
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(codes, QList<int>{200});
        const nim::UserNameCard stored = nim::testing::nameCard("me");
        QCOMPARE(stored.name, std::string("Nick"));
        QCOMPARE(stored.icon_url, std::string("a.png"));
        QCOMPARE(stored.signature, std::string());
        QCOMPARE(stored.gender, 2);
        // The whole map is compared, so a name or icon sent along without having been set would
        // fail here, even if the stored card came out right.
        QCOMPARE(nim::testing::calls("nim_user_update_my_user_name_card").value(0).args,
                 (QVariantMap{{"accid", "me"}, {"signature", ""}, {"gender", 2}}));

        // Someone else's card cannot be written.
        card.accid = "other";
        // The same set fields as before; only the account differs, so the refusal can come from
        // nothing else.
        nim::User::UpdateMyUserNameCard(card, [&](int code) {
            QMutexLocker lock(&mutex);
            codes.append(code);
        });
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(codes.size(), 2);
        QVERIFY(codes.last() != 200);
        // An empty accid means that no card was found: the refused update did not create one.
        QCOMPARE(nim::testing::nameCard("other").accid, std::string());
    }

private:
    static nim::Engine &Engine() { return nim::Engine::instance(); }
};

NUVARIN_TEST_MAIN(TestSession)
#include "tst_session.moc"
