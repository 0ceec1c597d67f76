// "/register" from the adversary's side: a script making accounts from one address and from many
// is stopped within the window, honest registration from elsewhere goes on, the window's end lets
// more in, and what was registered outlives a restart of the stand-in.
#include "devserver/FakeBackend.h"
#include "devserver/ImServer.h"
#include "support/RawImClient.h"
#include "support/StandInHttp.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <memory>

using testsupport::RawHttp;
using testsupport::RawImClient;

namespace {

// The stand-in as its program builds it: the back end, then the IM service over the state file.
struct Run
{
    explicit Run(const QString &statePath, qint64 *now)
    {
        backend.clock = [now] { return *now; };
        if (backend.listenLocal())
            im = std::make_unique<ImServer>(&backend, statePath);
    }

    // One whole registration from `from`, as the client's pages make it: the picture code, the
    // text code, the account. The envelope's code of the last step and its data.
    QJsonObject registerAs(const QString &username, const QString &from)
    {
        const QByteArray prefix = FakeBackend::apiPrefix().toUtf8();
        const QJsonObject captcha = call(from, "GET", prefix + "/captcha-send/image/REGISTER");
        const QString codeId = captcha.value("data").toObject().value("codeId").toString();
        QUrlQuery query;
        query.addQueryItem("codeId", codeId);
        query.addQueryItem("code", backend.captchaAnswer(codeId));
        query.addQueryItem("bizType", "REGISTER");
        query.addQueryItem("username", username);
        call(from, "GET",
             prefix + "/captcha-send/v2/register?" + query.toString(QUrl::FullyEncoded).toUtf8());
        const QByteArray body = QJsonDocument(QJsonObject{{"username", username},
                                                          {"code", backend.codeSentTo(username)}})
                                    .toJson(QJsonDocument::Compact);
        return call(from, "POST", prefix + "/register", body);
    }

    QJsonObject call(const QString &from, const QByteArray &method, const QByteArray &path,
                     const QByteArray &body = QByteArray())
    {
        RawHttp http(backend.port(), from);
        const QByteArray extra = body.isEmpty()
                                     ? QByteArray()
                                     : "Content-Type: application/json\r\nContent-Length: " +
                                           QByteArray::number(body.size()) + "\r\n";
        if (!http.send(testsupport::httpHead(method, path, {}, extra) + body))
            return {};
        QJsonObject envelope;
        (void)QTest::qWaitFor(
            [&] {
                const QByteArray answer = http.received();
                const qsizetype at = answer.indexOf("\r\n\r\n");
                envelope = QJsonDocument::fromJson(answer.mid(at + 4)).object();
                return (at >= 0 && !envelope.isEmpty()) || http.isClosed();
            },
            kTryLimitMs);
        return envelope;
    }

    FakeBackend backend;
    std::unique_ptr<ImServer> im;
};

int codeOf(const QJsonObject &envelope)
{
    return envelope.value("code").toInt(-1);
}

} // namespace

class TestRegistration : public QObject
{
    Q_OBJECT

private slots:
    void aScriptMakesOnlyAFewAccounts_data();
    void aScriptMakesOnlyAFewAccounts();
    void aRegisteredAccountOutlivesARestart();
};

void TestRegistration::aScriptMakesOnlyAFewAccounts_data()
{
    QTest::addColumn<int>("addresses");
    QTest::newRow("one address") << 1;
    QTest::newRow("one account from each of many addresses") << 0;
}

// The script tries past each bound; an honest newcomer from an address of its own is refused
// only past the total, and both get in again once the window has passed.
void TestRegistration::aScriptMakesOnlyAFewAccounts()
{
    QFETCH(int, addresses);
    QTemporaryDir dir;
    qint64 now = 1'000'000;
    Run run(dir.filePath("state.sqlite"), &now);
    QVERIFY(run.im && run.im->isOpen());
    FakeBackend::RegistrationLimits limits;
    limits.perAddress = 3;
    limits.total = 7;
    limits.windowMs = 60'000;
    run.backend.registrationLimits = limits;
    const int bound = addresses == 1 ? limits.perAddress : limits.total;
    const auto scriptAddress = [addresses](int i) {
        return QString("127.0.7.%1").arg(addresses == 1 ? 1 : i + 1);
    };
    int made = 0;
    for (int i = 0; i < bound + 3; ++i) {
        const QJsonObject answer =
            run.registerAs(QString("1390000%1").arg(i, 4, 10, QChar('0')), scriptAddress(i));
        if (codeOf(answer) == 200) {
            ++made;
            QVERIFY(!answer.value("data").toObject().value("token").toString().isEmpty());
        } else {
            QCOMPARE(codeOf(answer), 429);
        }
    }
    QCOMPARE(made, bound);
    const int honest = codeOf(run.registerAs("13911112222", "127.0.8.1"));
    QCOMPARE(honest, addresses == 1 ? 200 : 429);

    now += limits.windowMs;
    QCOMPARE(codeOf(run.registerAs("13999990000", scriptAddress(0))), 200);
    QCOMPARE(codeOf(run.registerAs("13911113333", "127.0.8.1")), 200);
}

// The account and its session are there after a restart, and sign in to the IM service; an
// account registered after it takes a user id of its own.
void TestRegistration::aRegisteredAccountOutlivesARestart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString statePath = dir.filePath("state.sqlite");
    qint64 now = 1'000'000;
    QString token;
    QString accid;
    int userId = 0;
    {
        Run first(statePath, &now);
        QVERIFY(first.im && first.im->isOpen());
        const QJsonObject made = first.registerAs("13912345678", "127.0.0.1");
        QCOMPARE(codeOf(made), 200);
        token = made.value("data").toObject().value("token").toString();
        const FakeAccount *account = first.backend.accountByToken(token);
        QVERIFY(account);
        accid = account->accid;
        userId = account->userId;
    }
    Run second(statePath, &now);
    QVERIFY(second.im && second.im->isOpen());
    const FakeAccount *account = second.backend.accountByUsername("13912345678");
    QVERIFY(account);
    QCOMPARE(account->accid, accid);
    QCOMPARE(account->userId, userId);
    QCOMPARE(second.backend.accountByToken(token), account);
    RawImClient client(second.im->url());
    QVERIFY(client.waitConnected());
    QCOMPARE(client.login(accid, token), 200);

    const QJsonObject next = second.registerAs("13987654321", "127.0.0.1");
    QCOMPARE(codeOf(next), 200);
    const FakeAccount *other =
        second.backend.accountByToken(next.value("data").toObject().value("token").toString());
    QVERIFY(other);
    QVERIFY(other->userId != userId);
    QVERIFY(other->accid != accid);
}

NUVARIN_TEST_MAIN(TestRegistration)
#include "tst_registration.moc"
