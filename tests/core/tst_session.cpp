/*
 * Signs a session in and out and makes two account calls against scripted back-end answers,
 * comparing one ordered trace of requests, hooks and signals with the expected list. Each test
 * builds a fresh Alone, registers the answers before the call that asks for them, starts the call
 * and waits for the trace to match, then reads the session's user record. Hooks and signals append
 * to the same list, so a step that moves ahead of another fails the test even when the end state
 * is right.
 */
#include "core/AccountApi.h"
#include "core/BackendClient.h"
#include "core/Session.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

// The test tables carry their values in QVariant by type, so addColumn and QFETCH need this to
// hold a ScriptedResponse.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

// The back end's verdict sits in the body's code: 200 here, while the failing rows put 401 or 500
// in the same place.
ScriptedResponse ok(const QJsonValue &data)
{
    return ScriptedResponse::json({{"code", 200}, {"msg", "ok"}, {"data", data}});
}

const QJsonObject kLoginData{{"userId", 7}, {"token", "tk-7"}, {"accid", "accid_7"}};

// The session and the account calls built alone over a back-end client with a scripted manager,
// as the composition root builds them, with every hook and signal written into one trace.
struct Alone
{
    Alone()
    {
        manager = new ScriptedNetworkManager;
        backend.setNetworkManager(manager);
        backend.setBaseUrls({testsupport::kScriptedBase});
        // Field 3 onwards of the path goes into the trace. The leading slash makes field 0 empty,
        // so /a/b/user/details is recorded as user/details, without its two leading folders.
        QObject::connect(manager, &ScriptedNetworkManager::requestSent,
                         [this](const QString &path) { trace << path.section('/', 3); });
        QObject::connect(&session, &Session::loginSuccess, [this] { trace << "loginSuccess"; });
        QObject::connect(&session, &Session::loginFailed,
                         [this](const QString &) { trace << "loginFailed"; });
        QObject::connect(&session, &Session::connectionStatusChanged,
                         [this](bool up) { trace << (up ? "connected" : "disconnected"); });
        QObject::connect(&session, &Session::logoutSuccess, [this] { trace << "logoutSuccess"; });
        QObject::connect(&account, &AccountApi::userProfileLoaded,
                         [this](bool success) { trace << (success ? "loaded" : "load failed"); });
        QObject::connect(&account, &AccountApi::userInfoUpdated, [this](bool success) {
            trace << (success ? "updated" : "update failed");
        });
    }

    // Runs while Alone is still being constructed, as part of session's initializer; the lambdas
    // keep only this and touch trace when they are called.
    SessionSeams sessionSeams()
    {
        SessionSeams seams;
        seams.fetchContacts = [this] { trace << "hook: contacts"; };
        seams.signInIm = [this] { trace << "hook: IM sign-in"; };
        seams.cleanUpIm = [this] { trace << "hook: IM clean-up"; };
        return seams;
    }

    AccountSeams accountSeams()
    {
        AccountSeams seams;
        seams.ownAvatarLoaded = [this](const QString &accid, const QString &url) {
            trace << "hook: avatar " + accid + " " + url;
        };
        seams.profileChanged = [this] { trace << "hook: IM card"; };
        return seams;
    }

    // Declared first, so it is built before and destroyed after the objects whose hooks and
    // signals append to it.
    QStringList trace;
    // The token is read from the session at each call, not copied here. session is declared
    // further down, so this lambda must not run until session is built.
    BackendClient backend{BackendSeams{[this] { return session.user().token; }}};
    ScriptedNetworkManager *manager = nullptr;
    Session session{&backend, sessionSeams()};
    AccountApi account{&backend, &session, accountSeams()};
};

} // namespace

// The session and the account calls work without the service that fronts them: the IM side's
// steps run through their hooks at the same places among the signals, and the account calls
// read and write the session's record.
class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void signInAndOutOrder_data()
    {
        QTest::addColumn<ScriptedResponse>("details");
        QTest::addColumn<QStringList>("signIn");
        QTest::addColumn<bool>("signedIn");

        QTest::newRow("signed in")
            << ok(QJsonObject{{"nickname", "七"}})
            << QStringList{"login",        "user/details", "keep-online",     "hook: contacts",
                           "loginSuccess", "connected",    "hook: IM sign-in"}
            << true;
        // Login itself succeeds here and hands out tk-7; the 401 comes with the second request. So
        // keep-online and the hooks must stay out of the trace, and the token must end up empty.
        QTest::newRow("details say the session is over")
            << ScriptedResponse::json({{"code", 401}, {"msg", "expired"}})
            << QStringList{"login", "user/details", "loginFailed"} << false;
    }

    void signInAndOutOrder()
    {
        QFETCH(ScriptedResponse, details);
        QFETCH(QStringList, signIn);
        QFETCH(bool, signedIn);
        Alone f;
        f.manager->respond("/login", ok(kLoginData));
        f.manager->respond("/user/details", details);
        f.manager->respond("/user-logout", ok(QJsonValue()));

        f.session.login("13800000007", "pw-7");
        TRY_COMPARE(f.trace, signIn);
        QCOMPARE(f.session.user().token, signedIn ? QStringLiteral("tk-7") : QString());
        if (!signedIn)
            return;

        f.trace.clear();
        f.session.logout();
        // The inner parentheses keep the list's commas from being read as macro argument
        // separators.
        TRY_COMPARE(f.trace, (QStringList{"user-logout", "hook: IM clean-up", "logoutSuccess"}));
    }

    void accountCallsKeepTheSessionRecord_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<ScriptedResponse>("answer");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QString>("avatar");

        const ScriptedResponse refused = ScriptedResponse::json({{"code", 500}, {"msg", "no"}});
        QTest::newRow("profile read")
            << "fetch" << ok(QJsonObject{{"avatar", "http://a/7.png"}})
            << QStringList{"user/profile", "hook: avatar accid_7 http://a/7.png", "loaded"}
            << "http://a/7.png";
        QTest::newRow("profile read, refused")
            << "fetch" << refused << QStringList{"user/profile", "load failed"} << "old";
        // The answer carries null data, so the new address can only come from the call's own
        // argument.
        QTest::newRow("avatar saved")
            << "avatar" << ok(QJsonValue())
            << QStringList{"user/improve", "hook: IM card", "updated"} << "http://a/new.png";
        QTest::newRow("avatar refused")
            << "avatar" << refused << QStringList{"user/improve", "update failed"} << "old";
    }

    void accountCallsKeepTheSessionRecord()
    {
        QFETCH(QString, call);
        QFETCH(ScriptedResponse, answer);
        QFETCH(QStringList, trace);
        QFETCH(QString, avatar);
        Alone f;
        // The record is filled in directly, without a login: accid_7 has to reappear in the avatar
        // hook's entry, and "old" shows whether a refused call left the address alone.
        f.session.user().accid = "accid_7";
        f.session.user().avatarUrl = "old";
        f.manager->respond(call == "fetch" ? "/user/profile" : "/user/improve", answer);

        if (call == "fetch")
            f.account.fetchUserProfile();
        else
            f.account.updateAvatar("http://a/new.png");
        TRY_COMPARE(f.trace, trace);
        QCOMPARE(f.session.user().avatarUrl, avatar);
    }
};

NUVARIN_TEST_MAIN(TestSession)
#include "tst_session.moc"
