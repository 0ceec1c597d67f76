#include "app/NimService.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

using namespace testsupport;

namespace {

// Its host differs from that of any back-end URL here, so requests() can tell by the host alone
// that a request went to the wallet.
const QString kWalletOrigin = QStringLiteral("http://wallet.test");

// The outcome of one wallet operation as its signal tells it.
struct Outcome
{
    // Stays false when no signal comes, so a time-out looks like a failure with an empty msg and
    // empty arguments.
    bool success = false;
    QString msg;
    // The arguments of the first emission, kept whole; an empty list means that no signal came
    // within the time limit.
    QList<QVariant> arguments;
};

// Runs the operation on the service and waits for its signal.
Outcome run(NimService &service, const QString &op)
{
    Outcome outcome;
    // Copies the first emission into the outcome. A negative index says that the signal has no
    // such argument: success then counts as true and the text stays empty.
    const auto take = [&outcome](QSignalSpy &spy, int successAt, int msgAt) {
        // wait() answers to a new emission, so a signal that came during the call itself has to be
        // looked for first, or the wait would run into its limit.
        if (spy.isEmpty() && !spy.wait(kTryLimitMs))
            return;
        outcome.arguments = spy.first();
        outcome.success = successAt < 0 || outcome.arguments.at(successAt).toBool();
        outcome.msg = msgAt < 0 ? QString() : outcome.arguments.at(msgAt).toString();
    };
    // The balance has one signal for success and another for failure, so both spies must exist
    // before the call and the wait ends on whichever comes first.
    if (op == QLatin1String("balance")) {
        QSignalSpy loaded(&service, &NimService::walletBalanceLoaded);
        QSignalSpy failed(&service, &NimService::walletBalanceFailed);
        service.fetchWalletBalance();
        (void)QTest::qWaitFor([&] { return !loaded.isEmpty() || !failed.isEmpty(); }, kTryLimitMs);
        // take() sets success to true for an index of -1, so the failure branch sets it back to
        // false after the comma. If neither signal came, take() waits once more on the failed one
        // and leaves the outcome at its defaults.
        if (!loaded.isEmpty())
            take(loaded, -1, -1);
        else
            take(failed, -1, 0), outcome.success = false;
    } else if (op == QLatin1String("packs")) {
        QSignalSpy spy(&service, &NimService::coinConfigsLoaded);
        service.fetchCoinConfigs();
        take(spy, 0, 2);
    } else if (op == QLatin1String("recharge")) {
        QSignalSpy spy(&service, &NimService::rechargeOrderCreated);
        // These two arguments become the last parts of the URL, so pathOf() has to repeat them
        // exactly; the same holds for the member order below.
        service.createRechargeOrder(QStringLiteral("type_6"), QStringLiteral("13800000000"));
        take(spy, 0, 2);
    } else if (op == QLatin1String("member")) {
        QSignalSpy spy(&service, &NimService::memberOrderCreated);
        service.createMemberOrder(QStringLiteral("month"), QStringLiteral("13800000000"));
        take(spy, 0, 2);
    } else if (op == QLatin1String("bills")) {
        QSignalSpy spy(&service, &NimService::billListLoaded);
        service.fetchBillList(1, 20);
        take(spy, 0, 2);
    } else if (op == QLatin1String("configs")) {
        QSignalSpy spy(&service, &NimService::memberConfigsLoaded);
        service.fetchMemberConfigs();
        take(spy, 0, 2);
    } else if (op == QLatin1String("query")) {
        QSignalSpy spy(&service, &NimService::paymentOrderQueried);
        service.queryPaymentOrder(QStringLiteral("o-1"));
        // This signal has its text at index 3, where the others that carry a success flag have it
        // at 2.
        take(spy, 0, 3);
    }
    // An op that no branch knows comes back as a failed outcome without arguments.
    return outcome;
}

// The path each operation's request ends with.
QString pathOf(const QString &op)
{
    // Only the tail of the path is given: the origin and the /app-prod/app-api prefix, which
    // requests() checks in full, are left out.
    static const QHash<QString, QString> paths = {
        {"balance", "/user/assets/info"},
        {"packs", "/assets/order/coin-amt-configs"},
        {"recharge", "/assets/order/create-pc-coin/type_6/13800000000"},
        {"member", "/order/create-pc/month/13800000000"},
        {"bills", "/user/assets/trans/page"},
        {"configs", "/order/pc-im/member-configs"},
        {"query", "/wallet/queryOrder"},
    };
    return paths.value(op);
}

// The text the service puts in its signal when the reply fails without a usable msg of its own.
QString defaultFailure(const QString &op)
{
    if (op == QLatin1String("recharge") || op == QLatin1String("member"))
        return QStringLiteral("创建订单失败");
    if (op == QLatin1String("query"))
        return QStringLiteral("查询失败");
    return QStringLiteral("加载失败");
}

// The text expected with a successful reply. It is fixed by the operation, not taken from the
// reply.
QString successText(const QString &op)
{
    if (op == QLatin1String("recharge") || op == QLatin1String("member"))
        return QStringLiteral("订单创建成功");
    if (op == QLatin1String("query"))
        return QStringLiteral("查询成功");
    // walletBalanceLoaded is read without a text, so there is none to expect.
    if (op == QLatin1String("balance"))
        return QString();
    return QStringLiteral("加载成功");
}

// A signed-in service over the scripted network, with its wallet origin set before a test can send
// the first request.
struct WalletService : SignedInScriptedService
{
    WalletService() { service.walletOrigin = kWalletOrigin; }
};

} // namespace

// The wallet operations of the service: what each reply makes of its signal, the balance and
// pack readings, the AI price and the requests themselves.
class TestWallet : public QObject
{
    Q_OBJECT

private slots:
    // Crosses the seven operations with seven kinds of reply, 49 rows in all, so that the
    // differences between operations stand out as the conditions in the loop.
    void envelopes_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("network"); // 0 none, 1 HTTP 500, 2 connection refused
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("msg"); // "*": the operation's default failure text
        const QStringList ops = {"balance", "packs",   "recharge", "member",
                                 "bills",   "configs", "query"};
        for (const QString &op : ops) {
            const QByteArray name = op.toLatin1();
            QTest::newRow(name + " 200")
                << op << QByteArray("{\"code\":200,\"data\":{}}") << 0 << true << successText(op);
            // Code 0 counts as success except for the member order, where it is a failure and the
            // reply's own msg is shown. The body has no data, which must not turn the success into
            // a failure.
            const bool zero = op != QLatin1String("member");
            QTest::newRow(name + " 0") << op << QByteArray("{\"code\":0,\"msg\":\"零\"}") << 0
                                       << zero << (zero ? successText(op) : QStringLiteral("零"));
            // The code must be a JSON number: the text "200" is refused, while the msg beside it
            // is still passed on.
            QTest::newRow(name + " code as text")
                << op << QByteArray("{\"code\":\"200\",\"msg\":\"文本\"}") << 0 << false
                << QStringLiteral("文本");
            // A msg that is not text, here the number 7, is not shown; the default failure text
            // takes its place.
            QTest::newRow(name + " code missing")
                << op << QByteArray("{\"msg\":7}") << 0 << false << QStringLiteral("*");
            QTest::newRow(name + " not JSON")
                << op << QByteArray("<html>") << 0 << false << QStringLiteral("*");
            // The two order operations add the network's own error text after the colon. That text
            // is not fixed here, so the row holds the prefix, and its ending ": " tells
            // envelopes() to compare only the start.
            const QString network =
                (op == QLatin1String("recharge") || op == QLatin1String("member"))
                    ? QStringLiteral("网络错误: ")
                    : QStringLiteral("网络错误");
            // The body claims code 200, yet the HTTP status decides: the result is still a network
            // failure.
            QTest::newRow(name + " HTTP 500")
                << op << QByteArray("{\"code\":200}") << 1 << false << network;
            QTest::newRow(name + " refused") << op << QByteArray() << 2 << false << network;
        }
    }
    void envelopes()
    {
        QFETCH(QString, op);
        // This variable hides the helper function of the same name, which is why the last branch
        // below calls it as testsupport::body.
        QFETCH(QByteArray, body);
        QFETCH(int, network);
        QFETCH(bool, success);
        QFETCH(QString, msg);
        WalletService fx;
        if (network == 1)
            fx.manager->respond(pathOf(op), ScriptedResponse::httpError(
                                                500, QNetworkReply::InternalServerError, body));
        else if (network == 2)
            fx.manager->respond(
                pathOf(op), ScriptedResponse::networkError(QNetworkReply::ConnectionRefusedError));
        else
            fx.manager->respond(pathOf(op), testsupport::body(body));
        const Outcome outcome = run(fx.service, op);
        // For the balance a missing signal is caught by the comparisons below instead: success
        // would be false in the rows that expect true, and msg would be empty in the rows that
        // expect a failure text.
        QVERIFY2(!outcome.arguments.isEmpty() || op == QLatin1String("balance"), "no signal");
        QCOMPARE(outcome.success, success);
        if (msg == QLatin1String("*"))
            msg = defaultFailure(op);
        // The text must go on after the prefix, so a bare "网络错误: " without a detail fails.
        if (msg.endsWith(QLatin1String(": ")))
            QVERIFY2(outcome.msg.startsWith(msg) && outcome.msg.size() > msg.size(),
                     qPrintable(outcome.msg));
        else if (!(op == QLatin1String("balance") && success))
            QCOMPARE(outcome.msg, msg);
        // One call makes one request, also after a failure: nothing is sent again.
        QCOMPARE(fx.manager->countSent(pathOf(op)), 1);
    }

    // A balance may come under several key names, as a number or as text. The rows fix which key
    // is taken and how the value becomes a whole number.
    void balanceKeys_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("coins");
        QTest::addColumn<int>("diamonds");
        // null is passed over for the next key, and the text "12.5" is read as a number and
        // rounded to 13.
        QTest::newRow("null, text, number")
            << QByteArray("{\"coinBalance\":null,\"balance\":\"12.5\",\"diamond\":3}") << 13 << 3;
        // Halves round away from zero, so -2.5 gives -3 and not -2. The missing diamonds count as
        // 0.
        QTest::newRow("negative half") << QByteArray("{\"gold\":-2.5}") << -3 << 0;
        // Text that cannot be read as a number is treated like a missing key, so the search goes
        // on to amount and finds 7.
        QTest::newRow("text that is no number")
            << QByteArray("{\"coins\":\"many\",\"amount\":7}") << 7 << 0;
        QTest::newRow("exponent text") << QByteArray("{\"coinNum\":\"1e3\"}") << 1000 << 0;
        QTest::newRow("empty") << QByteArray("{}") << 0 << 0;
        // The service's order of keys decides, not the reply's: coin goes before amount and gives
        // 2, diamondBalance goes before diamondNum and gives 5.
        QTest::newRow("first key wins")
            << QByteArray("{\"amount\":1,\"coin\":2,\"diamondNum\":4,\"diamondBalance\":5}") << 2
            << 5;
    }
    void balanceKeys()
    {
        QFETCH(QByteArray, data);
        WalletService fx;
        fx.manager->respond(pathOf("balance"), body("{\"code\":200,\"data\":" + data + "}"));
        QSignalSpy spy(&fx.service, &NimService::walletBalanceLoaded);
        fx.service.fetchWalletBalance();
        QVERIFY(spy.wait(kTryLimitMs));
        QTEST(spy.first().at(0).toInt(), "coins");
        QTEST(spy.first().at(1).toInt(), "diamonds");
    }

    void packs_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("packs"); // type:price:coins, in order
        // Both fields must be text; a pack with plain numbers is left out and the load still
        // succeeds with an empty list.
        QTest::newRow("numbers are ignored")
            << QByteArray("{\"type_6\":{\"payAmt\":6,\"coin\":103}}") << "";
        QTest::newRow("zero coins dropped")
            << QByteArray("{\"type_6\":{\"payAmt\":\"6\",\"coin\":\"0\"},"
                          "\"type_12\":{\"payAmt\":\"12\",\"coin\":\"227\"}}")
            << "type_12:12:227";
        // Prices sort as numbers, so 68 comes before 128, which a text sort would turn round. At
        // the equal price of 6 the key order puts a before b.
        QTest::newRow("by price, equal prices in key order")
            << QByteArray("{\"b\":{\"payAmt\":\"6\",\"coin\":\"1\"},"
                          "\"type_128\":{\"payAmt\":\"128\",\"coin\":\"2628\"},"
                          "\"a\":{\"payAmt\":\"6\",\"coin\":\"2\"},"
                          "\"type_68\":{\"payAmt\":\"68\",\"coin\":\"1386\"}}")
            << "a:6:2 b:6:1 type_68:68:1386 type_128:128:2628";
        // A fraction and a number beyond the 32-bit int range both drop their pack.
        QTest::newRow("not whole numbers")
            << QByteArray("{\"x\":{\"payAmt\":\"6.5\",\"coin\":\"1\"},"
                          "\"y\":{\"payAmt\":\"99999999999\",\"coin\":\"1\"}}")
            << "";
        QTest::newRow("empty data") << QByteArray("{}") << "";
    }
    void packs()
    {
        QFETCH(QByteArray, data);
        WalletService fx;
        fx.manager->respond(pathOf("packs"), body("{\"code\":200,\"data\":" + data + "}"));
        QSignalSpy spy(&fx.service, &NimService::coinConfigsLoaded);
        fx.service.fetchCoinConfigs();
        QVERIFY(spy.wait(kTryLimitMs));
        QVERIFY(spy.first().at(0).toBool());
        QStringList shown;
        for (const QJsonValue &pack : spy.first().at(1).toJsonArray()) {
            const QJsonObject object = pack.toObject();
            // A pack carries exactly the three fields read below, so a field added to it has to be
            // added here too.
            QCOMPARE(object.keys().size(), 3);
            shown << QStringLiteral("%1:%2:%3")
                         .arg(object.value("type").toString())
                         .arg(object.value("price").toInt())
                         .arg(object.value("coins").toInt());
        }
        QTEST(shown.join(QLatin1Char(' ')), "packs");
    }

    void aiVoicePrice_data()
    {
        QTest::addColumn<QByteArray>("data"); // empty: the host cannot be reached
        QTest::addColumn<bool>("success");
        QTest::addColumn<double>("price");
        // A price of 0 is a real answer. The success flag is what tells it from a failure, which
        // reports 0 as well.
        QTest::newRow("zero") << QByteArray("{\"servicePrice\":0}") << true << 0.0;
        QTest::newRow("unreachable") << QByteArray() << false << 0.0;
        QTest::newRow("text falls to voicePrice")
            << QByteArray("{\"servicePrice\":\"free\",\"voicePrice\":\"2.5\"}") << true << 2.5;
        QTest::newRow("inner service_price")
            << QByteArray("{\"aiUserInfoResp\":{\"service_price\":3}}") << true << 3.0;
        // A negative price is passed over at every key, which leaves nothing to report but a
        // failure with 0.
        QTest::newRow("negative everywhere")
            << QByteArray("{\"servicePrice\":-1,\"voicePrice\":-2}") << false << 0.0;
        QTest::newRow("none") << QByteArray("{}") << false << 0.0;
    }
    void aiVoicePrice()
    {
        QFETCH(QByteArray, data);
        WalletService fx;
        fx.manager->respond(
            QStringLiteral("/friend/details/accid/ai_1"),
            data.isEmpty()
                ? ScriptedResponse::networkError(QNetworkReply::HostNotFoundError)
                : body("{\"code\":200,\"data\":" + data + "}"));
        QSignalSpy spy(&fx.service, &NimService::aiVoicePriceLoaded);
        fx.service.fetchAiVoicePrice(QStringLiteral("ai_1"));
        QVERIFY(spy.wait(kTryLimitMs));
        QTEST(spy.first().at(0).toBool(), "success");
        QTEST(spy.first().at(1).toDouble(), "price");
    }

    void aiVoicePriceWithoutAccount()
    {
        WalletService fx;
        QSignalSpy spy(&fx.service, &NimService::aiVoicePriceLoaded);
        fx.service.fetchAiVoicePrice(QString());
        // There is no wait before this check: without an account the answer is emitted during the
        // call itself, and no request is sent.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.first(), (QList<QVariant>{false, 0.0}));
        QVERIFY(fx.manager->sent.isEmpty());
    }

    void requests()
    {
        WalletService fx;
        fx.service.fetchWalletBalance();
        fx.service.fetchMemberConfigs();
        fx.service.fetchBillList(1, 20);
        // The slash, space and question mark would change the URL's structure or be lost if they
        // were not escaped; the expected path below has them as %2F, %20 and %3F.
        fx.service.createRechargeOrder(QStringLiteral("a/b"), QStringLiteral(" 1?x"));
        // A failover of the back end leaves the wallet where it is.
        fx.service.switchToNextBaseUrl();
        fx.service.fetchCoinConfigs();
        TRY_COMPARE(fx.manager->sent.size(), 5);
        const QList<SentRequest> &sent = fx.manager->sent;
        for (const SentRequest &request : sent)
            QCOMPARE(request.request.url().host(), QStringLiteral("wallet.test"));
        // The list is compared in order, so the headers must also be set in this order.
        QCOMPARE(
            sent.at(0).request.rawHeaderList(),
            (QList<QByteArray>{"Content-Type", "deviceInfo", "x-date", "x-sign", "Authorization"}));
        QCOMPARE(sent.at(0).request.rawHeader("Authorization"), QByteArray("Bearer tk-1"));
        QCOMPARE(sent.at(0).request.url().path(),
                 QStringLiteral("/app-prod/app-api/user/assets/info"));
        // The member configs go out without the signing headers and the token, although the user
        // is signed in.
        QCOMPARE(sent.at(1).request.rawHeaderList(), QList<QByteArray>{"Content-Type"});
        QCOMPARE(sent.at(2).body, QByteArray("{\"pageNum\":1,\"pageSize\":20}"));
        // toString() in its default form would decode some escapes, so the fully encoded form is
        // compared.
        QCOMPARE(
            sent.at(3).request.url().toString(QUrl::FullyEncoded),
            kWalletOrigin +
                QStringLiteral("/app-prod/app-api/assets/order/create-pc-coin/a%2Fb/%201%3Fx"));
        QCOMPARE(sent.at(4).request.url().path(),
                 QStringLiteral("/app-prod/app-api/assets/order/coin-amt-configs"));

        // Signed out: no token header.
        WalletService signedOut;
        signedOut.service.currentUser.token.clear();
        signedOut.service.fetchWalletBalance();
        TRY_COMPARE(signedOut.manager->sent.size(), 1);
        QVERIFY(!signedOut.manager->sent.first().request.hasRawHeader("Authorization"));
    }

    // Against the stand-in: its balance, packs and an order.
    void standIn()
    {
        FakeAccount account = accountFor(701, QStringLiteral("13800000701"));
        LiveService live(account);
        QVERIFY(live.listening);
        live.backend.walletOf(account) = FakeBackend::demoWallet();
        QVERIFY(live.signIn(account.username, account.password));
        live.service.walletOrigin = live.backend.baseUrl().section(QLatin1Char('/'), 0, 2);

        QSignalSpy balance(&live.service, &NimService::walletBalanceLoaded);
        live.service.fetchWalletBalance();
        QVERIFY(balance.wait(kTryLimitMs));
        QCOMPARE(balance.first(), (QList<QVariant>{1280, 36}));

        QSignalSpy packs(&live.service, &NimService::coinConfigsLoaded);
        live.service.fetchCoinConfigs();
        QVERIFY(packs.wait(kTryLimitMs));
        QCOMPARE(packs.first().at(1).toJsonArray().size(), 4);
        QCOMPARE(packs.first().at(1).toJsonArray().first().toObject().value("type").toString(),
                 QStringLiteral("type_6"));

        QSignalSpy order(&live.service, &NimService::rechargeOrderCreated);
        live.service.createRechargeOrder(QStringLiteral("type_12"), QStringLiteral("13800000701"));
        QVERIFY(order.wait(kTryLimitMs));
        QCOMPARE(order.first().at(1).toString(), FakeBackend::demoWallet().payInfo);
        // The order was recorded under the account that is signed in, with the two arguments
        // joined as they stood in the path.
        QCOMPARE(live.backend.walletOf(account).orders, QStringList{"type_12/13800000701"});

        // An AI partner's contact details carry its voice price.
        live.backend.aiVoicePrices.insert(QStringLiteral("ai_partner_1"), 2.5);
        QSignalSpy price(&live.service, &NimService::aiVoicePriceLoaded);
        live.service.fetchAiVoicePrice(QStringLiteral("ai_partner_1"));
        QVERIFY(price.wait(kTryLimitMs));
        QCOMPARE(price.first(), (QList<QVariant>{true, 2.5}));
    }
};

// Q_OBJECT classes declared in a .cpp need their moc output included in it, hence the line that
// follows.
NUVARIN_TEST_MAIN(TestWallet)
#include "tst_wallet.moc"
