// What goes on the wire for the contact and account-settings calls, and how their replies are
// judged.
#include "app/NimService.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using testsupport::body;
using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

using Invocation = std::function<void(NimService &)>;
// Registering the alias lets QTest::addColumn and QFETCH carry a callable through a QVariant;
// without it the Invocation column does not compile. The macro specializes a Qt template, so it
// has to stay outside the anonymous namespace.
Q_DECLARE_METATYPE(Invocation)
Q_DECLARE_METATYPE(ScriptedResponse)

namespace {

using Fixture = testsupport::SignedInScriptedService;

// Expected body of the POST rows that send JSON. The comparison is byte for byte, so the layout
// counts, while key order does not: QJsonObject keeps its keys sorted however the row lists them.
// An empty object still gives braces and line breaks.
QByteArray indented(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One call with a plain result signal (success, msg) or a list signal (success, list, msg).
struct ResultCall
{
    // More than a row label: codeRule_data and successRule_data compare it to pick special cases,
    // and checkResult expects a friend list refresh from names ending in "Friend". Renaming an
    // entry can therefore change what is expected of it.
    const char *name;
    QString pathSuffix;
    Invocation invoke;
    // Kept as SIGNAL() text because the signals differ in their parameters and one member-pointer
    // type could not hold them all. A misspelt signature still compiles and shows up only at run
    // time, as an invalid spy.
    const char *signal;
    // Position of the text among the signal's arguments: 1 in (bool, QString), 2 behind a list, 3
    // for searchUser and 4 for initAlipayAuth.
    int msgIndex;
    QString successText; // null: the list signals carry an empty text
    QString fallback;
};

// Rows store an index into this list and the test function builds the list again to look it up, so
// the order must be the same on every call.
QList<ResultCall> codeRuleCalls()
{
    return {
        {"logoutDevice", "/device/logout/3", [](NimService &s) { s.logoutDevice(3); },
         SIGNAL(deviceOperationResult(bool, QString)), 1, "设备已下线", "下线失败"},
        {"unbindDevice", "/device/unbind/3", [](NimService &s) { s.unbindDevice(3); },
         SIGNAL(deviceOperationResult(bool, QString)), 1, "设备已解绑", "解绑失败"},
        {"bindPhone", "/phone/add", [](NimService &s) { s.bindPhone("139", "1"); },
         SIGNAL(bindResult(bool, QString)), 1, "手机号绑定成功", "绑定失败"},
        {"bindEmail", "/email/add", [](NimService &s) { s.bindEmail("a@b.c", "1"); },
         SIGNAL(bindResult(bool, QString)), 1, "邮箱绑定成功", "绑定失败"},
        {"unbindPhone", "/phone/untie/3", [](NimService &s) { s.unbindPhone(3); },
         SIGNAL(bindResult(bool, QString)), 1, "手机号已解绑", "解绑失败"},
        {"unbindEmail", "/email/untie/3", [](NimService &s) { s.unbindEmail(3); },
         SIGNAL(bindResult(bool, QString)), 1, "邮箱已解绑", "解绑失败"},
        {"sendBindPhoneCode", "/captcha-send/bind-phone",
         [](NimService &s) { s.sendBindPhoneCode("139"); }, SIGNAL(bindCodeSent(bool, QString)), 1,
         "验证码已发送", "发送失败"},
        {"sendBindEmailCode", "/captcha-send/bind-email",
         [](NimService &s) { s.sendBindEmailCode("a@b.c"); }, SIGNAL(bindCodeSent(bool, QString)),
         1, "验证码已发送", "发送失败"},
        {"setAccount", "/user/setAccount", [](NimService &s) { s.setAccount("nv1"); },
         SIGNAL(accountSetResult(bool, QString)), 1, "Nuvarin号设置成功", "设置失败"},
        {"fetchDevices", "/device/info", [](NimService &s) { s.fetchDevices(); },
         SIGNAL(devicesLoaded(bool, QJsonArray, QString)), 2, QString(), "获取设备失败"},
        {"fetchPhoneList", "/phone/list", [](NimService &s) { s.fetchPhoneList(); },
         SIGNAL(phoneListLoaded(bool, QJsonArray, QString)), 2, QString(), "获取失败"},
        {"fetchEmailList", "/email/list", [](NimService &s) { s.fetchEmailList(); },
         SIGNAL(emailListLoaded(bool, QJsonArray, QString)), 2, QString(), "获取失败"},
        {"initAlipayAuth", "/user/alipay-auth-init",
         [](NimService &s) { s.initAlipayAuth("n", "i"); },
         SIGNAL(alipayAuthInited(bool, QString, QString, int, QString)), 4, QString(),
         "认证初始化失败"},
        {"queryAlipayAuthResult", "/user/alipay-auth-result",
         [](NimService &s) { s.queryAlipayAuthResult("c", "n", "i"); },
         SIGNAL(alipayAuthResultReady(bool, QString)), 1, "等待认证", "轮询失败"},
    };
}

QList<ResultCall> successRuleCalls()
{
    return {
        {"addFriend", "/friend/add", [](NimService &s) { s.addFriend("p1", "", "", 1); },
         SIGNAL(addFriendResult(bool, QString)), 1, "好友添加成功", "添加失败"},
        {"deleteFriend", "/friend/defriend/7", [](NimService &s) { s.deleteFriend("7"); },
         SIGNAL(removeFriendResult(bool, QString)), 1, "好友已删除", "删除失败"},
        {"searchUser", "/user/search", [](NimService &s) { s.searchUser("x"); },
         SIGNAL(searchUserResult(bool, QString, QString, QString)), 3, QString(), "搜索失败"},
    };
}

} // namespace

class TestAccountRequests : public QObject
{
    Q_OBJECT

private slots:
    void requestShape_data()
    {
        // Values streamed into a row must follow the column order and match these types, which is
        // why the rows wrap lambdas in Invocation and verbs in QByteArray; plain literals go in as
        // QString.
        QTest::addColumn<Invocation>("invoke");
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("target"); // path and query below the base, as sent
        QTest::addColumn<QByteArray>("body");

        const QByteArray none;
        // Contacts
        QTest::newRow("fetchFriendList")
            << Invocation([](NimService &s) { s.fetchFriendList(); }) << QByteArray("POST")
            << "/friend/list" << indented(QJsonObject());
        QTest::newRow("addFriend")
            << Invocation([](NimService &s) { s.addFriend("p1", "N", "R", 2); })
            << QByteArray("POST") << "/friend/add"
            << indented({{"faccid", "p1"}, {"noteName", "N"}, {"remark", "R"}, {"addMethod", 2}});
        // Left bare, & would start another parameter, # would cut the query off and + can be read
        // as a space. The space becomes %20, and 张 its three UTF-8 bytes E5 BC A0.
        QTest::newRow("searchUser encodes the keyword")
            << Invocation([](NimService &s) { s.searchUser("a+b&c=d#e/f 张"); })
            << QByteArray("GET") << "/user/search?keyword=a%2Bb%26c%3Dd%23e%2Ff%20%E5%BC%A0"
            << none;
        // The slashes turn into %2F so the id stays one path segment. Sent bare, 7/../x would
        // resolve to /friend/defriend/x and name a different id.
        QTest::newRow("deleteFriend encodes the id")
            << Invocation([](NimService &s) { s.deleteFriend("7/../x"); }) << QByteArray("DELETE")
            << "/friend/defriend/7%2F..%2Fx" << none;
        QTest::newRow("addToBlacklist") << Invocation([](NimService &s) { s.addToBlacklist("7"); })
                                        << QByteArray("GET") << "/friend/add-blacklist/7" << none;
        QTest::newRow("removeFromBlacklist")
            << Invocation([](NimService &s) { s.removeFromBlacklist("7"); }) << QByteArray("GET")
            << "/friend/del-blacklist/7" << none;
        // Unlike the POST rows, this body is compact. The phone numbers keep their given order,
        // because JSON arrays are not sorted as object keys are.
        QTest::newRow("updateFriend") << Invocation([](NimService &s) {
            s.updateFriend(9, "N", "R", {"139", "138"}, {"a@b.c"});
        }) << QByteArray("PUT") << "/friend/update/9"
                                      << compact({{"noteName", "N"},
                                                  {"remark", "R"},
                                                  {"phoneList", QJsonArray{"139", "138"}},
                                                  {"emailList", QJsonArray{"a@b.c"}}});
        // Only the first step is visible here, because requestShape looks before a reply is
        // processed. The # must become %23, or the 1 behind it would turn into a URL fragment.
        QTest::newRow("saveSummaryToContactRemark starts with details")
            << Invocation([](NimService &s) { s.saveSummaryToContactRemark("p#1", "S"); })
            << QByteArray("GET") << "/friend/details/accid/p%231" << none;
        // Devices, bindings, account number, real-name check, keywords
        QTest::newRow("logoutDevice") << Invocation([](NimService &s) { s.logoutDevice(4); })
                                      << QByteArray("DELETE") << "/device/logout/4" << none;
        QTest::newRow("unbindDevice") << Invocation([](NimService &s) { s.unbindDevice(4); })
                                      << QByteArray("DELETE") << "/device/unbind/4" << none;
        QTest::newRow("bindPhone")
            << Invocation([](NimService &s) { s.bindPhone("139", "12"); }) << QByteArray("POST")
            << "/phone/add" << indented({{"phone", "139"}, {"code", "12"}});
        QTest::newRow("bindEmail")
            << Invocation([](NimService &s) { s.bindEmail("a@b.c", "12"); }) << QByteArray("POST")
            << "/email/add" << indented({{"email", "a@b.c"}, {"code", "12"}});
        QTest::newRow("unbindPhone") << Invocation([](NimService &s) { s.unbindPhone(12); })
                                     << QByteArray("DELETE") << "/phone/untie/12" << none;
        QTest::newRow("unbindEmail") << Invocation([](NimService &s) { s.unbindEmail(12); })
                                     << QByteArray("DELETE") << "/email/untie/12" << none;
        QTest::newRow("sendBindPhoneCode encodes")
            << Invocation([](NimService &s) { s.sendBindPhoneCode("+86 139&x=1"); })
            << QByteArray("GET") << "/captcha-send/bind-phone?phone=%2B86%20139%26x%3D1" << none;
        QTest::newRow("sendBindEmailCode encodes")
            << Invocation([](NimService &s) { s.sendBindEmailCode("a+b@c.d"); })
            << QByteArray("GET") << "/captcha-send/bind-email?email=a%2Bb%40c.d" << none;
        QTest::newRow("setAccount")
            << Invocation([](NimService &s) { s.setAccount("nv_1"); }) << QByteArray("POST")
            << "/user/setAccount" << indented({{"account", "nv_1"}});
        QTest::newRow("fetchDevices") << Invocation([](NimService &s) { s.fetchDevices(); })
                                      << QByteArray("GET") << "/device/info" << none;
        QTest::newRow("fetchPhoneList") << Invocation([](NimService &s) { s.fetchPhoneList(); })
                                        << QByteArray("GET") << "/phone/list" << none;
        QTest::newRow("fetchEmailList") << Invocation([](NimService &s) { s.fetchEmailList(); })
                                        << QByteArray("GET") << "/email/list" << none;
        QTest::newRow("initAlipayAuth encodes")
            << Invocation([](NimService &s) { s.initAlipayAuth("王 五", "11&x"); })
            << QByteArray("GET") << "/user/alipay-auth-init?name=%E7%8E%8B%20%E4%BA%94&idno=11%26x"
            << none;
        QTest::newRow("queryAlipayAuthResult encodes")
            << Invocation([](NimService &s) { s.queryAlipayAuthResult("c=1", "n", "i#"); })
            << QByteArray("GET") << "/user/alipay-auth-result?certifyId=c%3D1&name=n&idno=i%23"
            << none;
        QTest::newRow("fetchUserKeywords")
            << Invocation([](NimService &s) { s.fetchUserKeywords(); }) << QByteArray("GET")
            << "/user/service/config/keyword" << none;
        // The list is joined with a comma first and encoded afterwards: a and b give a,b and then
        // a%2Cb. The keywords travel in the query although this is a POST, so the body is empty.
        QTest::newRow("setUserKeywords joins and encodes") << Invocation([](NimService &s) {
            s.setUserKeywords({"a", "b"});
        }) << QByteArray("POST") << "/user/service/config/keyword?keywords=a%2Cb"
                                                           << QByteArray();
        QTest::newRow("setUserKeywords keeps typed delimiters") << Invocation([](NimService &s) {
            s.setUserKeywords({"x&y", "z"});
        }) << QByteArray("POST") << "/user/service/config/keyword?keywords=x%26y%2Cz"
                                                                << QByteArray();
    }

    // Does not enter the event loop: the request has to be on record when the service call
    // returns. A call that put off its sending would fail here with a count of 0.
    void requestShape()
    {
        QFETCH(Invocation, invoke);
        QFETCH(QByteArray, verb);
        QFETCH(QString, target);
        // Hides the testsupport::body helper for the rest of this function.
        QFETCH(QByteArray, body);

        Fixture f;
        invoke(f.service);
        // Also guards first() below, which must not be called on an empty list; QCOMPARE leaves
        // the function on a mismatch.
        QCOMPARE(f.manager->sent.size(), 1);
        const testsupport::SentRequest &sent = f.manager->sent.first();
        // An operation outside these four, such as HEAD or a custom verb, becomes OTHER, so the
        // row fails with a readable text.
        const QByteArray sentVerb =
            sent.operation == QNetworkAccessManager::GetOperation      ? "GET"
            : sent.operation == QNetworkAccessManager::PostOperation   ? "POST"
            : sent.operation == QNetworkAccessManager::PutOperation    ? "PUT"
            : sent.operation == QNetworkAccessManager::DeleteOperation ? "DELETE"
                                                                       : "OTHER";
        QCOMPARE(sentVerb, verb);
        // FullyEncoded is needed because the default form decodes some sequences for display, such
        // as %20 to a space, and would hide what was really sent.
        QCOMPARE(sent.request.url().toString(QUrl::FullyEncoded),
                 testsupport::kScriptedBase + target);
        QCOMPARE(sent.body, body);
        QCOMPARE(sent.request.rawHeader("Authorization"), QByteArray("Bearer tk-1"));
        QCOMPARE(sent.request.header(QNetworkRequest::ContentTypeHeader).toString(),
                 QStringLiteral("application/json"));
    }

    void updateFriendBelowOneSendsNothing()
    {
        Fixture f;
        // Connected before the call, because the refusal is emitted while updateFriend is still
        // running and a later spy would miss it.
        QSignalSpy spy(&f.service, &NimService::friendInfoUpdated);
        f.service.updateFriend(0, "N", "R", {}, {});
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().at(0).toBool(), false);
        QCOMPARE(spy.first().at(1).toString(), QStringLiteral("该联系人不支持编辑"));
        QVERIFY(f.manager->sent.isEmpty());
    }

    // "code" must be the JSON number 200; "msg" is passed on when it is a string, even empty.
    void codeRule_data()
    {
        QTest::addColumn<int>("callIndex");
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("msg"); // "<fallback>" / "<success>" stand for the call's texts

        const QList<ResultCall> calls = codeRuleCalls();
        for (int i = 0; i < calls.size(); ++i) {
            const QByteArray n = calls.at(i).name;
            // The real-name result needs "data" to decide; its own cases are below.
            const QByteArray ok = n == "queryAlipayAuthResult" ? R"({"code":200,"data":false})"
                                                               : R"({"code":200,"msg":"m"})";
            // The "m" in the reply must not be shown, since the call reports its own text. The
            // real-name query meets the code rule here too, but its data is false, so it expects
            // no success together with its 等待认证 text.
            QTest::newRow(n + ": code 200")
                << i << body(ok) << (n != "queryAlipayAuthResult") << "<success>";
            QTest::newRow(n + ": code as text")
                << i << body(R"({"code":"200","msg":"bad"})") << false << "bad";
            QTest::newRow(n + ": code absent, no msg")
                << i << body(R"({"data":[]})") << false << "<fallback>";
            // An empty string is still a string, so the fallback must not replace it.
            QTest::newRow(n + ": empty msg passed on")
                << i << body(R"({"code":500,"msg":""})") << false << "";
            QTest::newRow(n + ": msg not a string")
                << i << body(R"({"code":500,"msg":5})") << false << "<fallback>";
            // An HTTP error does not discard the body: the msg from its envelope wins over the
            // fallback.
            QTest::newRow(n + ": HTTP 500 with an envelope")
                << i
                << ScriptedResponse::httpError(500, QNetworkReply::InternalServerError,
                                               R"({"code":500,"msg":"服务器忙"})")
                << false << "服务器忙";
            QTest::newRow(n + ": no answer")
                << i << ScriptedResponse::networkError(QNetworkReply::ConnectionRefusedError)
                << false << "<fallback>";
        }
    }

    void codeRule()
    {
        QFETCH(int, callIndex);
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, success);
        QFETCH(QString, msg);
        // The copy is needed: at() refers into a temporary list that is destroyed at the end of
        // this statement.
        const ResultCall call = codeRuleCalls().at(callIndex);
        checkResult(call, response, success, msg);
    }

    // Contacts read a JSON boolean "success".
    void successRule_data()
    {
        QTest::addColumn<int>("callIndex");
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("msg");

        const QList<ResultCall> calls = successRuleCalls();
        for (int i = 0; i < calls.size(); ++i) {
            const QByteArray n = calls.at(i).name;
            // The reply's code 500 and msg "m" are both ignored: success true decides alone, and
            // the shown text is the call's own. searchUser gets no such row.
            if (n != "searchUser")
                QTest::newRow(n + ": success true")
                    << i << body(R"({"success":true,"code":500,"msg":"m"})") << true << "<success>";
            QTest::newRow(n + ": success as text")
                << i << body(R"({"success":"true","msg":"bad"})") << false << "bad";
            QTest::newRow(n + ": code 200 is not success")
                << i << body(R"({"code":200})") << false << "<fallback>";
            QTest::newRow(n + ": empty msg passed on")
                << i << body(R"({"success":false,"msg":""})") << false << "";
            QTest::newRow(n + ": not JSON") << i << body("<html>") << false << "<fallback>";
            QTest::newRow(n + ": no answer")
                << i << ScriptedResponse::networkError(QNetworkReply::HostNotFoundError) << false
                << "<fallback>";
        }
    }

    void successRule()
    {
        QFETCH(int, callIndex);
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, success);
        QFETCH(QString, msg);
        // No copy is needed here: the temporary list lives until the full expression ends, which
        // is after checkResult has returned.
        checkResult(successRuleCalls().at(callIndex), response, success, msg);
    }

    // The contact update reads "code" 200 first, "success" true otherwise.
    void codeOrSuccessRule_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("msg");

        QTest::newRow("code 200, no success")
            << QByteArray(R"({"code":200})") << true << "联系人信息已保存";
        QTest::newRow("code 500, success true")
            << QByteArray(R"({"code":500,"success":true})") << true << "联系人信息已保存";
        QTest::newRow("code 500, success false, msg")
            << QByteArray(R"({"code":500,"success":false,"msg":"备注过长"})") << false
            << "备注过长";
        // Neither test holds: "200" is text and "success" is absent. With no msg either, the
        // fallback shows.
        QTest::newRow("code as text") << QByteArray(R"({"code":"200"})") << false << "保存失败";
        QTest::newRow("empty msg") << QByteArray(R"({"code":1,"msg":""})") << false << "";
    }

    void codeOrSuccessRule()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, success);
        QFETCH(QString, msg);

        Fixture f;
        f.manager->respond("/friend/update/5", body(reply));
        // The refresh only has to be recorded as sent; leaving it pending keeps a second reply out
        // of the test.
        f.manager->respond("/friend/list", ScriptedResponse::pending());
        QSignalSpy spy(&f.service, &NimService::friendInfoUpdated);
        f.service.updateFriend(5, "N", "R", {}, {});
        // wait() counts only signals emitted after it starts, so the reply must arrive through the
        // event loop and not inside updateFriend.
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), success);
        QCOMPARE(spy.first().at(1).toString(), msg);
        // Only a saved change refreshes the list.
        QCOMPARE(f.manager->countSent("/friend/list"), success ? 1 : 0);
    }

private:
    // Scripts the reply, makes the call, waits for its signal and checks flag, text and refresh. A
    // failed QCOMPARE or QVERIFY leaves only this function, so code added after it in a caller
    // would still run; both callers end with it. Being a plain method and not a slot, it is not
    // run as a test.
    void checkResult(const ResultCall &call, const ScriptedResponse &response, bool success,
                     const QString &msg)
    {
        Fixture f;
        f.manager->respond(call.pathSuffix, response);
        f.manager->respond("/friend/list", ScriptedResponse::pending());
        QSignalSpy spy(&f.service, call.signal);
        call.invoke(f.service);
        QVERIFY(spy.wait());
        QCOMPARE(spy.size(), 1);
        const QList<QVariant> args = spy.first();
        QCOMPARE(args.at(0).toBool(), success);
        QString expected = msg;
        // The two placeholders are looked up in the call's entry. For logoutDevice, "<fallback>"
        // becomes 下线失败 and "<success>" becomes 设备已下线; a real text, even an empty one, is compared
        // as it stands.
        if (msg == QLatin1String("<fallback>"))
            expected = call.fallback;
        else if (msg == QLatin1String("<success>"))
            expected = call.successText.isNull() ? QString() : call.successText;
        QCOMPARE(args.at(call.msgIndex).toString(), expected);
        // A saved contact change refreshes the friend list.
        const bool refetches = QByteArray(call.name).endsWith("Friend") && success;
        // No name in codeRuleCalls ends in "Friend", so a refresh there is an error. addFriend and
        // deleteFriend expect 1 after a success and 0 after a failure, and searchUser expects 0.
        QCOMPARE(f.manager->countSent("/friend/list"), refetches ? 1 : 0);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so its generated moc code has to be
// included here, after the class; without it the program does not link.
NUVARIN_TEST_MAIN(TestAccountRequests)
#include "tst_accountrequests.moc"
