/*
 * Checks the account requests of the service against a scripted network manager: what each call
 * sends, and how each reply turns into a result signal. A table maps a call's name to a ready
 * invocation, its path and its result signal, so data rows need to give just the name. The reply
 * tests go through one helper that scripts the answer, invokes the call and hands back the
 * signal's arguments. Two success rules are kept apart, since some calls accept code 200 alone and
 * others also accept 0. The remaining tests cover what a single call does beyond that, such as the
 * sign-in after a registration, the contents of the log and the order of state and signal.
 */
#include "app/NimService.h"
#include "support/LogCapture.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>

using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

namespace {

using Call = std::function<void(NimService &)>;

using Fixture = testsupport::ScriptedService;

// One result signal: which argument says success and which carries the message.
struct ResultSignal
{
    // A SIGNAL() string rather than a member pointer, so signals with different argument lists fit
    // in one table and can be given to QSignalSpy by name.
    const char *signature;
    // Index in the signal's argument list, counted from 0.
    int okArg;
    // Index of the message, or -1 if the signal carries none, as with the update check. A test
    // that reads the message must not use such a call.
    int msgArg;
};

struct CallCase
{
    // Runs the call with fixed arguments; the rows of requestShape_data() expect exactly these
    // values, so change both together.
    Call invoke;
    // Without the common API prefix: replies are scripted under this short form, while
    // requestShape() adds the prefix before comparing.
    QString path;
    ResultSignal result;
};

// The keys are the method names. Callers look them up with value(), which returns a copy, and for
// an unknown name an empty entry whose `invoke` throws when called.
const QHash<QString, CallCase> &calls()
{
    // Built on first use and then shared by all tests and rows.
    static const QHash<QString, CallCase> table = {
        {"sendLoginCode",
         {[](NimService &s) { s.sendLoginCode("a+b@x.com"); },
          "/captcha-send/login",
          {SIGNAL(verifyCodeSent(bool, QString)), 0, 1}}},
        {"fetchImageCaptcha",
         {[](NimService &s) { s.fetchImageCaptcha("REGISTER"); },
          "/captcha-send/image/REGISTER",
          {SIGNAL(imageCaptchaLoaded(bool, QString, QString, QString)), 0, 3}}},
        {"sendRegisterCode",
         {[](NimService &s) { s.sendRegisterCode("138 00&x=1", "a+b#c", "id/1"); },
          "/captcha-send/v2/register",
          {SIGNAL(registerCodeSent(bool, QString)), 0, 1}}},
        {"registerAccount",
         {[](NimService &s) { s.registerAccount("13800000000", "123456"); },
          "/register",
          {SIGNAL(registerResult(bool, QString)), 0, 1}}},
        {"resetPassword",
         {[](NimService &s) { s.resetPassword("13800000000", "123456", "new-pw", "new-pw2"); },
          "/user/restPassword",
          {SIGNAL(passwordResetResult(bool, QString)), 0, 1}}},
        {"setLoginPassword",
         {[](NimService &s) { s.setLoginPassword("pw-1", "pw-2"); },
          "/user/setLoginPwd",
          {SIGNAL(loginPasswordSet(bool, QString)), 0, 1}}},
        {"fetchUserProfile",
         {[](NimService &s) { s.fetchUserProfile(); },
          "/user/profile",
          {SIGNAL(userProfileLoaded(bool, QString, QString)), 0, 2}}},
        {"improveProfile",
         {[](NimService &s) { s.improveProfile("Nick", 2, "http://img/a.png", "杭州"); },
          "/user/improve",
          {SIGNAL(profileImproved(bool, QString)), 0, 1}}},
        {"updateUserProfile",
         {[](NimService &s) { s.updateUserProfile("Nick", "1", "上海", "", "intro"); },
          "/user/improve",
          {SIGNAL(userInfoUpdated(bool, QString)), 0, 1}}},
        {"updateAvatar",
         {[](NimService &s) { s.updateAvatar("http://img/b.png"); },
          "/user/improve",
          {SIGNAL(userInfoUpdated(bool, QString)), 0, 1}}},
        {"changePassword",
         {[](NimService &s) { s.changePassword("old-pw", "new-pw"); },
          "/user/setPassword",
          {SIGNAL(passwordChanged(bool, QString)), 0, 1}}},
        {"checkAppUpdate",
         {[](NimService &s) { s.checkAppUpdate(); },
          "/app-update/last-version",
          {SIGNAL(appUpdateChecked(bool, QString, QString, QString)), 0, -1}}},
    };
    return table;
}

QByteArray envelope(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Runs the named call against `response` and returns the result signal's arguments.
QList<QVariant> runCall(const QString &name, const ScriptedResponse &response, Fixture &f)
{
    // value() returns a temporary; binding it to a const reference keeps it alive until the
    // function ends.
    const CallCase &c = calls().value(name);
    // The reply and the spy must both be in place before the call is made, or the answer or the
    // signal could be missed.
    f.manager->respond(c.path, response);
    QSignalSpy spy(&f.service, c.result.signature);
    c.invoke(f.service);
    // wait() sees signals emitted while it runs, so the result has to arrive through the event
    // loop and not from inside the call. No signal within 5 s and more than one signal both give
    // an empty list, which callers must check before reading arguments.
    if (!spy.wait(5000) || spy.size() != 1)
        return {};
    return spy.takeFirst();
}

// Comparing parsed objects makes key order and white space irrelevant. A body that is not a JSON
// object gives an empty one.
QJsonObject bodyOf(const testsupport::SentRequest &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

// Lets the enum be used as a test data column; it has to stand at global scope, before the first
// use of the type.
Q_DECLARE_METATYPE(QNetworkAccessManager::Operation)

class TestAccountCalls : public QObject
{
    Q_OBJECT

private slots:
    // One row per request. The values must match the arguments fixed in calls(), and the path is
    // given without the API prefix.
    void requestShape_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QNetworkAccessManager::Operation>("op");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("query"); // as sent, percent-encoded
        QTest::addColumn<QByteArray>("body");  // expected JSON object; empty: no body
        QTest::addColumn<bool>("indented");

        const auto GET = QNetworkAccessManager::GetOperation;
        const auto POST = QNetworkAccessManager::PostOperation;
        const auto PUT = QNetworkAccessManager::PutOperation;
        // A raw "+" is often read as a space in a query, so it must go out as %2B, and "@" as %40.
        QTest::newRow("login code, email encoded")
            << "sendLoginCode" << false << GET << "/captcha-send/login"
            << QByteArray("phone=a%2Bb%40x.com") << QByteArray() << false;
        QTest::newRow("image captcha")
            << "fetchImageCaptcha" << false << GET << "/captcha-send/image/REGISTER" << QByteArray()
            << QByteArray() << false;
        // Each value contains a character that would change the query if sent raw: "&" would start
        // a new parameter, "#" would cut the rest off as a fragment, and "/" must arrive as %2F.
        // The bizType parameter is added by the service.
        QTest::newRow("register code, every value encoded")
            << "sendRegisterCode" << false << GET << "/captcha-send/v2/register"
            << QByteArray("username=138%2000%26x%3D1&code=a%2Bb%23c&codeId=id%2F1&bizType=REGISTER")
            << QByteArray() << false;
        QTest::newRow("register") << "registerAccount" << false << POST << "/register"
                                  << QByteArray()
                                  << QByteArray(
                                         "{\"username\":\"13800000000\",\"code\":\"123456\"}")
                                  << true;
        // Keys are compared as spelled here, comfirmPwd included. The two passwords differ so that
        // swapping them would be noticed.
        QTest::newRow("reset password")
            << "resetPassword" << false << PUT << "/user/restPassword" << QByteArray()
            << QByteArray("{\"username\":\"13800000000\",\"code\":\"123456\",\"newPwd\":\"new-pw\","
                          "\"comfirmPwd\":\"new-pw2\"}")
            << false;
        QTest::newRow("first login password")
            << "setLoginPassword" << true << PUT << "/user/setLoginPwd" << QByteArray()
            << QByteArray("{\"pwd\":\"pw-1\",\"comfirmPwd\":\"pw-2\"}") << false;
        QTest::newRow("profile") << "fetchUserProfile" << true << GET << "/user/profile"
                                 << QByteArray() << QByteArray() << false;
        QTest::newRow("improve profile")
            << "improveProfile" << true << PUT << "/user/improve" << QByteArray()
            << QByteArray("{\"nickname\":\"Nick\",\"gender\":2,\"icon\":\"http://img/"
                          "a.png\",\"area\":\"杭州\"}")
            << false;
        // The gender is passed as the text "1" but must be sent as the number 1; the JSON
        // comparison tells the two apart.
        QTest::newRow("update profile, sign falls back to introduction")
            << "updateUserProfile" << true << PUT << "/user/improve" << QByteArray()
            << QByteArray("{\"nickname\":\"Nick\",\"gender\":1,\"area\":\"上海\",\"introduction\":"
                          "\"intro\"}")
            << false;
        // Shares its path with the profile updates but sends the icon alone, so no other profile
        // field is in the body.
        QTest::newRow("avatar") << "updateAvatar" << true << PUT << "/user/improve" << QByteArray()
                                << QByteArray("{\"icon\":\"http://img/b.png\"}") << false;
        // The call takes the new password once, and the request carries it under both newPwd and
        // comfirmPwd.
        QTest::newRow("change password")
            << "changePassword" << true << PUT << "/user/setPassword" << QByteArray()
            << QByteArray("{\"oldPwd\":\"old-pw\",\"newPwd\":\"new-pw\",\"comfirmPwd\":\"new-pw\"}")
            << true;
        QTest::newRow("update check")
            << "checkAppUpdate" << true << GET << "/app-update/last-version"
            << QByteArray("platform=windows") << QByteArray() << false;
    }
    void requestShape()
    {
        QFETCH(QString, call);
        QFETCH(bool, signedIn);
        QFETCH(QNetworkAccessManager::Operation, op);
        QFETCH(QString, path);
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, body);
        QFETCH(bool, indented);

        Fixture f;
        // Rows that are not signed in leave the token alone, which lets the Authorization check
        // below cover both cases.
        if (signedIn)
            f.service.currentUser.token = QStringLiteral("tok-1");
        calls().value(call).invoke(f.service);
        // Checked straight after the call without running the event loop, so the request has to be
        // sent before the call returns. No reply is scripted because the answer does not matter
        // here.
        QCOMPARE(f.manager->sent.size(), 1);
        const testsupport::SentRequest &sent = f.manager->sent.first();
        QCOMPARE(sent.operation, op);
        QCOMPARE(sent.path(), QStringLiteral("/app-prod/app-api") + path);
        // The fully encoded form is needed: a decoded query would hide whether %26 or a plain "&"
        // was sent.
        QCOMPARE(sent.request.url().query(QUrl::FullyEncoded).toLatin1(), query);
        // rawHeader() gives an empty array for a header that is not set, so a signed-out call must
        // send no token at all.
        QCOMPARE(sent.request.rawHeader("Authorization"),
                 signedIn ? QByteArray("Bearer tok-1") : QByteArray());
        // Expected on every request, including the GET requests that have no body.
        QCOMPARE(sent.request.header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                 QByteArray("application/json"));
        QVERIFY(!sent.request.rawHeader("deviceInfo").isEmpty());
        if (body.isEmpty()) {
            QVERIFY(sent.body.isEmpty());
            return;
        }
        // This comparison ignores formatting, so the indentation is checked separately below.
        QCOMPARE(bodyOf(sent), QJsonDocument::fromJson(body).object());
        // Compact JSON contains no raw line break, because one inside a string is escaped; a line
        // break therefore means the indented form.
        QCOMPARE(sent.body.contains('\n'), indented);
    }

    // Rule: "code" 200 exactly; absent or not a number counts as 0.
    void codeExactly200_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("msg");

        // okText is the message expected with code 200, fallback the one expected when the reply
        // offers no usable "msg".
        const struct
        {
            const char *call;
            const char *okText;
            const char *fallback;
        } rows[] = {
            {"sendLoginCode", "验证码已发送", "发送失败"},
            {"fetchImageCaptcha", "", "获取图形验证码失败"},
            {"sendRegisterCode", "验证码已发送", "验证码错误"},
            {"resetPassword", "密码重置成功，请重新登录", "重置失败"},
            {"setLoginPassword", "密码设置成功", "设置密码失败"},
            {"improveProfile", "资料完善成功", "保存失败"},
            {"changePassword", "改好了", "密码修改失败"},
        };
        for (const auto &row : rows) {
            const QString name = QString::fromLatin1(row.call);
            // The reply carries a message here too. Most calls report their own text instead, but
            // changePassword passes the server's on, which is why its okText equals the "msg"
            // sent.
            QTest::addRow("%s code 200", row.call)
                << name << envelope({{"code", 200}, {"msg", "改好了"}}) << true
                << QString::fromUtf8(row.okText);
            // The text "200" is not a number, so it counts as 0 and the call fails.
            QTest::addRow("%s code as text", row.call)
                << name << envelope({{"code", "200"}}) << false << QString::fromUtf8(row.fallback);
            // Two faults in one reply: there is no code, and "msg" is a number rather than text,
            // so the fallback is expected.
            QTest::addRow("%s code absent", row.call)
                << name << envelope({{"msg", 5}}) << false << QString::fromUtf8(row.fallback);
            QTest::addRow("%s code 0", row.call)
                << name << envelope({{"code", 0}}) << false << QString::fromUtf8(row.fallback);
            QTest::addRow("%s refused with msg", row.call)
                << name << envelope({{"code", 500}, {"msg", "服务繁忙"}}) << false << "服务繁忙";
            QTest::addRow("%s refused with empty msg", row.call)
                << name << envelope({{"code", 500}, {"msg", ""}}) << false << QString("");
            // A body that cannot be parsed is handled like a reply without a code and gives the
            // fallback, not a parser message.
            QTest::addRow("%s not JSON", row.call)
                << name << QByteArray("<html>") << false << QString::fromUtf8(row.fallback);
        }
    }
    void codeExactly200()
    {
        QFETCH(QString, call);
        QFETCH(QByteArray, reply);
        QFETCH(bool, ok);
        QFETCH(QString, msg);

        Fixture f;
        // Set for every row, also for calls that work without signing in, so one body serves the
        // whole table.
        f.service.currentUser.token = QStringLiteral("tok-1");
        // The reply is passed as raw bytes, since the row that is not JSON could not be written as
        // an object.
        const QList<QVariant> args = runCall(call, testsupport::body(reply), f);
        QVERIFY(!args.isEmpty());
        const ResultSignal result = calls().value(call).result;
        QCOMPARE(args.at(result.okArg).toBool(), ok);
        QCOMPARE(args.at(result.msgArg).toString(), msg);
    }

    // Rule: "code" 200 or 0; absent or not a number fails.
    void code200Or0_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("msg");

        const struct
        {
            const char *call;
            const char *okText;
            const char *fallback;
        } rows[] = {
            {"fetchUserProfile", "获取成功", "获取失败"},
            {"updateUserProfile", "资料更新成功", "更新失败"},
            {"updateAvatar", "头像更新成功", "头像更新失败"},
        };
        for (const auto &row : rows) {
            const QString name = QString::fromLatin1(row.call);
            QTest::addRow("%s code 200", row.call)
                << name << envelope({{"code", 200}}) << true << QString::fromUtf8(row.okText);
            // The difference from the first rule: here 0 is a success and gives the same text as
            // 200.
            QTest::addRow("%s code 0", row.call)
                << name << envelope({{"code", 0}}) << true << QString::fromUtf8(row.okText);
            // Because 0 succeeds, a missing code must not be read as 0; the service has to tell
            // the two apart.
            QTest::addRow("%s code absent", row.call) << name << envelope({{"data", QJsonObject()}})
                                                      << false << QString::fromUtf8(row.fallback);
            // Text is refused even when it spells an accepted code.
            QTest::addRow("%s code as text", row.call)
                << name << envelope({{"code", "0"}}) << false << QString::fromUtf8(row.fallback);
            QTest::addRow("%s refused with msg", row.call)
                << name << envelope({{"code", 403}, {"msg", "无权限"}}) << false << "无权限";
        }
        // Only the profile fetch passes an empty "msg" on; the updates fall back.
        QTest::newRow("fetch, empty msg")
            << "fetchUserProfile" << envelope({{"code", 1}, {"msg", ""}}) << false << "";
        QTest::newRow("update, empty msg")
            << "updateUserProfile" << envelope({{"code", 1}, {"msg", ""}}) << false << "更新失败";
        QTest::newRow("avatar, empty msg")
            << "updateAvatar" << envelope({{"code", 1}, {"msg", ""}}) << false << "头像更新失败";
    }
    // Test data is fetched by column name from the running test's table, so the other body works
    // here as long as both tables keep the same columns and types.
    void code200Or0() { codeExactly200(); }

    void transferFailures_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("msg");

        // The error text of ScriptedNetworkManager is "scripted error <n>".
        QTest::newRow("code handler falls back") << "sendRegisterCode"
                                                 << "验证码错误";
        QTest::newRow("register falls back") << "registerAccount"
                                             << "注册失败";
        // The 1 is the value of ConnectionRefusedError, the error used for every row.
        QTest::newRow("profile names the error") << "fetchUserProfile"
                                                 << "网络错误: scripted error 1";
        // The number in brackets is the HTTP status, which is 0 because the connection failed
        // before any reply arrived.
        QTest::newRow("update names status and error") << "updateUserProfile"
                                                       << "更新失败(0): scripted error 1";
        QTest::newRow("password change falls back") << "changePassword"
                                                    << "密码修改失败";
    }
    void transferFailures()
    {
        QFETCH(QString, call);
        QFETCH(QString, msg);
        Fixture f;
        // The transfer itself fails, so there is no body and neither of the code rules applies.
        const QList<QVariant> args =
            runCall(call, ScriptedResponse::networkError(QNetworkReply::ConnectionRefusedError), f);
        QVERIFY(!args.isEmpty());
        QCOMPARE(args.at(0).toBool(), false);
        QCOMPARE(args.at(calls().value(call).result.msgArg).toString(), msg);
    }

    void profileUpdateFailureNamesHttpStatus()
    {
        Fixture f;
        const QList<QVariant> args =
            runCall("updateUserProfile",
                    ScriptedResponse::httpError(502, QNetworkReply::UnknownServerError), f);
        // 502 is the HTTP status and 499 the value of UnknownServerError. value(1) yields an empty
        // text if no signal came, so that case shows up as a plain mismatch.
        QCOMPARE(args.value(1).toString(), QStringLiteral("更新失败(502): scripted error 499"));
    }

    void captchaPassesImageAndIdUnchanged()
    {
        Fixture f;
        const QList<QVariant> args =
            runCall("fetchImageCaptcha",
                    ScriptedResponse::json(
                        {{"code", 200},
                         {"data", QJsonObject{{"codeId", "c-9"},
                                              {"image", "data:image/png;base64,QUJD"}}}}),
                    f);
        // The signal carries success, image, id and message in this order. The image keeps its
        // "data:" prefix, so a receiver must be ready to strip or parse it.
        QCOMPARE(args, (QList<QVariant>{true, "data:image/png;base64,QUJD", "c-9", QString()}));

        // Code 200 without "data" still counts as a success, so a receiver has to cope with an
        // empty image and id.
        const QList<QVariant> bare =
            runCall("fetchImageCaptcha", ScriptedResponse::json({{"code", 200}}), f);
        QCOMPARE(bare, (QList<QVariant>{true, QString(), QString(), QString()}));
    }

    void registrationSignsInAfterReportingSuccess()
    {
        Fixture f;
        // Set beforehand to show that a registration clears the mark of an expired session. It is
        // checked right after the call, before any reply can have been handled.
        f.service.sessionExpiredEmitted = true;
        // The sign-in that follows the registration asks for the user's details, so that request
        // needs an answer too.
        f.manager->respond("/user/details", ScriptedResponse::json({{"code", 200}}));
        f.manager->respond(
            "/register",
            ScriptedResponse::json(
                {{"code", 200},
                 {"data", QJsonObject{{"userId", 5}, {"token", "tk"}, {"accid", "a5"}}}}));
        // One list collects all three signals, so their order can be compared and not just their
        // number. A failed sign-in also adds an entry, and its reason then appears in the
        // mismatch.
        QStringList order;
        connect(&f.service, &NimService::registerResult, this, [&](bool ok, const QString &msg) {
            order << QStringLiteral("register %1 %2").arg(ok).arg(msg);
        });
        connect(&f.service, &NimService::loginSuccess, this, [&] { order << "loginSuccess"; });
        connect(&f.service, &NimService::loginFailed, this,
                [&](const QString &r) { order << "loginFailed " + r; });
        f.service.registerAccount("13800000000", "123456");
        QVERIFY(!f.service.sessionExpiredEmitted);
        TRY_COMPARE(order.size(), 2);
        // arg() writes a true bool as 1, hence "register 1".
        QCOMPARE(order, (QStringList{"register 1 注册成功", "loginSuccess"}));
        QCOMPARE(f.service.currentUser.accid, QStringLiteral("a5"));
        QCOMPARE(f.service.currentUser.token, QStringLiteral("tk"));
        // The sign-in succeeded, so the service's keep-online work is stopped before the fixture
        // goes away.
        f.service.stopKeepOnline();
    }

    void registrationWithEmptyDataFailsTheLogin()
    {
        Fixture f;
        // The account is created but the reply has no user data to sign in with: the registration
        // still reports success, and the sign-in then fails.
        f.manager->respond("/register", ScriptedResponse::json({{"code", 200}}));
        QSignalSpy result(&f.service, &NimService::registerResult);
        QSignalSpy failed(&f.service, &NimService::loginFailed);
        f.service.registerAccount("13800000000", "123456");
        QVERIFY(failed.wait(5000));
        QCOMPARE(result.size(), 1);
        QCOMPARE(result.first().at(0).toBool(), true);
    }

    // The codes a user types or is sent never reach the log, though the calls are logged.
    void verificationCodesStayOutOfTheLog()
    {
        // Held by pointer so that capturing can end before the function does, and created before
        // the fixture so that the service's first lines are caught as well.
        auto capture = std::make_unique<testsupport::LogCapture>();
        Fixture f;
        // The server sends a code back inside "data", so logging the reply as it stands would
        // reveal it.
        const ScriptedResponse echo = ScriptedResponse::json(
            {{"code", 200}, {"msg", "ok"}, {"data", QJsonObject{{"code", "987654"}}}});
        f.manager->respond("/captcha-send/login", echo);
        f.manager->respond("/captcha-send/v2/register", echo);
        QSignalSpy loginCode(&f.service, &NimService::verifyCodeSent);
        QSignalSpy registerCode(&f.service, &NimService::registerCodeSent);
        f.service.sendLoginCode("13800000000");
        f.service.sendRegisterCode("13800000000", "k7secret", "id-1");
        // Either answer may come first. While one is awaited the other may already arrive, and
        // wait() would then miss it, so the spy's count is looked at first.
        const bool answered = (loginCode.size() > 0 || loginCode.wait(5000)) &&
                              (registerCode.size() > 0 || registerCode.wait(5000));
        const QString all = capture->lines().join(QLatin1Char('\n'));
        // Ends the capture before the checks, so their own output is not caught. The lines needed
        // were copied above.
        capture.reset();
        QVERIFY(answered);
        // These lines show that the calls were logged at all; without them the two checks for
        // absent codes would pass on an empty log.
        QVERIFY(all.contains(QStringLiteral("[NimService] 验证码发送响应:")));
        QVERIFY(all.contains(QStringLiteral("[NimService] 发送注册验证码, url:")));
        QVERIFY(all.contains(QStringLiteral("[NimService] 注册验证码响应:")));
        QVERIFY2(!all.contains(QStringLiteral("987654")), qPrintable(all));
        QVERIFY2(!all.contains(QStringLiteral("k7secret")), qPrintable(all));
    }

    void loginPasswordFlagIsSetBeforeTheSignal()
    {
        Fixture f;
        f.service.currentUser.hasPwd = false;
        f.manager->respond("/user/setLoginPwd", ScriptedResponse::json({{"code", 200}}));
        bool seen = false;
        // Reads the flag inside the handler, at the moment of the signal. Reading it after the
        // wait would not show whether it was set before or after.
        connect(&f.service, &NimService::loginPasswordSet, this,
                [&](bool) { seen = f.service.currentUser.hasPwd; });
        QSignalSpy spy(&f.service, &NimService::loginPasswordSet);
        f.service.setLoginPassword("a", "a");
        QVERIFY(spy.wait(5000));
        QVERIFY(seen);

        f.manager->respond("/user/setLoginPwd", ScriptedResponse::json({{"code", 400}}));
        // The successful call above set the flag, so it is cleared again to see that a refused one
        // leaves it alone.
        f.service.currentUser.hasPwd = false;
        f.service.setLoginPassword("a", "b");
        // wait() needs a new signal, so the one the spy already holds from the first call does not
        // satisfy it.
        QVERIFY(spy.wait(5000));
        QVERIFY(!f.service.currentUser.hasPwd);
    }
};

NUVARIN_TEST_MAIN(TestAccountCalls)
#include "tst_accountcalls.moc"
