/*
 * Drives the NimService singleton through SDK start, login, connection notices and clean-up, with
 * nim::testing recording the SDK calls, scripting answers and injecting notices. A typical test
 * fills in the account, attaches a SignalLog, calls doSDKLogin() and waits for idle before it
 * compares signals, flags and recorded call names. The service and MessageStore are shared by all
 * tests in the process, so init() has to bring them back to a known state each time. Call order is
 * part of what is checked: starting, registering and logging in must follow a fixed sequence, and
 * clean-up has its own.
 */
#include "app/NimService.h"
#include "im/MessageStore.h"
#include "platform/nim/testing.h"
#include "support/LogCapture.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>

namespace {

// Every NimService signal of the connection, in emission order, with the thread it ran on.
class SignalLog : public QObject
{
public:
    // The direct connections make each lambda run in the thread that emits, so currentThread()
    // names the emitter. With the default connection type, a signal from another thread would be
    // queued to this object's thread, and allOnGuiThread() could no longer notice it.
    explicit SignalLog(NimService *s)
    {
        // Passed by value into the slots below, since it is a local of the constructor. It holds
        // only the pointer to this object, and the slots end with that object because it is their
        // context.
        auto add = [this](const QString &entry) {
            entries.append(entry);
            threads.append(QThread::currentThread());
        };
        connect(
            s, &NimService::nimSDKLoginSuccess, this, [add] { add("sdkLoginSuccess"); },
            Qt::DirectConnection);
        connect(
            s, &NimService::nimSDKLoginFailed, this,
            [add](const QString &reason) { add("sdkLoginFailed:" + reason); },
            Qt::DirectConnection);
        connect(
            s, &NimService::loginSuccess, this, [add] { add("loginSuccess"); },
            Qt::DirectConnection);
        connect(
            s, &NimService::logoutSuccess, this, [add] { add("logoutSuccess"); },
            Qt::DirectConnection);
        connect(
            s, &NimService::connectionStatusChanged, this,
            [add](bool on) { add(on ? "connected:true" : "connected:false"); },
            Qt::DirectConnection);
    }
    // True for an empty log as well, so rows that expect no signal pass this check and rely on the
    // comparison of entries.
    bool allOnGuiThread() const
    {
        for (QThread *t : threads) {
            if (t != qApp->thread())
                return false;
        }
        return true;
    }
    // Filled together with threads: the entry at an index was emitted on the thread at the same
    // index.
    QStringList entries;
    QList<QThread *> threads;
};

// The exact calls a successful initSDK() makes after nim_client_init. Tests compare the whole
// list, so an added, dropped or moved registration in the service needs the same change here.
const QStringList kRegistrationOrder = {
    "nim_client_reg_auto_relogin_cb",
    "nim_client_reg_kickout_cb",
    "nim_client_reg_disconnect_cb",
    "nim_client_reg_multispot_login_notify_cb",
    "nim_talk_reg_recall_msg_cb",
    "nim_talk_reg_receive_cb",
    "nim_client_reg_push_keeper",
    "nim_session_reg_change_cb",
    "nim_talk_reg_ack_cb",
    "nim_team_reg_team_event_cb",
    "nim_signaling_reg_online_notify_cb",
    "nim_signaling_reg_offline_notify_cb",
    "nim_audio_init_module",
    "nim_audio_reg_stop_capture_cb",
    "nim_audio_reg_stop_play_cb",
};

NimService *service()
{
    return NimService::instance();
}

// Only sets the two fields that doSDKLogin() reads; nothing reaches the SDK yet. Several tests
// check for the defaults "acc1" and "tok" by value.
void signIn(const QString &accid = QStringLiteral("acc1"),
            const QString &token = QStringLiteral("tok"))
{
    service()->currentUser.accid = accid;
    service()->currentUser.token = token;
}

// Filters by name, not by position: whatever was recorded besides nim_client_init is returned. An
// empty list therefore proves that no registration was made, whether or not the start was tried.
QStringList callsAfterInit()
{
    QStringList names = nim::testing::callNames();
    names.removeAll(QStringLiteral("nim_client_init"));
    return names;
}

} // namespace

class TestSdkLogin : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row. The clean-up comes
    // first because it makes SDK calls of its own when the previous test left the SDK running, and
    // reset() must follow to clear those. The key is set again because one row of initFailures
    // empties it.
    void init()
    {
        service()->cleanup();
        nim::testing::reset();
        service()->appKey = testsupport::kTestAppKey;
    }

    // Covers the first start with its arguments and folders, then a second start that must change
    // nothing.
    void initRegistersInOrderAndOnlyOnce()
    {
        QVERIFY(service()->initSDK());
        QVERIFY(service()->sdkInitialized);
        QCOMPARE(callsAfterInit(), kRegistrationOrder);

        // value(0) gives an empty record when the call was never made, so the comparisons below
        // fail instead of reading past the end.
        const nim::CallRecord init = nim::testing::calls("nim_client_init").value(0);
        const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // The data folder is the base path plus the instance slot: slot 0 gives "<base>_0". The
        // logs folder lies inside it, while the audio folder checked below lies under the base
        // without a suffix.
        const QString dataDir = base + "_" + QString::number(NimService::instanceSlot());
        QCOMPARE(init.args.value("app_data_dir").toString(), dataDir);
        QCOMPARE(init.args.value("app_install_dir").toString(), QString());
        QCOMPARE(init.args.value("sdk_log_level").toInt(), 6);
        QVERIFY(QFileInfo(dataDir + "/logs").isDir());
        QVERIFY(QFileInfo(base + "/audio").isDir());

        // With the record emptied, a repeated initSDK() must still return true but make no SDK
        // call at all, not even nim_client_init.
        nim::testing::clearCalls();
        QVERIFY(service()->initSDK());
        QVERIFY(nim::testing::callNames().isEmpty());
    }

    void initFailures_data()
    {
        QTest::addColumn<bool>("emptyKey");
        QTest::newRow("empty application key") << true;
        QTest::newRow("engine refuses init") << false;
    }

    // The two rows fail at different points. An empty key stops initSDK() before the SDK is
    // called; a refusal comes from nim_client_init itself. Neither may set the flag or register a
    // callback. doSDKLogin() tries the start again, which is why the refusal is set up a second
    // time.
    void initFailures()
    {
        QFETCH(bool, emptyKey);
        if (emptyKey)
            service()->appKey.clear();
        else
            nim::testing::setNextResult("nim_client_init", 500);
        QVERIFY(!service()->initSDK());
        QVERIFY(!service()->sdkInitialized);
        QCOMPARE(callsAfterInit(), QStringList());
        // Tells the two failures apart: 0 calls for the empty key, 1 for the refused start.
        QCOMPARE(nim::testing::calls("nim_client_init").size(), emptyKey ? 0 : 1);

        // The login then reports the failed init after the account check, without the store.
        if (!emptyKey)
            nim::testing::setNextResult("nim_client_init", 500);
        signIn();
        SignalLog log(service());
        service()->doSDKLogin();
        // Compared without waiting, so the failure has to be emitted before doSDKLogin() returns.
        QCOMPARE(log.entries, QStringList{"sdkLoginFailed:SDK初始化失败"});
        QVERIFY(!MessageStore::instance().isOpen());
        QVERIFY(nim::testing::calls("nim_client_login").isEmpty());
    }

    void missingAccountOrToken_data()
    {
        QTest::addColumn<QString>("accid");
        QTest::addColumn<QString>("token");
        QTest::newRow("empty token") << "acc1"
                                     << "";
        QTest::newRow("empty accid") << ""
                                     << "tok";
    }

    // The account check comes before everything else: with either half missing, the store stays
    // closed and not even nim_client_init is called. The failure signal is emitted before
    // doSDKLogin() returns.
    void missingAccountOrToken()
    {
        QFETCH(QString, accid);
        QFETCH(QString, token);
        signIn(accid, token);
        SignalLog log(service());
        service()->doSDKLogin();
        QCOMPARE(log.entries, QStringList{"sdkLoginFailed:缺少IM账号信息"});
        QVERIFY(!MessageStore::instance().isOpen());
        QVERIFY(nim::testing::callNames().isEmpty());
    }

    void loginResults_data()
    {
        QTest::addColumn<int>("code");
        // How often the SDK answers one login call. 0 leaves the login pending, so there is no
        // signal and sdkLoggedIn stays false; 2 must give two success signals and still end logged
        // in.
        QTest::addColumn<int>("times");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("200") << 200 << 1 << QStringList{"sdkLoginSuccess"} << true;
        QTest::newRow("302") << 302 << 1 << QStringList{"sdkLoginFailed:SDK登录失败, 错误码: 302"}
                             << false;
        QTest::newRow("200 twice")
            << 200 << 2 << QStringList{"sdkLoginSuccess", "sdkLoginSuccess"} << true;
        QTest::newRow("never") << 200 << 0 << QStringList() << false;
    }

    // Scripts the answer to nim_client_login before the login starts, then lets everything queued
    // run before looking at the outcome.
    void loginResults()
    {
        QFETCH(int, code);
        QFETCH(int, times);
        QFETCH(QStringList, expected);
        QFETCH(bool, loggedIn);
        nim::Answer plan;
        plan.code = code;
        plan.times = times;
        nim::testing::script("nim_client_login", plan);
        signIn();
        SignalLog log(service());
        // Each success step fetches both lists.
        for (int i = 0; i < expected.count("sdkLoginSuccess"); ++i) {
            // Qt Test fails a test when an announced message does not arrive, so these lines also
            // check the fetches. The "200 twice" row announces four messages, the 302 and "never"
            // rows none. They must be set up before the login that logs them.
            QTest::ignoreMessage(QtDebugMsg, "[NimService] fetchConversationList");
            QTest::ignoreMessage(QtDebugMsg, "[NimService] fetchTeamList 完成，群数量: 0");
        }
        service()->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(log.entries, expected);
        // The scripted answer may arrive on another thread; the service has to bring it to the GUI
        // thread before it emits.
        QVERIFY(log.allOnGuiThread());
        QCOMPARE(service()->sdkLoggedIn, loggedIn);
        // The store is open whatever the SDK answered.
        QVERIFY(MessageStore::instance().isOpen());
        QCOMPARE(MessageStore::instance().account(), QStringLiteral("acc1"));
        const nim::CallRecord login = nim::testing::calls("nim_client_login").value(0);
        QCOMPARE(login.args.value("account").toString(), QStringLiteral("acc1"));
        QCOMPARE(login.args.value("app_key").toString(), service()->appKey);
    }

    // When the answer already comes on the calling thread, the service must handle it directly.
    // Signal and flag are checked right after doSDKLogin(), with no wait between, so queuing the
    // answer would fail here.
    void loginAnswerOnGuiThreadRunsAtOnce()
    {
        nim::Answer plan;
        plan.onCallerThread = true;
        nim::testing::script("nim_client_login", plan);
        signIn();
        SignalLog log(service());
        service()->doSDKLogin();
        QCOMPARE(log.entries, QStringList{"sdkLoginSuccess"});
        QVERIFY(service()->sdkLoggedIn);
    }

    // Writes one message into the store, closes it and expects the next login of the same account
    // to read it back. The account is one no other test here uses, so the stored message does not
    // turn up elsewhere.
    void loginBackfillsStoredLastMessages()
    {
        MessageStore &store = MessageStore::instance();
        QVERIFY(store.open(QStringLiteral("acc2")));
        MessageInfo m;
        m.msgId = "m1";
        m.sessionId = "peer";
        m.content = "hi";
        m.time = QDateTime::fromMSecsSinceEpoch(1000);
        store.enqueue(m);
        store.close();

        signIn(QStringLiteral("acc2"));
        // The read of every conversation's last message is the store's writer's: its answer
        // comes in a later turn.
        service()->doSDKLogin();
        // Still empty because no event has been processed since the login. The next line waits for
        // the answer, which holds one entry, keyed by the session id "peer".
        QVERIFY(service()->storedLastMessages.isEmpty());
        TRY_COMPARE(service()->storedLastMessages.size(), 1);
        QCOMPARE(service()->storedLastMessages.value("peer").msgId, QStringLiteral("m1"));
        // Lets the login answer arrive within this test rather than during the next one.
        QVERIFY(nim::testing::waitForIdle());
    }

    void connectionNotices_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("expected");
        // A kick-out gives two signals in this order: logoutSuccess, then the lost connection. A
        // plain disconnect gives only the second.
        QTest::newRow("kick-out") << "kickout" << QStringList{"logoutSuccess", "connected:false"};
        QTest::newRow("disconnect") << "disconnect" << QStringList{"connected:false"};
        QTest::newRow("relogin 200")
            << "relogin200" << QStringList{"loginSuccess", "connected:true"};
        // Failed and retrying relogins, like logins on another device, emit nothing; the log lines
        // are their only trace checked here.
        QTest::newRow("relogin failed") << "relogin408" << QStringList();
        QTest::newRow("relogin retrying") << "relogin408retrying" << QStringList();
        QTest::newRow("multi-spot") << "multispot" << QStringList();
    }

    void connectionNotices()
    {
        QFETCH(QString, notice);
        QFETCH(QStringList, expected);
        signIn();
        service()->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(service()->sdkLoggedIn);

        // Attached after the login has settled, so that sdkLoginSuccess and the login's own log
        // lines do not mix with those of the notice.
        SignalLog log(service());
        const testsupport::LogCapture lines;
        if (notice == "kickout")
            nim::testing::injectKickout(1);
        else if (notice == "disconnect")
            nim::testing::injectDisconnect();
        else if (notice == "relogin200")
            nim::testing::injectRelogin(200);
        else if (notice == "relogin408")
            nim::testing::injectRelogin(408, true, false);
        else if (notice == "relogin408retrying")
            nim::testing::injectRelogin(408, true, true);
        else
            nim::testing::injectMultiSpotLogin(1);
        // The two 408 rows differ only in the last argument of injectRelogin(). Only the one with
        // false there has this line announced, and Qt Test fails the row if it does not come.
        if (notice == "relogin408")
            QTest::ignoreMessage(QtDebugMsg, "[NIM SDK] 重连失败，错误码: 408");
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(log.entries, expected);
        QVERIFY(log.allOnGuiThread());
        // Logged too, on the GUI thread: a test runner's log handler is not for other threads.
        QVERIFY(!lines.lines().filter(QStringLiteral("[NIM SDK]")).isEmpty());
        QCOMPARE(lines.offGuiThread(), QStringList());
        // Nothing is cleaned up.
        QVERIFY(service()->sdkLoggedIn);
        QVERIFY(service()->sdkInitialized);
        QCOMPARE(service()->currentUser.token, QStringLiteral("tok"));
        QVERIFY(MessageStore::instance().isOpen());
    }

    // Starts the SDK without logging in and puts something into each cache, so that an empty one
    // afterwards shows it was cleared and not merely unused.
    void cleanupWithoutLoginSkipsLogout()
    {
        QVERIFY(service()->initSDK());
        signIn();
        service()->nameCache.insert("a", "A");
        service()->avatarCache.insert("a", "u");
        service()->requestedNameCards.insert("a");
        service()->conversationList.append(ConversationInfo());
        service()->friendList.append(FriendInfo());
        service()->recentMessages.append(MessageInfo());
        service()->messageCache["a"].append(MessageInfo());
        service()->storedLastMessages.insert("a", MessageInfo());
        service()->teamCache.insert("t", TeamInfoData());
        service()->olderPages["a"].append(MessageInfo());
        QVERIFY(MessageStore::instance().open("acc1"));
        // Drops the calls made by initSDK(), leaving only those of the clean-up for the exact
        // comparison below.
        nim::testing::clearCalls();

        service()->cleanup();
        QCOMPARE(nim::testing::callNames(),
                 (QStringList{"nim_audio_uninit_module", "nim_client_cleanup"}));
        QVERIFY(!service()->sdkInitialized);
        QVERIFY(service()->currentUser.accid.isEmpty());
        QVERIFY(service()->currentUser.token.isEmpty());
        // The cleared user must read true and -1 here; a reset that simply zeroed the fields would
        // fail.
        QVERIFY(service()->currentUser.hasPwd);
        QCOMPARE(service()->currentUser.riskValue, -1);
        QVERIFY(service()->nameCache.isEmpty());
        QVERIFY(service()->avatarCache.isEmpty());
        QVERIFY(service()->requestedNameCards.isEmpty());
        QVERIFY(service()->conversationList.isEmpty());
        QVERIFY(service()->friendList.isEmpty());
        QVERIFY(service()->recentMessages.isEmpty());
        QVERIFY(service()->messageCache.isEmpty());
        QVERIFY(service()->storedLastMessages.isEmpty());
        QVERIFY(!MessageStore::instance().isOpen());
        // Team caches and older pages are not this clean-up's.
        QCOMPARE(service()->teamCache.size(), 1);
        QCOMPARE(service()->olderPages.size(), 1);
        // Cleared by hand because init() relies on cleanup(), which leaves these two alone, and
        // the service lives on into the next test.
        service()->teamCache.clear();
        service()->olderPages.clear();
    }

    // Runs a full cycle: login, clean-up, second login. The logout has to come before the audio
    // module and the client are shut down.
    void cleanupAfterLoginLogsOutAndLaterLoginRegistersAgain()
    {
        signIn();
        service()->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(service()->sdkLoggedIn);
        nim::testing::clearCalls();

        testsupport::LogCapture lines;
        service()->cleanup();
        QCOMPARE(
            nim::testing::callNames(),
            (QStringList{"nim_client_logout", "nim_audio_uninit_module", "nim_client_cleanup"}));
        QCOMPARE(nim::testing::calls("nim_client_logout")[0].args.value("type").toInt(), 1);
        // The flag drops before the logout answer is waited for; that answer arrives after
        // cleanup() has returned and must still be logged on the GUI thread.
        QVERIFY(!service()->sdkLoggedIn);
        QVERIFY(!nim::testing::isRegistered("nim_client_reg_kickout_cb"));
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(lines.contains(QStringLiteral("[NIM SDK] 登出回调, code: 200")));
        QCOMPARE(lines.offGuiThread(), QStringList());

        nim::testing::clearCalls();
        // Needed again because cleanup() emptied the account and token; without them the login
        // would stop at the account check.
        signIn();
        service()->doSDKLogin();
        QVERIFY(nim::testing::waitForIdle());
        QVERIFY(service()->sdkLoggedIn);
        QVERIFY(nim::testing::isRegistered("nim_client_reg_kickout_cb"));
        // The second login makes 19 calls: the start, the 15 of the registration list, the login,
        // and the two list fetches that follow its success.
        QStringList expected = kRegistrationOrder;
        expected.prepend("nim_client_init");
        expected.append("nim_client_login");
        expected.append("nim_session_query_all_recent_session_async");
        expected.append("nim_team_query_all_my_teams_info_async");
        QCOMPARE(nim::testing::callNames(), expected);
    }
};

NUVARIN_TEST_MAIN(TestSdkLogin)
#include "tst_sdklogin.moc"
