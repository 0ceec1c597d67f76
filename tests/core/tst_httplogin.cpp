/*
 * Drives NimService through password login, code login, the details fetch, the heartbeat and
 * logout, with a scripted network manager answering in place of a server. A test builds its own
 * Fixture, scripts answers by path, calls the service, then checks currentUser, the emitted
 * signals or the list of sent requests. Answers have to be scripted before the service call that
 * sends the request. A successful login runs in stages: the login reply fills currentUser, the
 * details reply updates it, and then loginSuccess is emitted. The table-driven tests compare one
 * field of currentUser or one failure text per row.
 */
#include "app/NimService.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTimer>

using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

// QTest stores data columns through the meta-type system, and loginFailureTexts_data has a column
// of this type. The declaration has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

using Fixture = testsupport::ScriptedService;

// Text that is not a JSON object gives an empty object, without an error. A typo in a row's JSON
// would therefore reach the service as empty data, which counts as a failed login, and the row
// would time out waiting for loginSuccess.
QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

// Wraps the data in the reply envelope that the service accepts as a success. The data must hold
// at least one key, because an empty object is reported as a failure. That is why rows about an
// absent key carry an unrelated nickname.
ScriptedResponse loginOk(const QJsonObject &data)
{
    return ScriptedResponse::json({{"code", 200}, {"msg", "ok"}, {"data", data}});
}

// Lets a data row name the field it checks, so one test body serves the whole table. A name
// without an entry yields an empty std::function, and calling that throws std::bad_function_call,
// so a field used in a new row needs an entry here first.
QVariant fieldOf(const UserInfo &u, const QString &name)
{
    static const QHash<QString, std::function<QVariant(const UserInfo &)>> fields = {
        {"userId", [](const UserInfo &u) { return QVariant(u.userId); }},
        {"nickname", [](const UserInfo &u) { return QVariant(u.nickname); }},
        {"avatarUrl", [](const UserInfo &u) { return QVariant(u.avatarUrl); }},
        {"account", [](const UserInfo &u) { return QVariant(u.account); }},
        {"username", [](const UserInfo &u) { return QVariant(u.username); }},
        {"email", [](const UserInfo &u) { return QVariant(u.email); }},
        {"area", [](const UserInfo &u) { return QVariant(u.area); }},
        {"token", [](const UserInfo &u) { return QVariant(u.token); }},
        {"accid", [](const UserInfo &u) { return QVariant(u.accid); }},
        {"sign", [](const UserInfo &u) { return QVariant(u.sign); }},
        {"gender", [](const UserInfo &u) { return QVariant(u.gender); }},
        {"loggedIn", [](const UserInfo &u) { return QVariant(u.loggedIn); }},
        {"hasPwd", [](const UserInfo &u) { return QVariant(u.hasPwd); }},
        {"userInfoComplete", [](const UserInfo &u) { return QVariant(u.userInfoComplete); }},
        {"approveStatus", [](const UserInfo &u) { return QVariant(u.approveStatus); }},
        {"riskValue", [](const UserInfo &u) { return QVariant(u.riskValue); }},
    };
    return fields.value(name)(u);
}

} // namespace

// Qt Test runs each private slot as a test. Where a slot has a partner ending in _data, the
// partner fills the table first and the slot then runs once per row, reading its columns by name
// with QFETCH.
class TestHttpLogin : public QObject
{
    Q_OBJECT

private slots:
    void loginReplyFieldMapping_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");

        // The JSON number 42 is stored as the text "42", so the expected value is a string here
        // and in the other userId rows.
        QTest::newRow("userId number")
            << QByteArray(R"({"userId":42})") << "userId" << QVariant("42");
        QTest::newRow("userId null")
            << QByteArray(R"({"userId":null})") << "userId" << QVariant("0");
        // Neither number fits a 32-bit integer: 4.5 has a fraction and 4294967296 is 2 to the
        // power 32. Both fall back to "0", as null and an absent key do, and the login still
        // succeeds. An id given as text or as an object fails the login instead, see
        // loginFailureTexts_data.
        QTest::newRow("userId fraction")
            << QByteArray(R"({"userId":4.5})") << "userId" << QVariant("0");
        QTest::newRow("userId too large")
            << QByteArray(R"({"userId":4294967296})") << "userId" << QVariant("0");
        QTest::newRow("userId absent")
            << QByteArray(R"({"nickname":"n"})") << "userId" << QVariant("0");
        QTest::newRow("nickname") << QByteArray(R"({"nickname":"小明"})") << "nickname"
                                  << QVariant("小明");
        QTest::newRow("nickname not text")
            << QByteArray(R"({"nickname":5})") << "nickname" << QVariant("");
        // Pins the fallback between picture keys: avatar wins over icon, an empty avatar gives way
        // to icon, and headImg wins over headImgUrl.
        QTest::newRow("avatar") << QByteArray(R"({"avatar":"a","icon":"i"})") << "avatarUrl"
                                << QVariant("a");
        QTest::newRow("empty avatar, icon")
            << QByteArray(R"({"avatar":"","icon":"i"})") << "avatarUrl" << QVariant("i");
        QTest::newRow("headImg") << QByteArray(R"({"headImg":"h","headImgUrl":"u"})") << "avatarUrl"
                                 << QVariant("h");
        QTest::newRow("headImgUrl")
            << QByteArray(R"({"headImgUrl":"u"})") << "avatarUrl" << QVariant("u");
        QTest::newRow("email true")
            << QByteArray(R"({"email":true})") << "email" << QVariant("已绑定");
        QTest::newRow("email address")
            << QByteArray(R"({"email":"a@b.c"})") << "email" << QVariant("未绑定");
        QTest::newRow("email absent")
            << QByteArray(R"({"nickname":"n"})") << "email" << QVariant("未绑定");
        QTest::newRow("account") << QByteArray(R"({"account":"acc"})") << "account"
                                 << QVariant("acc");
        QTest::newRow("username") << QByteArray(R"({"username":"138"})") << "username"
                                  << QVariant("138");
        QTest::newRow("area") << QByteArray(R"({"area":"上海"})") << "area" << QVariant("上海");
        QTest::newRow("token") << QByteArray(R"({"token":"t1"})") << "token" << QVariant("t1");
        QTest::newRow("accid") << QByteArray(R"({"accid":"ac1"})") << "accid" << QVariant("ac1");
        QTest::newRow("sign") << QByteArray(R"({"sign":"s","introduction":"i"})") << "sign"
                              << QVariant("s");
        // The fallback depends on the value here: an empty sign gives way to introduction, though
        // the key is present.
        QTest::newRow("empty sign, introduction")
            << QByteArray(R"({"sign":"","introduction":"i"})") << "sign" << QVariant("i");
        // The login reply may give gender as digits in text, so "2" becomes 2. The details reply
        // is stricter and turns the same text into 0.
        QTest::newRow("gender text") << QByteArray(R"({"gender":"2"})") << "gender" << QVariant(2);
        QTest::newRow("gender number")
            << QByteArray(R"({"gender":1,"sex":2})") << "gender" << QVariant(1);
        QTest::newRow("sex without gender")
            << QByteArray(R"({"sex":1})") << "gender" << QVariant(1);
        // Here the presence of the key decides, not its value. A null gender still keeps sex from
        // being read, so the result is 0 and not 1. Compare sign above, where an empty value does
        // fall back.
        QTest::newRow("gender null hides sex")
            << QByteArray(R"({"gender":null,"sex":1})") << "gender" << QVariant(0);
        QTest::newRow("gender letters")
            << QByteArray(R"({"gender":"abc"})") << "gender" << QVariant(0);
        QTest::newRow("gender fraction")
            << QByteArray(R"({"gender":1.5})") << "gender" << QVariant(0);
        QTest::newRow("neither gender nor sex")
            << QByteArray(R"({"nickname":"n"})") << "gender" << QVariant(0);
        QTest::newRow("loggedIn") << QByteArray(R"({"nickname":"n"})") << "loggedIn"
                                  << QVariant(true);
        // An absent key means true, but a key that is present must hold the boolean true. The
        // number 1 and the text "true" both give false, so a plain conversion to bool would break
        // these rows.
        QTest::newRow("hasPwd absent")
            << QByteArray(R"({"nickname":"n"})") << "hasPwd" << QVariant(true);
        QTest::newRow("hasPwd 0") << QByteArray(R"({"hasPwd":0})") << "hasPwd" << QVariant(false);
        QTest::newRow("hasPwd 1") << QByteArray(R"({"hasPwd":1})") << "hasPwd" << QVariant(false);
        QTest::newRow("hasPwd text")
            << QByteArray(R"({"hasPwd":"true"})") << "hasPwd" << QVariant(false);
        QTest::newRow("hasPwd true")
            << QByteArray(R"({"hasPwd":true})") << "hasPwd" << QVariant(true);
        QTest::newRow("complete absent")
            << QByteArray(R"({"nickname":"n"})") << "userInfoComplete" << QVariant(true);
        QTest::newRow("complete false")
            << QByteArray(R"({"userInfoComplete":false})") << "userInfoComplete" << QVariant(false);
        // These two values are not taken from the login reply, even when it holds them. They keep
        // their starting values, false and -1, until the details reply supplies them.
        QTest::newRow("approve stays false")
            << QByteArray(R"({"approveStatus":true})") << "approveStatus" << QVariant(false);
        QTest::newRow("risk stays -1")
            << QByteArray(R"({"riskValue":5})") << "riskValue" << QVariant(-1);
    }

    // The details call fails here, so the record is what the login reply gave.
    void loginReplyFieldMapping()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        Fixture f;
        f.manager->respond("/login", loginOk(parse(data)));
        f.manager->respond("/user/details",
                           ScriptedResponse::httpError(500, QNetworkReply::InternalServerError));
        // The spy has to exist before login() is called, since it records only what is emitted
        // after its construction.
        QSignalSpy success(&f.service, &NimService::loginSuccess);
        f.service.login("13800000000", "pw");
        QVERIFY(success.wait());
        QCOMPARE(fieldOf(f.service.currentUser, field), expected);
    }

    void userDetailsMapping_data()
    {
        QTest::addColumn<QByteArray>("details");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");

        // Splices raw JSON text into a successful envelope, so a row can give a value of the wrong
        // type. For example {"icon":"i2"} becomes {"code":200,"data":{"icon":"i2"}}.
        const auto row = [](const char *name, const char *dataJson, const char *field,
                            const QVariant &expected) {
            QTest::newRow(name) << (QByteArray(R"({"code":200,"data":)") + dataJson + "}")
                                << QString(field) << expected;
        };
        row("nickname replaced", R"({"nickname":"新"})", "nickname", "新");
        // The old nickname comes from the login reply scripted in userDetailsMapping. An empty
        // text in the details must not wipe it.
        row("empty nickname kept", R"({"nickname":""})", "nickname", "旧");
        // The details reply uses icon for the picture. Its avatar key is ignored, so the "a1" from
        // the login reply stays, although the login reply itself does read avatar.
        row("icon replaces avatar", R"({"icon":"i2"})", "avatarUrl", "i2");
        row("avatar key ignored", R"({"avatar":"x"})", "avatarUrl", "a1");
        row("account", R"({"account":"acc2"})", "account", "acc2");
        row("area", R"({"area":"北京"})", "area", "北京");
        row("gender number", R"({"gender":2})", "gender", 2);
        // Text gives 0 and overwrites the 1 from the login reply, while an absent key leaves that
        // 1 in place.
        row("gender text gives 0", R"({"gender":"2"})", "gender", 0);
        row("gender absent kept", R"({"nickname":"n"})", "gender", 1);
        row("hasPwd false", R"({"hasPwd":false})", "hasPwd", false);
        row("hasPwd number", R"({"hasPwd":1})", "hasPwd", false);
        row("complete false", R"({"userInfoComplete":false})", "userInfoComplete", false);
        row("approved", R"({"approveStatus":true})", "approveStatus", true);
        row("riskValue number", R"({"riskValue":12})", "riskValue", 12);
        // Unlike gender, riskValue may be digits in text: "15" gives 15. Letters give 0, and so
        // does 1e12, which is beyond the range of a 32-bit int.
        row("riskValue text", R"({"riskValue":"15"})", "riskValue", 15);
        row("riskValue letters", R"({"riskValue":"abc"})", "riskValue", 0);
        row("riskValue too large", R"({"riskValue":1e12})", "riskValue", 0);
        row("riskScore", R"({"riskScore":37})", "riskValue", 37);
        // riskScore is read only if the riskValue key is absent. With riskValue null, the 37 is
        // ignored and the starting value -1 remains.
        row("riskValue hides riskScore", R"({"riskValue":null,"riskScore":37})", "riskValue", -1);
        row("neither risk key", R"({"nickname":"n"})", "riskValue", -1);
        // The last two rows bypass the row helper because it always writes code 200. Both show
        // that an unusable details reply leaves the login data as it was and still lets the login
        // succeed.
        QTest::newRow("code 500 applies nothing")
            << QByteArray(R"({"code":500,"data":{"nickname":"新"}})") << "nickname"
            << QVariant("旧");
        QTest::newRow("not json") << QByteArray("oops") << "nickname" << QVariant("旧");
    }

    void userDetailsMapping()
    {
        QFETCH(QByteArray, details);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        Fixture f;
        // The starting values differ from those expected after a replacement, so a row can tell
        // "kept" from "replaced". With gender 1 here, 1 means untouched, 2 replaced and 0
        // rejected.
        f.manager->respond(
            "/login",
            loginOk({{"nickname", "旧"}, {"avatar", "a1"}, {"gender", 1}, {"token", "t"}}));
        // With status 200 and NoError this is simply a way to send a raw body, which the row "not
        // json" needs.
        f.manager->respond("/user/details",
                           ScriptedResponse::httpError(200, QNetworkReply::NoError, details));
        QSignalSpy success(&f.service, &NimService::loginSuccess);
        f.service.login("13800000000", "pw");
        // The details are already merged when loginSuccess arrives, so the record can be read
        // straight after the wait.
        QVERIFY(success.wait());
        QCOMPARE(fieldOf(f.service.currentUser, field), expected);
    }

    void loginFailureTexts_data()
    {
        QTest::addColumn<ScriptedResponse>("reply");
        QTest::addColumn<QString>("reason");

        // A non-empty msg from the server takes precedence over the built-in texts. Without one,
        // 401 and 400 have their own wording and other codes are appended to a general text, as in
        // the row for 500.
        QTest::newRow("401 without msg")
            << ScriptedResponse::json({{"code", 401}}) << "用户名或密码错误";
        QTest::newRow("400 without msg")
            << ScriptedResponse::json({{"code", 400}, {"msg", ""}}) << "请求参数错误";
        QTest::newRow("500 empty msg")
            << ScriptedResponse::json({{"code", 500}, {"msg", ""}}) << "登录失败，错误码:500";
        // The number 3 is not text, so it counts as no message, and the absent code reads as 0.
        // Together they give the general text ending in 0.
        QTest::newRow("code absent")
            << ScriptedResponse::json({{"msg", 3}}) << "登录失败，错误码:0";
        QTest::newRow("msg passed on")
            << ScriptedResponse::json({{"code", 403}, {"msg", "账号已冻结"}}) << "账号已冻结";
        QTest::newRow("401 with msg")
            << ScriptedResponse::json({{"code", 401}, {"msg", "密码不对"}}) << "密码不对";
        // Code 200 alone is not enough: missing data and an empty data object are both reported as
        // a login without data.
        QTest::newRow("empty data")
            << ScriptedResponse::json({{"code", 200}, {"data", QJsonObject()}})
            << "登录成功但数据为空";
        QTest::newRow("data missing")
            << ScriptedResponse::json({{"code", 200}}) << "登录成功但数据为空";
        // Ids of the wrong JSON type: an unreadable reply, not a sign-in without a token.
        const auto withData = [](const char *dataJson) {
            return ScriptedResponse::httpError(
                200, QNetworkReply::NoError, QByteArray(R"({"code":200,"data":)") + dataJson + "}");
        };
        QTest::newRow("token number")
            << withData(R"({"token":12345,"accid":"a"})") << "响应解析失败";
        QTest::newRow("token object") << withData(R"({"token":{},"accid":"a"})") << "响应解析失败";
        QTest::newRow("accid number") << withData(R"({"token":"t","accid":7})") << "响应解析失败";
        QTest::newRow("userId text")
            << withData(R"({"token":"t","userId":"42"})") << "响应解析失败";
        QTest::newRow("userId object")
            << withData(R"({"token":"t","userId":{"id":1}})") << "响应解析失败";
        // Text that cannot be parsed and valid JSON that is not an object have different messages:
        // "<x>" fails in the parser, while "[1]" parses and is then refused for its form.
        QTest::newRow("not json") << ScriptedResponse::httpError(200, QNetworkReply::NoError, "<x>")
                                  << "响应解析失败";
        QTest::newRow("json array")
            << ScriptedResponse::httpError(200, QNetworkReply::NoError, "[1]") << "无效的响应格式";
        // The number in the text is the value of the Qt error and not the HTTP status:
        // ContentNotFoundError is 203, and ConnectionRefusedError in the next row is 1. A 404 gets
        // this general network text, unlike the 5xx replies tested further down.
        QTest::newRow("HTTP 404") << ScriptedResponse::httpError(
                                         404, QNetworkReply::ContentNotFoundError)
                                  << "网络请求失败: scripted error 203";
        QTest::newRow("unreachable")
            << ScriptedResponse::networkError(QNetworkReply::ConnectionRefusedError)
            << "网络请求失败: scripted error 1";
    }

    void loginFailureTexts()
    {
        QFETCH(ScriptedResponse, reply);
        QFETCH(QString, reason);
        Fixture f;
        // A marker value: a failed login must leave the existing record untouched, which is
        // checked at the end.
        f.service.currentUser.nickname = QStringLiteral("before");
        f.manager->respond("/login", reply);
        QSignalSpy failed(&f.service, &NimService::loginFailed);
        QSignalSpy success(&f.service, &NimService::loginSuccess);
        f.service.login("13800000000", "pw");
        QVERIFY(failed.wait());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), reason);
        QCOMPARE(success.size(), 0);
        QCOMPARE(f.service.currentUser.nickname, QStringLiteral("before"));
        // The details request belongs to a successful login only, so a refused reply must not
        // trigger it.
        QCOMPARE(f.manager->countSent("/user/details"), 0);
    }

    void emptyInputSendsNothing()
    {
        Fixture f;
        QSignalSpy failed(&f.service, &NimService::loginFailed);
        f.service.login("13800000000", "");
        f.service.login("", "pw");
        f.service.loginByCode("13800000000", "");
        // No event loop has run since the calls, so the three failures must have been emitted
        // inside login() and loginByCode() themselves. A check moved behind a timer or a request
        // would break this count.
        QCOMPARE(failed.size(), 3);
        QCOMPARE(failed.at(0).first().toString(), QStringLiteral("账号或密码不能为空"));
        QCOMPARE(failed.at(1).first().toString(), QStringLiteral("账号或密码不能为空"));
        QCOMPARE(failed.at(2).first().toString(), QStringLiteral("请输入账号和验证码"));
        QVERIFY(f.manager->sent.isEmpty());
    }

    void loginBodiesAndBuilders()
    {
        Fixture f;
        f.service.currentUser.token = QStringLiteral("old-token");
        // Pending replies hold both logins open, so the test looks at the requests alone and no
        // answer changes the state in between.
        f.manager->respond("/login", ScriptedResponse::pending());
        f.manager->respond("/loginByCode", ScriptedResponse::pending());
        f.service.login("13800000000", "p\"w");
        f.service.loginByCode("a@b.c", "123456");
        QCOMPARE(f.manager->sent.size(), 2);
        // The comparison is byte for byte. Keys stand in alphabetical order without spaces, as
        // QJsonObject and the compact JSON format produce them, and the quote inside the password
        // has to arrive escaped.
        QCOMPARE(f.manager->sent.at(0).body,
                 QByteArray("{\"password\":\"p\\\"w\",\"username\":\"13800000000\"}"));
        QCOMPARE(f.manager->sent.at(1).body, QByteArray(R"({"code":"123456","username":"a@b.c"})"));
        for (const auto &sent : std::as_const(f.manager->sent)) {
            QCOMPARE(sent.operation, QNetworkAccessManager::PostOperation);
            // A token from an earlier session is set above. It must not go out with a new login.
            QVERIFY(!sent.request.hasRawHeader("Authorization"));
        }
        QCOMPARE(f.service.loginAccount, QStringLiteral("13800000000"));
    }

    void serverErrorRetriesPasswordLoginTwice()
    {
        Fixture f;
        // respond() sets a standing answer that serves the first attempt and both retries alike.
        f.manager->respond(
            "/login", ScriptedResponse::httpError(503, QNetworkReply::ServiceUnavailableError));
        QList<qint64> sentAt;
        QElapsedTimer clock;
        clock.start();
        // The time is noted as each request goes out, because the signals of the service show only
        // the final outcome and not the pauses between attempts.
        connect(f.manager, &ScriptedNetworkManager::requestSent, this,
                [&](const QString &) { sentAt.append(clock.elapsed()); });
        QSignalSpy failed(&f.service, &NimService::loginFailed);
        f.service.login("13800000000", "pw");
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("服务器暂时不可用（503），请稍后重试"));
        // One attempt plus two retries. With the lower bound of 750 ms per pause, the third
        // request goes out no earlier than 1500 ms after the first, which the 5000 ms wait has to
        // cover.
        QCOMPARE(sentAt.size(), 3);
        QVERIFY2(sentAt.at(1) - sentAt.at(0) >= 750, "first retry came too early");
        QVERIFY2(sentAt.at(2) - sentAt.at(1) >= 750, "second retry came too early");
        // The counter still stands at 2 after giving up. The login below can only retry if login()
        // starts the count afresh.
        QCOMPARE(f.service.loginRetryCount, 2);

        // A new login has its two retries again; the last retry may still succeed.
        f.manager->enqueue("/login",
                           ScriptedResponse::httpError(500, QNetworkReply::InternalServerError));
        f.manager->respond("/login", loginOk({{"accid", "ac"}, {"token", "t"}}));
        QSignalSpy success(&f.service, &NimService::loginSuccess);
        f.service.login("13800000000", "pw");
        QVERIFY(success.wait(5000));
        QCOMPARE(f.manager->countSent("/login"), 5);
        // Still the one failure from the first login: an attempt that is retried must not report
        // anything.
        QCOMPARE(failed.size(), 1);
    }

    // Only the password login retries on a 5xx reply. A code login reports the same kind of text
    // after a single request, and does not fall back to the password path either.
    void codeLoginFailsAtOnceOnServerError()
    {
        Fixture f;
        f.manager->respond("/loginByCode",
                           ScriptedResponse::httpError(502, QNetworkReply::ProtocolFailure));
        QSignalSpy failed(&f.service, &NimService::loginFailed);
        f.service.loginByCode("13800000000", "123456");
        QVERIFY(failed.wait());
        QCOMPARE(failed.first().first().toString(),
                 QStringLiteral("服务器暂时不可用（502），请稍后重试"));
        QCOMPARE(f.manager->countSent("/loginByCode"), 1);
        QCOMPARE(f.manager->countSent("/login"), 0);
    }

    void detailsFailureStillSignsIn()
    {
        Fixture f;
        f.manager->respond("/login", loginOk({{"accid", "ac1"}, {"token", "tok-9"}}));
        f.manager->respond("/user/details",
                           ScriptedResponse::networkError(QNetworkReply::HostNotFoundError));
        // One list collects both signals and the request, so their order relative to each other
        // can be compared.
        QStringList order;
        connect(&f.service, &NimService::loginSuccess, this, [&] { order << "loginSuccess"; });
        connect(&f.service, &NimService::connectionStatusChanged, this,
                [&](bool connected) { order << QStringLiteral("connected=%1").arg(connected); });
        connect(f.manager, &ScriptedNetworkManager::requestSent, this, [&](const QString &path) {
            // Matching the end of the path leaves out /keep-online/heart, which the timer sends.
            if (path.endsWith("/keep-online"))
                order << "keep-online";
        });
        f.service.login("13800000000", "pw");
        // Waiting for loginSuccess alone would be too early, as connectionStatusChanged comes
        // after it.
        TRY_COMPARE(order.size(), 3);
        QCOMPARE(order, (QStringList{"keep-online", "loginSuccess", "connected=1"}));
        // One request and three resends, before the failure is accepted and the login goes on.
        QCOMPARE(f.manager->countSent("/user/details"), 4); // resent by the transport
        // Entry 0 is the login, so entry 1 is the first details request. Its header shows that the
        // token from the login reply is already in use at that point.
        const auto details = f.manager->sent.at(1).request;
        QCOMPARE(details.rawHeader("Authorization"), QByteArray("Bearer tok-9"));
        QCOMPARE(f.service.currentUser.accid, QStringLiteral("ac1"));
        QVERIFY(f.service.keepOnlineTimer && f.service.keepOnlineTimer->isActive());
    }

    void heartbeatStartedTwiceKeepsOneTimer()
    {
        Fixture f;
        f.service.startKeepOnline();
        QTimer *timer = f.service.keepOnlineTimer;
        QVERIFY(timer);
        QCOMPARE(timer->interval(), 60000);
        f.service.startKeepOnline();
        QCOMPARE(f.service.keepOnlineTimer, timer);
        // A second timer would appear beside the first under the same parent, even if
        // keepOnlineTimer still pointed to the first one.
        QCOMPARE(
            timer->parent()->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly).size(),
            1);
        // Each start announces itself with a /keep-online request, while the heart requests come
        // only from the timer, which has not fired yet.
        QCOMPARE(f.manager->countSent("/keep-online"), 2);
        QCOMPARE(f.manager->countSent("/keep-online/heart"), 0);

        // Changing the interval of a running timer restarts it with the new value, so the test
        // does not have to wait the full 60 seconds for a beat.
        timer->setInterval(10);
        TRY_VERIFY(f.manager->countSent("/keep-online/heart") >= 2);
        const auto heart = f.manager->sent.last();
        QCOMPARE(heart.operation, QNetworkAccessManager::PostOperation);
        QVERIFY(heart.body.isEmpty());
        QVERIFY(!heart.request.attribute(QNetworkRequest::Attribute(QNetworkRequest::User + 1))
                     .toBool());

        f.service.stopKeepOnline();
        QVERIFY(!timer->isActive());
        // Stopping keeps the timer object, so code that holds the pointer can still query it, and
        // a later start can use it again.
        QCOMPARE(f.service.keepOnlineTimer, timer);
    }

    void logoutAnsweredEmitsOnce()
    {
        Fixture f;
        // The session is set up by hand instead of through a login, so the request log holds only
        // keep-online and logout traffic.
        f.service.currentUser.token = QStringLiteral("tok");
        f.service.currentUser.loggedIn = true;
        f.service.startKeepOnline();
        f.manager->respond("/user-logout", ScriptedResponse::json({{"code", 200}}));
        QSignalSpy done(&f.service, &NimService::logoutSuccess);
        f.service.logout();
        QVERIFY(done.wait());
        // Logout clears the token, yet its own request has to carry it. The header must therefore
        // be set before the record is wiped.
        QCOMPARE(f.manager->sent.last().request.rawHeader("Authorization"),
                 QByteArray("Bearer tok"));
        QVERIFY(!f.service.currentUser.loggedIn);
        QVERIFY(f.service.currentUser.token.isEmpty());
        QVERIFY(!f.service.keepOnlineTimer->isActive());
        // The 5-second bound passes without a second report.
        QVERIFY(!done.wait(5500));
        QCOMPARE(done.size(), 1);
    }

    void logoutUnansweredCleansUpAfterFiveSeconds()
    {
        Fixture f;
        f.service.currentUser.token = QStringLiteral("tok");
        f.manager->respond("/user-logout", ScriptedResponse::pending());
        QSignalSpy done(&f.service, &NimService::logoutSuccess);
        QElapsedTimer clock;
        clock.start();
        f.service.logout();
        QVERIFY(done.wait(8000));
        // 5% of 5000 ms is 250 ms, so the timer may fire at 4750 ms. The bound of 4700 leaves
        // another 50 ms.
        QVERIFY(clock.elapsed() >= 4700); // a coarse timer may fire up to 5% early
        QVERIFY(f.service.currentUser.token.isEmpty());

        // A late answer reports nothing more.
        QSignalSpy finished(f.manager, &QNetworkAccessManager::finished);
        f.manager->finishPending(ScriptedResponse::json({{"code", 200}}));
        // Waiting for finished makes sure the late answer was really delivered. Without it, the
        // count below would be 1 simply because nothing had happened yet.
        QVERIFY(finished.wait());
        QCOMPARE(done.size(), 1);
    }

    // Signing in again before the logout's answer came: the logout ends before the sign-in, and
    // its late answer leaves the new session alone.
    void signInDuringALogoutKeepsTheNewSession()
    {
        Fixture f;
        f.service.currentUser.token = QStringLiteral("old");
        f.service.currentUser.loggedIn = true;
        f.manager->respond("/user-logout", ScriptedResponse::pending());
        f.manager->respond("/login", loginOk({{"token", "new"}, {"accid", "a1"}}));
        QSignalSpy loggedOut(&f.service, &NimService::logoutSuccess);
        QSignalSpy signedIn(&f.service, &NimService::loginSuccess);
        f.service.logout();
        // With the answer outstanding, logout() on its own has reported nothing yet.
        QCOMPARE(loggedOut.size(), 0);

        f.service.login("13800000000", "pw");
        // Checked without running the event loop: login() itself ends the open logout and emits
        // logoutSuccess before it returns. If that came later, the cleanup could wipe the new
        // session.
        QCOMPARE(loggedOut.size(), 1);
        QVERIFY(signedIn.wait());
        QCOMPARE(f.service.currentUser.token, QStringLiteral("new"));

        QSignalSpy finished(f.manager, &QNetworkAccessManager::finished);
        // This answers the old logout request. Its handler must neither report a second time nor
        // clear the token and the loggedIn flag of the new session.
        f.manager->finishPending(ScriptedResponse::json({{"code", 200}}));
        QVERIFY(finished.wait());
        QCOMPARE(loggedOut.size(), 1);
        QCOMPARE(f.service.currentUser.token, QStringLiteral("new"));
        QVERIFY(f.service.currentUser.loggedIn);
    }
};

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
NUVARIN_TEST_MAIN(TestHttpLogin)
#include "tst_httplogin.moc"
