// The wallet service built alone over a back-end client: its requests take the wallet origin and
// the client's token, and its answers reach its own signals.
#include "account/WalletApi.h"
#include "core/BackendClient.h"
#include "support/ScriptedNetworkManager.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace testsupport;

namespace {

// The client gets it through its seam, and signed requests must show it again after "Bearer ".
const QString kToken = QStringLiteral("tk-9");

// Sets the body and leaves the other fields of the response at their defaults.
ScriptedResponse answerWith(const QByteArray &json)
{
    ScriptedResponse response;
    response.body = json;
    return response;
}

// Runs the operation and returns the arguments of the signal that answered it.
QList<QVariant> run(WalletApi &wallet, const QString &op)
{
    // The spy is made once the op has told which signal to watch, and before the call, so an
    // answer emitted during the call is counted too.
    std::unique_ptr<QSignalSpy> spy;
    if (op == QLatin1String("balance")) {
        spy = std::make_unique<QSignalSpy>(&wallet, &WalletApi::walletBalanceLoaded);
        wallet.fetchBalance();
    } else if (op == QLatin1String("member configs")) {
        spy = std::make_unique<QSignalSpy>(&wallet, &WalletApi::memberConfigsLoaded);
        wallet.fetchMemberConfigs();
    } else if (op == QLatin1String("voice price")) {
        spy = std::make_unique<QSignalSpy>(&wallet, &WalletApi::aiVoicePriceLoaded);
        wallet.fetchAiVoicePrice(QStringLiteral("ai_1"));
    }
    // An unknown op and a time-out both give an empty list, which matches none of the expected
    // answers.
    if (!spy || (spy->isEmpty() && !spy->wait(3000)))
        return {};
    return spy->first();
}

} // namespace

class TestWalletApi : public QObject
{
    Q_OBJECT

private slots:
    void standsAloneOverItsBackend_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("signedRequest");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QVariantList>("answer");
        // A number and a number written as text are both read, and the two values reach the signal
        // as ints.
        QTest::newRow("balance under the wallet origin")
            << "balance"
            << "http://wallet.test/app-prod/app-api/user/assets/info" << true
            << QByteArray(R"({"code":200,"data":{"coinBalance":7,"diamond":"2"}})")
            << QVariantList{7, 2};
        QTest::newRow("member configs without headers")
            << "member configs"
            << "http://wallet.test/app-prod/app-api/order/pc-im/member-configs" << false
            << QByteArray(R"({"code":200,"data":[{"type":"month"}]})")
            << QVariantList{true, QJsonArray{QJsonObject{{"type", "month"}}}, "加载成功"};
        // The voice price goes to the client's base URL even though a wallet origin is set.
        QTest::newRow("voice price on the back end")
            << "voice price"
            << "http://api.test/app-api/friend/details/accid/ai_1" << true
            << QByteArray(R"({"code":200,"data":{"servicePrice":1.5}})") << QVariantList{true, 1.5};
    }
    void standsAloneOverItsBackend()
    {
        QFETCH(QString, op);
        QFETCH(QString, url);
        QFETCH(bool, signedRequest);
        QFETCH(QByteArray, reply);
        QFETCH(QVariantList, answer);
        // The wallet keeps a pointer to this client, so the client is declared first and therefore
        // destroyed last.
        BackendClient backend(BackendSeams{[] { return kToken; }});
        auto *manager = new ScriptedNetworkManager;
        backend.setNetworkManager(manager);
        // The two hosts differ, so comparing the whole URL shows which of them a request was built
        // on.
        backend.setBaseUrls({QStringLiteral("http://api.test/app-api")});
        WalletApi wallet(&backend);
        wallet.setOrigin(QStringLiteral("http://wallet.test"));
        // The reply is scripted for the path alone; the host is checked by the URL comparison
        // below.
        manager->respond(QUrl(url).path(), answerWith(reply));

        QCOMPARE(run(wallet, op), answer);
        QCOMPARE(manager->sent.size(), 1);
        const QNetworkRequest &sent = manager->sent.first().request;
        QCOMPARE(sent.url().toString(), url);
        // rawHeader() gives an empty value for a header that is not set, which is what the
        // unsigned row expects.
        QCOMPARE(sent.rawHeader("Authorization"),
                 signedRequest ? QByteArray("Bearer ") + kToken.toUtf8() : QByteArray());
    }
};

NUVARIN_TEST_MAIN(TestWalletApi)
#include "tst_walletapi.moc"
