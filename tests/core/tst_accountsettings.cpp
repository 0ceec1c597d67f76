// Devices, bindings, account number, real-name verification and keywords: reply handling and the
// stand-in back end's state.
#include "app/NimService.h"
#include "devserver/FakeBackend.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QSignalSpy>

using testsupport::body;
using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

namespace {

// Loading and saving the keywords share this path and differ in verb and query, so a reply
// scripted for it serves whichever call the test makes.
const QString kKeywordPath = QStringLiteral("/user/service/config/keyword");

using Fixture = testsupport::SignedInScriptedService;

} // namespace

class TestAccountSettings : public QObject
{
    Q_OBJECT

private slots:
    // Here "data" is an object. The code alone decides success, so the list arrives empty with no
    // error text.
    void listDataThatIsNoArrayIsEmpty()
    {
        Fixture f;
        f.manager->respond("/device/info", body("{\"code\":200,\"data\":{\"id\":1}}"));
        QSignalSpy spy(&f.service, &NimService::devicesLoaded);
        f.service.fetchDevices();
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), true);
        QCOMPARE(spy.first().at(1).toJsonArray(), QJsonArray());
        QCOMPARE(spy.first().at(2).toString(), QString());
    }

    void keywordsLoaded_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QStringList>("keywords");

        // " x " loses its blanks, "" and the number 3 are dropped, and the rest keeps its order:
        // x, y.
        QTest::newRow("trimmed, empties and non-texts dropped")
            << body("{\"code\":200,\"data\":[\" x \",\"\",3,\"y\"]}") << true
            << QStringList{"x", "y"};
        // A bare string is not taken for a single keyword, and the load still counts as a success.
        QTest::newRow("data not an array")
            << body("{\"code\":200,\"data\":\"x\"}") << true << QStringList();
        QTest::newRow("refused") << body("{\"code\":500,\"data\":[\"x\"]}") << false
                                 << QStringList();
        // The HTTP status outranks the body: code 200 and a usable list inside do not help.
        QTest::newRow("HTTP 500") << ScriptedResponse::httpError(500,
                                                                 QNetworkReply::InternalServerError,
                                                                 "{\"code\":200,\"data\":[\"x\"]}")
                                  << false << QStringList();
    }

    void keywordsLoaded()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, success);
        QFETCH(QStringList, keywords);

        Fixture f;
        f.manager->respond(kKeywordPath, response);
        QSignalSpy spy(&f.service, &NimService::userKeywordsLoaded);
        f.service.fetchUserKeywords();
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), success);
        QCOMPARE(spy.first().at(1).toStringList(), keywords);
    }

    void keywordsSaved_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("msg");

        QTest::newRow("saved") << body("{\"code\":200,\"msg\":\"ok\"}") << true << "添加成功";
        QTest::newRow("refused with msg")
            << body("{\"code\":400,\"msg\":\"关键词过多\"}") << false << "关键词过多";
        // An empty msg gives way to the fallback here, whereas the binding and device calls pass
        // it on as it is.
        QTest::newRow("refused with empty msg")
            << body("{\"code\":400,\"msg\":\"\"}") << false << "添加失败";
        // Told apart from a refusal by its text, which ends in an exclamation mark; the refusal's
        // fallback does not.
        QTest::newRow("HTTP 500 whatever the body")
            << ScriptedResponse::httpError(500, QNetworkReply::InternalServerError,
                                           "{\"code\":200,\"msg\":\"ok\"}")
            << false << "添加失败!";
    }

    void keywordsSaved()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, success);
        QFETCH(QString, msg);

        Fixture f;
        f.manager->respond(kKeywordPath, response);
        QSignalSpy spy(&f.service, &NimService::userKeywordsSaved);
        f.service.setUserKeywords({"a", "b"});
        QVERIFY(spy.wait());
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first().at(0).toBool(), success);
        QCOMPARE(spy.first().at(1).toString(), msg);
    }

    void keywordCallsResendOnTheFailoverTransport()
    {
        Fixture f;
        // Queued replies are used in order: the first attempt fails to find the host and the
        // second gets the list. Swapped, the first attempt would succeed and the count would stay
        // at 1.
        f.manager->enqueue(kKeywordPath,
                           ScriptedResponse::networkError(QNetworkReply::HostNotFoundError));
        f.manager->enqueue(kKeywordPath, body("{\"code\":200,\"data\":[\"k\"]}"));
        QSignalSpy spy(&f.service, &NimService::userKeywordsLoaded);
        f.service.fetchUserKeywords();
        QVERIFY(spy.wait());
        QCOMPARE(f.manager->countSent(kKeywordPath), 2);
        QCOMPARE(spy.first().at(1).toStringList(), QStringList{"k"});
    }

    void realNameStart_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("certStatus");

        QTest::newRow("with certStatus")
            << QByteArray("{\"code\":200,\"data\":{\"certifyId\":\"c1\",\"urlBycertifyId\":\"https:"
                          "//v/c1\",\"certStatus\":2}}")
            << 2;
        // Status 1 is the one value here that also sets approveStatus on the current user; the 2
        // above and the 0 below leave it false.
        QTest::newRow("verified already")
            << QByteArray("{\"code\":200,\"data\":{\"certifyId\":\"c1\",\"urlBycertifyId\":\"https:"
                          "//v/c1\",\"certStatus\":1}}")
            << 1;
        QTest::newRow("without certStatus")
            << QByteArray("{\"code\":200,\"data\":{\"certifyId\":\"c1\",\"urlBycertifyId\":\"https:"
                          "//v/c1\"}}")
            << 0;
        // The string "2" is not converted, so it counts as 0, the same as an absent field.
        QTest::newRow("certStatus not a number")
            << QByteArray("{\"code\":200,\"data\":{\"certifyId\":\"c1\",\"urlBycertifyId\":\"https:"
                          "//v/c1\",\"certStatus\":\"2\"}}")
            << 0;
    }

    void realNameStart()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, certStatus);

        Fixture f;
        f.manager->respond("/user/alipay-auth-init", body(reply));
        QSignalSpy spy(&f.service, &NimService::alipayAuthInited);
        f.service.initAlipayAuth("n", "i");
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), true);
        QCOMPARE(spy.first().at(1).toString(), QStringLiteral("c1"));
        QCOMPARE(spy.first().at(2).toString(), QStringLiteral("https://v/c1"));
        QCOMPARE(spy.first().at(3).toInt(), certStatus);
        QCOMPARE(spy.first().at(4).toString(), QString());
        // Only a person verified already is marked so at the start.
        QCOMPARE(f.service.currentUser.approveStatus, certStatus == 1);
    }

    void realNameResult_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("passed");
        QTest::addColumn<QString>("msg");

        // "data" may be the boolean itself or an object with a boolean "passed"; both forms lead
        // to the same result.
        QTest::newRow("data true")
            << QByteArray("{\"code\":200,\"data\":true}") << true << "认证成功";
        QTest::newRow("passed true")
            << QByteArray("{\"code\":200,\"data\":{\"passed\":true}}") << true << "认证成功";
        QTest::newRow("passed false")
            << QByteArray("{\"code\":200,\"data\":{\"passed\":false}}") << false << "等待认证";
        // 1 is not the boolean true. The query itself worked, so the text is the waiting one and
        // not an error.
        QTest::newRow("data number 1")
            << QByteArray("{\"code\":200,\"data\":1}") << false << "等待认证";
        QTest::newRow("passed as text")
            << QByteArray("{\"code\":200,\"data\":{\"passed\":\"true\"}}") << false << "等待认证";
        // A failed code is judged before the data, so true does not count and msg is shown.
        QTest::newRow("query failed")
            << QByteArray("{\"code\":500,\"msg\":\"证件不符\",\"data\":true}") << false
            << "证件不符";
    }

    void realNameResult()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, passed);
        QFETCH(QString, msg);

        Fixture f;
        f.manager->respond("/user/alipay-auth-result", body(reply));
        QSignalSpy spy(&f.service, &NimService::alipayAuthResultReady);
        f.service.queryAlipayAuthResult("c1", "n", "i");
        QVERIFY(spy.wait());
        QCOMPARE(spy.first().at(0).toBool(), passed);
        QCOMPARE(spy.first().at(1).toString(), msg);
        // The flag on the user must agree with the signal, and a pending or failed query must
        // leave it false.
        QCOMPARE(f.service.currentUser.approveStatus, passed);
    }

    // The same calls against the stand-in back end, whose state follows the writes.
    void againstTheBackEnd()
    {
        FakeBackend backend;
        // Listening comes first because the service is given the address of the running back end
        // further down.
        QVERIFY(backend.listenLocal());
        FakeAccount me;
        me.userId = 1;
        me.username = "me";
        me.account = "old_no";
        me.token = "tk-me";
        backend.addAccount(me);
        // Exists only to hold taken_no, so that the first setAccount below is refused.
        FakeAccount other;
        other.userId = 2;
        other.username = "other";
        other.account = "taken_no";
        backend.addAccount(other);
        // A live reference into the back end's state. The test reads the results of the service's
        // writes through it and also changes the state without the service knowing. The account
        // must have been added by now, as the lookup result is dereferenced.
        FakeAccountSettings &settings = backend.settingsOf(*backend.accountByUsername("me"));
        settings.devices = {FakeDevice{7, true, "PC", "Debian 12", 3, true},
                            FakeDevice{8, false, "Phone", "14", 1, true}};

        NimService service;
        service.setNetworkManager(new QNetworkAccessManager);
        service.setBaseUrls({backend.baseUrl()});
        // No login takes place: the token has to equal me.token for the back end to match requests
        // to this account.
        service.currentUser.token = "tk-me";
        // Starts out like the back end's record, so the checks below can tell a kept number from a
        // replaced one.
        service.currentUser.account = "old_no";

        // Account number: a refusal leaves the record, an acceptance writes it.
        QSignalSpy accountSet(&service, &NimService::accountSetResult);
        // One spy serves both attempts. wait() waits for a further signal and last() reads the
        // newest, so the second check does not see the first result.
        service.setAccount("taken_no");
        QVERIFY(accountSet.wait());
        QCOMPARE(accountSet.last().at(0).toBool(), false);
        QCOMPARE(accountSet.last().at(1).toString(), QStringLiteral("该Nuvarin号已被占用"));
        QCOMPARE(service.currentUser.account, QStringLiteral("old_no"));
        service.setAccount("new_no");
        QVERIFY(accountSet.wait());
        QCOMPARE(accountSet.last().at(1).toString(), QStringLiteral("Nuvarin号设置成功"));
        QCOMPARE(service.currentUser.account, QStringLiteral("new_no"));

        // Bindings: code, bind, list, unbind.
        QSignalSpy codeSent(&service, &NimService::bindCodeSent);
        service.sendBindPhoneCode("+86 139");
        QVERIFY(codeSent.wait());
        // The plus and the blank must survive the trip. FullyDecoded is needed because the default
        // decoding can leave %2B as it is.
        QCOMPARE(backend.requestsTo("GET", "/captcha-send/bind-phone")
                     .last()
                     .query.queryItemValue("phone", QUrl::FullyDecoded),
                 QStringLiteral("+86 139"));
        QSignalSpy bound(&service, &NimService::bindResult);
        // A wrong code as long as it differs from settings.bindCode, which the next attempt uses.
        service.bindPhone("+86 139", "000000");
        QVERIFY(bound.wait());
        QCOMPARE(bound.last().at(1).toString(), QStringLiteral("验证码错误"));
        service.bindPhone("+86 139", settings.bindCode);
        QVERIFY(bound.wait());
        QCOMPARE(bound.last().at(1).toString(), QStringLiteral("手机号绑定成功"));
        QSignalSpy phones(&service, &NimService::phoneListLoaded);
        service.fetchPhoneList();
        QVERIFY(phones.wait());
        const QJsonArray list = phones.last().at(1).toJsonArray();
        // Shows two things: the refused attempt stored nothing, and first() below has an element
        // to return.
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first()["phone"].toString(), QStringLiteral("+86 139"));
        // The id is chosen by the back end, so it is read from the list and not assumed.
        service.unbindPhone(list.first()["id"].toInt());
        QVERIFY(bound.wait());
        QCOMPARE(bound.last().at(1).toString(), QStringLiteral("手机号已解绑"));
        QVERIFY(settings.phones.isEmpty());

        // Devices.
        QSignalSpy devices(&service, &NimService::devicesLoaded);
        QSignalSpy deviceOp(&service, &NimService::deviceOperationResult);
        service.unbindDevice(8);
        QVERIFY(deviceOp.wait());
        QCOMPARE(deviceOp.last().at(1).toString(), QStringLiteral("设备已解绑"));
        // The device is gone after the first call, so the same request again must report 设备不存在.
        service.unbindDevice(8);
        QVERIFY(deviceOp.wait());
        QCOMPARE(deviceOp.last().at(1).toString(), QStringLiteral("设备不存在"));
        service.fetchDevices();
        QVERIFY(devices.wait());
        QCOMPARE(devices.last().at(1).toJsonArray().size(), 1);
        // Device 7 is the one left. toInt() gives 0 for a JSON boolean, so isPresent has to be a
        // number on the wire.
        QCOMPARE(devices.last().at(1).toJsonArray().first()["isPresent"].toInt(), 1);

        // Keywords round trip, with a comma-bearing join.
        QSignalSpy saved(&service, &NimService::userKeywordsSaved);
        service.setUserKeywords({"旅行", "咖啡"});
        QVERIFY(saved.wait());
        QCOMPARE(saved.last().at(0).toBool(), true);
        QSignalSpy loaded(&service, &NimService::userKeywordsLoaded);
        service.fetchUserKeywords();
        QVERIFY(loaded.wait());
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(loaded.last().at(1).toStringList(), (QStringList{"旅行", "咖啡"}));

        // Real-name verification: pending until the back end has passed it.
        QSignalSpy started(&service, &NimService::alipayAuthInited);
        service.initAlipayAuth("王五", "110101");
        QVERIFY(started.wait());
        // Handed back in both queries below, so they ask about this same verification.
        const QString certifyId = started.last().at(1).toString();
        QSignalSpy result(&service, &NimService::alipayAuthResultReady);
        service.queryAlipayAuthResult(certifyId, "王五", "110101");
        QVERIFY(result.wait());
        QCOMPARE(result.last().at(1).toString(), QStringLiteral("等待认证"));
        QVERIFY(!service.currentUser.approveStatus);
        // Set directly in the back end's state, with no request from the service. The same query
        // then turns from waiting to passed, and only now may approveStatus become true.
        settings.realNamePassed = true;
        service.queryAlipayAuthResult(certifyId, "王五", "110101");
        QVERIFY(result.wait());
        QCOMPARE(result.last().at(1).toString(), QStringLiteral("认证成功"));
        QVERIFY(service.currentUser.approveStatus);
    }
};

NUVARIN_TEST_MAIN(TestAccountSettings)
#include "tst_accountsettings.moc"
