/*
 * Checks how NimService addresses its back end: the headers it puts on a request, the base address
 * it moves to when a request fails, and when a refusal ends the signed-in session. Most tests run
 * on a scripted network manager, which answers by path and records what was sent, so resends can
 * be counted and their hosts read. One test uses a real loopback server instead, because it needs
 * requests that leave the base path on the same host and port. The order of steps matters
 * throughout: the token has to be set before a request is built, and answers have to be registered
 * before it is sent. The outcome is then read from the service's base index, switch counter and
 * expiry flag.
 */
#include "app/NimService.h"
#include "core/ApiFailover.h"
#include "core/DeviceInfo.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>

using testsupport::ScriptedNetworkManager;
using testsupport::ScriptedResponse;

// Data columns travel through QVariant, so a type used in addColumn and QFETCH has to be known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(QNetworkAccessManager::Operation)
Q_DECLARE_METATYPE(ScriptedResponse)
Q_DECLARE_METATYPE(QList<NetworkInterfaceInfo>)
Q_DECLARE_METATYPE(FakeReply)

namespace {

// The two addresses differ in their host alone, so the host of a recorded request tells which base
// it was built on.
const QString kBaseA = QStringLiteral("http://a.api.test/app-prod/app-api");
const QString kBaseB = QStringLiteral("http://b.api.test/app-prod/app-api");

// A fresh service on a scripted manager.
struct Fixture : testsupport::ScriptedService
{
    // With the default single base a switch leads back to the same address. Tests that must see
    // the address change pass two.
    explicit Fixture(const QStringList &bases = {kBaseA})
        : ScriptedService(QString(), bases)
    {}
};

// Describes a network interface without touching the machine's real ones. An empty human name
// falls back to the system name, and only the exact name "lo" makes a loopback.
NetworkInterfaceInfo iface(const QString &name, const QString &mac, const QStringList &ips,
                           bool upAndRunning = true, const QString &human = QString())
{
    NetworkInterfaceInfo info;
    info.name = name;
    info.humanReadableName = human.isEmpty() ? name : human;
    info.hardwareAddress = mac;
    for (const QString &ip : ips)
        info.addresses.append(QHostAddress(ip));
    // Up and running move together here, so a half-active interface is not covered by the rows
    // below.
    info.up = upAndRunning;
    info.running = upAndRunning;
    info.loopback = name == QLatin1String("lo");
    info.valid = true;
    return info;
}

} // namespace

// Qt Test runs each private slot as a test, once for each row of the slot with the same name plus
// _data where there is one. Each run builds its own service, so tokens, counters and canned
// answers do not carry over between rows.
class TestRestTransport : public QObject
{
    Q_OBJECT

private slots:
    void requestCarriesHeadersInOrder()
    {
        Fixture f;
        f.service.currentUser.token = QStringLiteral("tok-1");
        // The clock is read on both sides of the build, so x-date can be checked without a fixed
        // time.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const QNetworkRequest request = f.service.buildRequest(QStringLiteral("/user/x?a=1&b=2"));
        const qint64 after = QDateTime::currentMSecsSinceEpoch();

        QCOMPARE(request.url().toString(), kBaseA + QStringLiteral("/user/x?a=1&b=2"));
        const QList<QByteArray> expected = {"Content-Type", "deviceInfo", "x-date", "x-sign",
                                            "Authorization"};
        // Comparing whole lists fails on a missing or extra header and also on a changed order.
        QCOMPARE(request.rawHeaderList(), expected);
        QCOMPARE(request.rawHeader("Content-Type"), QByteArray("application/json"));
        // toLongLong gives 0 for a missing or non-numeric header, which then falls outside the
        // range checked next.
        const qint64 date = request.rawHeader("x-date").toLongLong();
        QVERIFY(date >= before && date <= after);
        QCOMPARE(request.rawHeader("x-sign"), QByteArray("ozgy"));
        QCOMPARE(request.rawHeader("Authorization"), QByteArray("Bearer tok-1"));

        const QString info = QString::fromUtf8(request.rawHeader("deviceInfo"));
        // The system version, screen size and interface values depend on the machine, so the
        // pattern fixes their form and not their content. The device id is escaped because it
        // becomes part of the pattern, and the anchors rule out extra fields at either end.
        const QRegularExpression shape(
            QStringLiteral(
                "^di/%1 av/1\\.0\\.0 sv/\\S+ m/PC bid/com\\.brellon\\.pc dis/\\d+\\*\\d+ "
                "ma/\\S* iip/[0-9.]+ gps/ ct/3 wn/ wi/$")
                .arg(QRegularExpression::escape(f.service.deviceId)));
        QVERIFY2(shape.match(info).hasMatch(), qPrintable(info));
        QVERIFY(f.service.deviceId.startsWith(QLatin1String("qtpc-")));
    }

    // The token is still held when the login request is built, so the missing Authorization header
    // comes from buildLoginRequest itself and not from an empty token.
    void tokenOnlyWhenHeldAndNeverOnLogin()
    {
        Fixture f;
        QVERIFY(!f.service.buildRequest(QStringLiteral("/a")).hasRawHeader("Authorization"));
        f.service.currentUser.token = QStringLiteral("tok-2");
        QVERIFY(f.service.buildRequest(QStringLiteral("/a")).hasRawHeader("Authorization"));
        const QNetworkRequest login = f.service.buildLoginRequest(QStringLiteral("/login"));
        QVERIFY(!login.hasRawHeader("Authorization"));
        const QList<QByteArray> expected = {"Content-Type", "deviceInfo", "x-date", "x-sign"};
        QCOMPARE(login.rawHeaderList(), expected);
    }

    // Read together, the rows give the order of choice: an active interface with an IPv4 address
    // and a familiar name, then the first other active one, then one that is down, and last the
    // fixed placeholder values. The MAC and IP columns are checked separately because they can
    // come from different sources, as in the last row.
    void deviceInfoChoosesInterface_data()
    {
        QTest::addColumn<QList<NetworkInterfaceInfo>>("interfaces");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("ip");

        const auto lo = iface(QStringLiteral("lo"), QString(), {QStringLiteral("127.0.0.1")});
        QTest::newRow("no interface") << QList<NetworkInterfaceInfo>() << "00:00:00:00:00:00"
                                      << "127.0.0.1";
        QTest::newRow("loopback only") << QList<NetworkInterfaceInfo>{lo} << "00:00:00:00:00:00"
                                       << "127.0.0.1";
        QTest::newRow("ethernet") << QList<NetworkInterfaceInfo>{lo, iface("eth0", "AA:01",
                                                                           {"fe80::1", "10.0.0.5"})}
                                  << "AA:01"
                                  << "10.0.0.5";
        QTest::newRow("linux name beats earlier unnamed")
            << QList<NetworkInterfaceInfo>{iface("tun0", "AA:02", {"10.8.0.2"}),
                                           iface("wlp2s0", "AA:03", {"192.168.1.9"})}
            << "AA:03"
            << "192.168.1.9";
        // The system name x1 says nothing, so the choice of the second interface rests on its
        // human-readable name.
        QTest::newRow("human name wifi")
            << QList<NetworkInterfaceInfo>{iface("tun0", "AA:02", {"10.8.0.2"}),
                                           iface("x1", "AA:04", {"192.168.1.7"}, true, "Wi-Fi")}
            << "AA:04"
            << "192.168.1.7";
        // Three container bridges precede tun0 and have usable IPv4 addresses. They are passed
        // over by name, so the fourth entry wins even without a familiar name.
        QTest::newRow("bridges skipped")
            << QList<NetworkInterfaceInfo>{iface("docker0", "AA:05", {"172.17.0.1"}),
                                           iface("br-12ab", "AA:06", {"172.18.0.1"}),
                                           iface("veth1", "AA:07", {"172.19.0.1"}),
                                           iface("tun0", "AA:02", {"10.8.0.2"})}
            << "AA:02"
            << "10.8.0.2";
        QTest::newRow("first considered when no name matches")
            << QList<NetworkInterfaceInfo>{iface("tun0", "AA:02", {"10.8.0.2"}),
                                           iface("tun1", "AA:08", {"10.9.0.2"})}
            << "AA:02"
            << "10.8.0.2";
        // eth0 would win by name, but without an IPv4 address it drops out before names are
        // compared.
        QTest::newRow("ipv6 only is not considered")
            << QList<NetworkInterfaceInfo>{iface("eth0", "AA:09", {"fe80::2"}),
                                           iface("tun0", "AA:02", {"10.8.0.2"})}
            << "AA:02"
            << "10.8.0.2";
        QTest::newRow("down interface as last resort")
            << QList<NetworkInterfaceInfo>{lo, iface("eth1", "AA:10", {}, false)} << "AA:10"
            << "127.0.0.1";
    }

    // Everything except the interfaces is fixed, so a mismatch in the composed text points to the
    // choice of interface. Calling compose directly keeps the machine's own interfaces out of the
    // result.
    void deviceInfoChoosesInterface()
    {
        QFETCH(QList<NetworkInterfaceInfo>, interfaces);
        QFETCH(QString, mac);
        QFETCH(QString, ip);
        DeviceInfoFields fields;
        fields.deviceId = QStringLiteral("qtpc-0123");
        fields.appVersion = QStringLiteral("1.0.0");
        fields.osVersion = QStringLiteral("12");
        fields.screenSize = QStringLiteral("900*1600");
        fields.interfaces = interfaces;
        QCOMPARE(deviceinfo::compose(fields),
                 QStringLiteral("di/qtpc-0123 av/1.0.0 sv/12 m/PC bid/com.brellon.pc dis/900*1600 "
                                "ma/%1 iip/%2 gps/ ct/3 wn/ wi/")
                     .arg(mac, ip));
    }

    // The OS version, screen size and interfaces are left unset, and compose has to fill in 10,
    // 1080*1920 and the placeholder addresses. An empty field would change the text the back end
    // receives.
    void deviceInfoDefaultsWithoutPlatformValues()
    {
        DeviceInfoFields fields;
        fields.deviceId = QStringLiteral("qtpc-x");
        fields.appVersion = QStringLiteral("1.0.0");
        QCOMPARE(deviceinfo::compose(fields),
                 QStringLiteral("di/qtpc-x av/1.0.0 sv/10 m/PC bid/com.brellon.pc dis/1080*1920 "
                                "ma/00:00:00:00:00:00 iip/127.0.0.1 gps/ ct/3 wn/ wi/"));
    }

    // Two bases take the index from 0 to 1 and back to the first address. The edge cases follow:
    // one base switches to itself, and an empty list must leave the index at 0 and the address
    // empty.
    void switchRotatesThroughBases()
    {
        Fixture f({kBaseA, kBaseB});
        f.service.switchToNextBaseUrl();
        QCOMPARE(f.service.baseUrl, kBaseB);
        QCOMPARE(f.service.baseUrlIndex, 1);
        f.service.switchToNextBaseUrl();
        QCOMPARE(f.service.baseUrl, kBaseA);

        Fixture single;
        single.service.switchToNextBaseUrl();
        QCOMPARE(single.service.baseUrl, kBaseA);

        Fixture none(QStringList{});
        none.service.switchToNextBaseUrl();
        QCOMPARE(none.service.baseUrlIndex, 0);
        QVERIFY(none.service.baseUrl.isEmpty());
    }

    // Four sends are the first attempt plus three resends. A GET or DELETE is resent after a
    // network failure, since repeating it does no harm. A POST is resent only when the connection
    // was refused or the host not found, as it cannot have reached the server then; after a
    // time-out or a closed connection it may have, so it goes out once.
    void failoverResendsAfterNetworkFailure_data()
    {
        QTest::addColumn<QNetworkAccessManager::Operation>("operation");
        QTest::addColumn<QNetworkReply::NetworkError>("error");
        QTest::addColumn<int>("expectedSends");

        const auto get = QNetworkAccessManager::GetOperation;
        const auto post = QNetworkAccessManager::PostOperation;
        const auto del = QNetworkAccessManager::DeleteOperation;
        QTest::newRow("GET refused") << get << QNetworkReply::ConnectionRefusedError << 4;
        QTest::newRow("GET closed") << get << QNetworkReply::RemoteHostClosedError << 4;
        QTest::newRow("GET host not found") << get << QNetworkReply::HostNotFoundError << 4;
        QTest::newRow("GET time-out") << get << QNetworkReply::TimeoutError << 4;
        QTest::newRow("GET unknown network") << get << QNetworkReply::UnknownNetworkError << 4;
        QTest::newRow("GET unknown server") << get << QNetworkReply::UnknownServerError << 4;
        // A 404 shows that the server was reached, so another base address is not tried and the
        // handler gets the error at once.
        QTest::newRow("GET not found is an answer")
            << get << QNetworkReply::ContentNotFoundError << 1;
        QTest::newRow("DELETE time-out") << del << QNetworkReply::TimeoutError << 4;
        QTest::newRow("POST refused") << post << QNetworkReply::ConnectionRefusedError << 4;
        QTest::newRow("POST host not found") << post << QNetworkReply::HostNotFoundError << 4;
        QTest::newRow("POST time-out") << post << QNetworkReply::TimeoutError << 1;
        QTest::newRow("POST closed") << post << QNetworkReply::RemoteHostClosedError << 1;
        QTest::newRow("POST unknown server") << post << QNetworkReply::UnknownServerError << 1;
    }

    void failoverResendsAfterNetworkFailure()
    {
        QFETCH(QNetworkAccessManager::Operation, operation);
        QFETCH(QNetworkReply::NetworkError, error);
        QFETCH(int, expectedSends);

        Fixture f({kBaseA, kBaseB});
        // This answer stays in place for each send to /x, so the attempts run until failover gives
        // up.
        f.manager->respond(QStringLiteral("/x"), ScriptedResponse::networkError(error));
        QList<QNetworkReply::NetworkError> seen;
        // The request is passed as a function and not as a finished object, so each attempt can be
        // built on the base address that is current by then. A request built once would go to the
        // same host each time.
        requestWithFailover(
            f.service.backend(), operation,
            [&f] { return f.service.buildRequest(QStringLiteral("/x")); }, QByteArray("{}"),
            [&seen](QNetworkReply *reply) {
                // The handler runs once, with the last attempt's reply, however many sends came
                // before. It takes over the reply and has to release it.
                seen.append(reply->error());
                reply->deleteLater();
            });
        TRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen.first(), error);
        QCOMPARE(f.manager->sent.size(), expectedSends);
        // The first send carries the failover mark as well, not just the resends.
        for (const auto &sent : std::as_const(f.manager->sent)) {
            QCOMPARE(sent.operation, operation);
            QVERIFY(sent.request.attribute(kFailoverAttribute).toBool());
        }
        // Each resend went to the next base address.
        for (int i = 0; i < f.manager->sent.size(); ++i)
            QCOMPARE(f.manager->sent.at(i).request.url().host(),
                     QString(i % 2 == 0 ? "a.api.test" : "b.api.test"));
        // Failover requests leave the hook's own counter alone.
        QCOMPARE(f.service.consecutiveBaseSwitches, 0);
    }

    void failoverHandsOverFirstAnswer()
    {
        // Queued answers are used up in order before the standing one, so the sends see two
        // failures and then code 200. That makes three sends, one short of the limit, and one
        // handler call with the body still unread.
        Fixture f;
        f.manager->enqueue(QStringLiteral("/x"),
                           ScriptedResponse::networkError(QNetworkReply::HostNotFoundError));
        f.manager->enqueue(QStringLiteral("/x"),
                           ScriptedResponse::networkError(QNetworkReply::HostNotFoundError));
        f.manager->respond(QStringLiteral("/x"), ScriptedResponse::json({{"code", 200}}));
        int calls = 0;
        QByteArray body;
        getWithFailover(
            f.service.backend(), [&f] { return f.service.buildRequest(QStringLiteral("/x")); },
            [&](QNetworkReply *reply) {
                ++calls;
                body = reply->readAll();
                reply->deleteLater();
            });
        TRY_COMPARE(calls, 1);
        QCOMPARE(f.manager->sent.size(), 3);
        QCOMPARE(body, QByteArray("{\"code\":200}"));
    }

    // Covers plain requests, where a failure moves the base for the next request but resends
    // nothing. Four failures take the index 0, 1, 0, 1 and then leave it, because the counter has
    // reached 3. A success resets the counter to 0 without moving the base, so the next failure
    // switches again, from 1 to 0.
    void singleAttemptSwitchesAtMostThreeTimes()
    {
        Fixture f({kBaseA, kBaseB});
        f.manager->respond(QStringLiteral("/fail"),
                           ScriptedResponse::networkError(QNetworkReply::HostNotFoundError));
        f.manager->respond(QStringLiteral("/ok"), ScriptedResponse::json({{"code", 200}}));
        QSignalSpy finished(f.manager, &QNetworkAccessManager::finished);
        auto sendOnce = [&](const QString &path) {
            QNetworkReply *reply = f.service.networkManager->get(f.service.buildRequest(path));
            QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            // Counting after the send works because a scripted reply finishes later, from the
            // event loop. Waiting here makes each outcome update the counter before the next
            // request is built.
            const int before = finished.size();
            TRY_COMPARE(finished.size(), before + 1);
        };
        for (int i = 0; i < 4; ++i)
            sendOnce(QStringLiteral("/fail"));
        QCOMPARE(f.service.consecutiveBaseSwitches, 3);
        QCOMPARE(f.service.baseUrlIndex, 1); // three switches, not four
        QCOMPARE(f.manager->sent.size(), 4); // nothing was resent

        sendOnce(QStringLiteral("/ok"));
        QCOMPARE(f.service.consecutiveBaseSwitches, 0);
        sendOnce(QStringLiteral("/fail"));
        QCOMPARE(f.service.consecutiveBaseSwitches, 1);
        QCOMPARE(f.service.baseUrlIndex, 0);
    }

    // A token is held and both kinds of failure occur, so a reaction would show if the host were
    // not checked. With a single base the address cannot reveal a switch, which is why the counter
    // is compared.
    void otherHostsAreIgnored()
    {
        Fixture f;
        f.service.currentUser.token = QStringLiteral("tok");
        f.manager->respond(
            QStringLiteral("/weather"),
            ScriptedResponse::httpError(401, QNetworkReply::AuthenticationRequiredError));
        f.manager->respond(QStringLiteral("/down"),
                           ScriptedResponse::networkError(QNetworkReply::HostNotFoundError));
        QSignalSpy expired(&f.service, &NimService::sessionExpired);
        QSignalSpy finished(f.manager, &QNetworkAccessManager::finished);
        f.service.networkManager->get(QNetworkRequest(QUrl("http://weather.test/weather")));
        f.service.networkManager->get(QNetworkRequest(QUrl("http://weather.test/down")));
        TRY_COMPARE(finished.size(), 2);
        QCOMPARE(expired.size(), 0);
        QCOMPARE(f.service.consecutiveBaseSwitches, 0);
    }

    // The comparison has to work on parsed URLs and whole path segments. A plain text prefix test
    // would accept app-api-v2 and would reject a spelled-out default port or a host in capitals.
    void underBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("under");
        const QString base = QStringLiteral("http://127.0.0.1:8080/app-prod/app-api");
        QTest::newRow("below the base") << base << base + "/user/details" << true;
        QTest::newRow("the base itself") << base << base << true;
        QTest::newRow("with a query") << base << base + "/friend/list?page=1" << true;
        QTest::newRow("another path on the port")
            << base << "http://127.0.0.1:8080/holiday/2026.json" << false;
        QTest::newRow("a path that only starts alike")
            << base << "http://127.0.0.1:8080/app-prod/app-api-v2/x" << false;
        // Resolving the dots turns /app-prod/app-api/../../ai/chat into /ai/chat, which lies
        // outside the base although the raw text starts with it.
        QTest::newRow("climbing out of the base") << base << base + "/../../ai/chat" << false;
        QTest::newRow("another port")
            << base << "http://127.0.0.1:9090/app-prod/app-api/x" << false;
        QTest::newRow("another scheme")
            << base << "https://127.0.0.1:8080/app-prod/app-api/x" << false;
        QTest::newRow("another host")
            << base << "http://127.0.0.2:8080/app-prod/app-api/x" << false;
        // A host that is only a piece of the base's text.
        QTest::newRow("host inside the base's text") << base << "http://app-api/x" << false;
        QTest::newRow("base without a path") << "http://api.test"
                                             << "http://api.test/x" << true;
        QTest::newRow("default port spelled out") << "http://api.test/b"
                                                  << "http://api.test:80/b/x" << true;
        QTest::newRow("host in capitals") << "http://api.test/b"
                                          << "http://API.test/b/x" << true;
        // A slash at the end of the base makes no difference: /b/x is below it, while /bx in the
        // next row shares only the letters.
        QTest::newRow("base ending in a slash") << "http://api.test/b/"
                                                << "http://api.test/b/x" << true;
        QTest::newRow("longer last segment") << "http://api.test/b/"
                                             << "http://api.test/bx" << false;
        // An empty base has to match nothing. As a prefix it would match any URL, and foreign
        // replies would then count as the back end's.
        QTest::newRow("empty base") << ""
                                    << "http://api.test/x" << false;
    }

    void underBase()
    {
        QFETCH(QString, base);
        QFETCH(QString, url);
        QFETCH(bool, under);
        QCOMPARE(isUnderBase(QUrl(url), base), under);
    }

    // Another service on the back end's host and port (a feed, an AI service) is not the back
    // end: its failures do not rotate the base address and its 401 does not end the session.
    void replyHookKeepsToTheBasePath_data()
    {
        // Paths start at the server's root and not at the base, so that a row can step outside the
        // API prefix on the same host and port.
        QTest::addColumn<QString>("path"); // from the server's root
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<bool>("expires");
        QTest::addColumn<bool>("switches");
        const QString api = FakeBackend::apiPrefix();
        const FakeReply unauthorised = FakeReply::httpStatus(401, "{}");
        const FakeReply closed = FakeReply::closeConnection();
        QTest::newRow("401 from the back end")
            << api + "/user/details" << unauthorised << true << false;
        QTest::newRow("network error from the back end")
            << api + "/user/details" << closed << false << true;
        QTest::newRow("401 outside the base path")
            << "/holiday/feed" << unauthorised << false << false;
        QTest::newRow("network error outside the base path")
            << "/holiday/feed" << closed << false << false;
        QTest::newRow("401 beside the base path")
            << api + "-v2/ai/chat" << unauthorised << false << false;
    }

    void replyHookKeepsToTheBasePath()
    {
        QFETCH(QString, path);
        QFETCH(FakeReply, reply);
        QFETCH(bool, expires);
        QFETCH(bool, switches);

        FakeBackend backend;
        QVERIFY(backend.listenLocal());
        NimService service;
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(backend.port());
        // The second base is there to be switched to and gets no request in this test. With it, a
        // switch shows as index 1.
        service.setBaseUrls(
            {backend.baseUrl(), QStringLiteral("http://127.0.0.2:1/app-prod/app-api")});
        service.currentUser.token = QStringLiteral("tok");
        // The fake back end files API requests without their prefix, so /user/details is looked up
        // in that short form. The prefix is cut as plain text, so the -v2 row becomes
        // "-v2/ai/chat", while /holiday/feed stays whole.
        const QString recorded = path.startsWith(FakeBackend::apiPrefix())
                                     ? path.mid(FakeBackend::apiPrefix().size())
                                     : path;
        // The -1 keeps the fault in force for repeated requests. A fault used up by the first one
        // would let Qt's own second GET succeed and hide the network error.
        backend.injectFault("GET", recorded, reply, -1);
        QSignalSpy expired(&service, &NimService::sessionExpired);
        QNetworkRequest request(QUrl(origin + path));
        // This request does not come from buildRequest, so the token is added by hand. It has to
        // equal the one held, because a 401 for a different token does not end the session.
        request.setRawHeader("Authorization", "Bearer tok");
        QNetworkReply *sent = service.networkManager->get(request);
        QSignalSpy finished(sent, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        sent->deleteLater();
        // Qt sends a GET once more by itself when the connection closed unanswered.
        QVERIFY(!backend.requestsTo("GET", recorded).isEmpty());
        QCOMPARE(expired.size(), expires ? 1 : 0);
        QCOMPARE(service.baseUrlIndex, switches ? 1 : 0);
        QCOMPARE(service.consecutiveBaseSwitches, switches ? 1 : 0);
    }

    // Expiry can be signalled by the HTTP status or by a numeric code in the body of a 200 answer.
    // The rows also mark the limits: the text "401" does not count, a body that is not JSON is
    // ignored, and nothing expires when no token is held.
    void sessionExpiry_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("tokenHeld");
        QTest::addColumn<QString>("message"); // empty: not emitted

        const QString expiredText = QStringLiteral("登录已过期，请重新登录");
        const auto http401 =
            ScriptedResponse::httpError(401, QNetworkReply::AuthenticationRequiredError);
        const auto body401 = ScriptedResponse::json({{"code", 401}, {"msg", "x"}});
        QTest::newRow("HTTP 401") << "/user/details" << http401 << true << expiredText;
        // There is no network error here, so the status alone has to trigger the expiry, and it
        // brings a message of its own.
        QTest::newRow("status 2002")
            << "/user/details" << ScriptedResponse::httpError(2002, QNetworkReply::NoError) << true
            << QStringLiteral("用户不存在");
        QTest::newRow("code 401 in 200") << "/user/details" << body401 << true << expiredText;
        QTest::newRow("code 200") << "/user/details" << ScriptedResponse::json({{"code", 200}})
                                  << true << QString();
        QTest::newRow("code 401 as text")
            << "/user/details" << ScriptedResponse::json({{"code", "401"}}) << true << QString();
        QTest::newRow("not json") << "/user/details"
                                  << ScriptedResponse::httpError(200, QNetworkReply::NoError,
                                                                 "<html>")
                                  << true << QString();
        QTest::newRow("login exempt") << "/login" << http401 << true << QString();
        QTest::newRow("login body exempt") << "/login" << body401 << true << QString();
        // The exemption covers /login itself and not paths that merely begin with it.
        QTest::newRow("loginByCode not exempt") << "/loginByCode" << http401 << true << expiredText;
        QTest::newRow("no token") << "/user/details" << http401 << false << QString();
        QTest::newRow("no token, body") << "/user/details" << body401 << false << QString();
    }

    void sessionExpiry()
    {
        QFETCH(QString, path);
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, tokenHeld);
        QFETCH(QString, message);

        Fixture f;
        // The token has to be in place before buildRequest, which copies it into the Authorization
        // header. The reply is judged by that header as well as by the session.
        if (tokenHeld)
            f.service.currentUser.token = QStringLiteral("tok");
        f.manager->respond(path, response);
        QSignalSpy expired(&f.service, &NimService::sessionExpired);
        QByteArray handlerBody;
        bool handled = false;
        QNetworkReply *reply = f.service.networkManager->get(f.service.buildRequest(path));
        // This handler stands in for a caller that reads the whole body. If the hook consumed data
        // while looking for a code, the comparison below would find it short or empty.
        connect(reply, &QNetworkReply::finished, this, [&, reply] {
            handlerBody = reply->readAll();
            handled = true;
            reply->deleteLater();
        });
        TRY_VERIFY(handled);
        // The hook never takes the body away from the request's own handler.
        QCOMPARE(handlerBody, response.body);
        if (message.isEmpty()) {
            QCOMPARE(expired.size(), 0);
            QVERIFY(!f.service.sessionExpiredEmitted);
        } else {
            QCOMPARE(expired.size(), 1);
            QCOMPARE(expired.first().first().toString(), message);
            QVERIFY(f.service.sessionExpiredEmitted);
        }
    }

    // Signed out and in again while a request was on its way: its refusal was for the earlier
    // session and must not end this one.
    void replyOfAnEarlierSessionKeepsThisOne_data()
    {
        QTest::addColumn<QString>("sentWith");
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("expires");

        const auto http401 =
            ScriptedResponse::httpError(401, QNetworkReply::AuthenticationRequiredError);
        const auto body401 = ScriptedResponse::json({{"code", 401}, {"msg", "x"}});
        QTest::newRow("HTTP 401, earlier token") << "old" << http401 << false;
        QTest::newRow("code 401, earlier token") << "old" << body401 << false;
        QTest::newRow("HTTP 401, sent before signing in") << "" << http401 << false;
        QTest::newRow("HTTP 401, this session's token") << "tok" << http401 << true;
    }

    void replyOfAnEarlierSessionKeepsThisOne()
    {
        QFETCH(QString, sentWith);
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, expires);

        Fixture f;
        f.manager->respond(QStringLiteral("/user/details"), response);
        QSignalSpy expired(&f.service, &NimService::sessionExpired);
        QSignalSpy finished(f.manager, &QNetworkAccessManager::finished);
        // The token is swapped while the reply is still pending, so the request carries sentWith
        // while the session holds "tok". An empty sentWith gives a request without Authorization,
        // which also counts as an earlier session.
        f.service.currentUser.token = sentWith;
        QNetworkReply *reply =
            f.service.networkManager->get(f.service.buildRequest(QStringLiteral("/user/details")));
        connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
        f.service.currentUser.token = QStringLiteral("tok");
        TRY_COMPARE(finished.size(), 1);
        QCOMPARE(expired.size(), expires ? 1 : 0);
        QCOMPARE(f.service.sessionExpiredEmitted, expires);
    }

    void sessionExpiryOncePerLogin()
    {
        Fixture f;
        f.service.currentUser.token = QStringLiteral("tok");
        f.manager->respond(
            QStringLiteral("/user/details"),
            ScriptedResponse::httpError(401, QNetworkReply::AuthenticationRequiredError));
        // The sign-in is left unanswered on purpose: its outcome cannot affect the counts, and the
        // flag must already be cleared when login is called.
        f.manager->respond(QStringLiteral("/login"), ScriptedResponse::pending());
        QSignalSpy expired(&f.service, &NimService::sessionExpired);
        QSignalSpy finished(f.manager, &QNetworkAccessManager::finished);
        auto fire = [&] {
            const int before = finished.size();
            QNetworkReply *reply = f.service.networkManager->get(
                f.service.buildRequest(QStringLiteral("/user/details")));
            connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
            TRY_COMPARE(finished.size(), before + 1);
        };
        // The first refusal emits the signal and sets the flag, and the second finds it set and
        // stays silent. After login clears it, a third refusal brings the count to 2. The token is
        // not set again in between, so the test relies on "tok" still being held.
        fire();
        fire();
        QCOMPARE(expired.size(), 1);
        f.service.login(QStringLiteral("13800000000"), QStringLiteral("pw"));
        QVERIFY(!f.service.sessionExpiredEmitted);
        fire();
        QCOMPARE(expired.size(), 2);
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated meta-object code has to be
// included below it.
NUVARIN_TEST_MAIN(TestRestTransport)
#include "tst_resttransport.moc"
