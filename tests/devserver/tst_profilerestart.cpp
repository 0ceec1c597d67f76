/*
 * Changes an account through the HTTP routes and the IM service, ends that run, and starts another
 * on the same state file to see what was kept. Run bundles one back end, its IM service and the
 * HTTP calls a client would make; destroying it is the restart. Each Run sets up the same starting
 * account, so a changed value seen in the second run must have come from the state file. The tests
 * therefore keep the state path, tokens and avatar address outside the first run's scope.
 */
#include "devserver/FakeBackend.h"
#include "devserver/ImServer.h"
#include "support/ImStandIn.h"
#include "support/RawImClient.h"
#include "support/TestMain.h"

#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using testsupport::RawImClient;

namespace {

const QString kUser = QStringLiteral("13800000000");
const QString kAccid = QStringLiteral("demo_accid");
// Every Run starts the account with this password, so a changed one holds in a later run only if
// the state file overrides it.
const QString kStartPassword = QStringLiteral("start-pw");

// One run of the stand-in as its program builds it: the account as the command line gives it,
// then the IM service over the state file, which hands back what an earlier run acknowledged.
struct Run
{
    // Leaves im null when the back end cannot listen, so a test has to check im before using it.
    explicit Run(const QString &statePath)
    {
        FakeAccount account;
        account.userId = 10001;
        account.username = kUser;
        account.password = kStartPassword;
        account.accid = kAccid;
        account.nickname = QStringLiteral("演示用户");
        account.avatar = QStringLiteral("http://start/avatar.png");
        account.account = QStringLiteral("nuvarin_demo");
        account.area = QStringLiteral("上海");
        account.sign = QStringLiteral("你好");
        account.gender = 1;
        backend.addAccount(account);
        if (!backend.listenLocal())
            return;
        im = std::make_unique<ImServer>(&backend, statePath);
        // The starting name card is added on every run, after the service has opened the state. A
        // card changed in an earlier run must survive this call, which the first test checks at
        // its end.
        im->addCard({{"accid", kAccid},
                     {"name", account.nickname},
                     {"icon_url", account.avatar},
                     {"gender", account.gender}});
    }

    struct Answer
    {
        int code = -1; // the envelope's "code"; -1 when no answer came
        QJsonValue data;
    };
    // Sends one request and waits for its envelope. An empty body object sends no bytes at all,
    // not "{}", and an empty token leaves the Authorization header out.
    Answer call(const QByteArray &method, const QString &path, const QJsonObject &body,
                const QString &token = QString())
    {
        QNetworkRequest request(QUrl(backend.baseUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        const QByteArray bytes = body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson();
        return wait(network.sendCustomRequest(request, method, bytes));
    }
    Answer upload(const QString &token, const QString &fileName, const QByteArray &content)
    {
        QNetworkRequest request(QUrl(backend.baseUrl() + "/upload"));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        auto *parts = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       "form-data; name=\"file\"; filename=\"" + fileName + "\"");
        file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
        file.setBody(content);
        parts->append(file);
        QNetworkReply *reply = network.post(request, parts);
        // The parts must live until the request has been sent. As a child of the reply they are
        // deleted with it, and wait() deletes the reply.
        parts->setParent(reply);
        return wait(reply);
    }
    // Takes ownership of the reply and deletes it on every way out, the timeout included, so
    // callers must not touch it afterwards.
    Answer wait(QNetworkReply *reply)
    {
        std::unique_ptr<QNetworkReply> owned(reply);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        // A reply that has already finished will not signal again, so waiting for it would only
        // run into the time limit.
        if (!reply->isFinished() && !finished.wait(kTryLimitMs))
            return Answer();
        // A body that is not a JSON object parses to an empty one, so the code becomes -1, the
        // same as for no answer.
        const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
        return {envelope.value("code").toInt(-1), envelope.value("data")};
    }
    // Returns the new session's token, or an empty string for any failure, so an empty result
    // alone does not tell a refused password from a missing answer.
    QString signIn(const QString &password)
    {
        const Answer answer = call("POST", "/login", {{"username", kUser}, {"password", password}});
        return answer.code == 200 ? answer.data.toObject().value("token").toString() : QString();
    }
    int changePassword(const QString &token, const QString &from, const QString &to)
    {
        // The new password goes in twice, so the confirmation always matches and the result
        // depends on the old password and the token.
        const QJsonObject body{{"oldPwd", from}, {"newPwd", to}, {"comfirmPwd", to}};
        return call("PUT", "/user/setPassword", body, token).code;
    }
    QByteArray picture(const QString &url)
    {
        // Only the path of the address is kept and asked of this run's own port, because the
        // address may have been handed out by an earlier run listening on another port.
        const QString path = QUrl(url).path();
        const testsupport::Fetched got = testsupport::fetch(
            QStringLiteral("http://127.0.0.1:%1").arg(backend.port()) + path, QString());
        return got.status == 200 ? got.body : QByteArray();
    }
    // Reads the account's card over a new IM link, signed in with an HTTP session token. Any
    // failure, or an empty card list, gives an empty object, whose missing fields then fail the
    // caller's comparisons.
    QJsonObject imCard(const QString &token)
    {
        RawImClient client(im->url());
        if (!client.waitConnected() || client.login(kAccid, token) != 200)
            return QJsonObject();
        client.send({{"type", "card_get"}, {"id", "get"}, {"accids", QJsonArray{kAccid}}});
        QJsonObject reply;
        if (!QTest::qWaitFor([&] { return client.replyTo("get", &reply); }, kTryLimitMs))
            return QJsonObject();
        return reply.value("data").toObject().value("cards").toArray().at(0).toObject();
    }

    // Members are destroyed in reverse order: network, then im, then the back end. The IM service
    // holds a pointer to the back end, so backend must stay declared before im.
    FakeBackend backend;
    std::unique_ptr<ImServer> im;
    QNetworkAccessManager network;
};

} // namespace

// What the profile routes acknowledged stays when the stand-in starts again on its state file.
class TestProfileRestart : public QObject
{
    Q_OBJECT

private slots:
    void aProfileChangeOutlivesARestart()
    {
        // Declared ahead of both runs, so the directory is removed only after they have closed the
        // state file.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString statePath = dir.filePath("state.sqlite");
        // The first byte, 0x89, is not valid UTF-8 by itself, so a picture that was passed through
        // text on the way would no longer compare equal.
        const QByteArray avatarBytes = "\x89PNG new avatar";
        const QString newPassword = QStringLiteral("changed-pw");
        QString avatarUrl;
        QString token;
        {
            // The inner scope ends this run, services and client included, before the second one
            // opens the same file.
            Run first(statePath);
            QVERIFY(first.im && first.im->isOpen());
            token = first.signIn(kStartPassword);
            QVERIFY(!token.isEmpty());
            const Run::Answer uploaded = first.upload(token, "avatar.png", avatarBytes);
            QCOMPARE(uploaded.code, 200);
            avatarUrl = uploaded.data.toString();
            QVERIFY(!avatarUrl.isEmpty());
            // Each value differs from the one Run starts with, for example gender 2 against 1, so
            // a starting value cannot pass for a kept one.
            const QJsonObject improved{{"nickname", "新名字"},
                                       {"icon", avatarUrl},
                                       {"gender", 2},
                                       {"area", "北京"},
                                       {"introduction", "新签名"}};
            QCOMPARE(first.call("PUT", "/user/improve", improved, token).code, 200);
            const QJsonObject renamed{{"account", "renamed_7"}};
            QCOMPARE(first.call("POST", "/user/setAccount", renamed, token).code, 200);
            QCOMPARE(first.changePassword(token, kStartPassword, newPassword), 200);
            RawImClient client(first.im->url());
            QVERIFY(client.waitConnected());
            // The token was issued before the password change, so this also shows that the change
            // does not end the session.
            QCOMPARE(client.login(kAccid, token), 200);
            client.send(
                {{"type", "card_update"},
                 {"id", "card"},
                 {"card",
                  QJsonObject{{"accid", kAccid}, {"name", "新名字"}, {"icon_url", avatarUrl}}}});
            // Waiting for the answer matters: only an acknowledged change is expected to outlive
            // the run.
            QCOMPARE(client.codeOf("card"), 200);
        }

        Run second(statePath);
        QVERIFY(second.im && second.im->isOpen());
        // The first run's session still holds: the profile as the routes left it.
        const Run::Answer profile = second.call("GET", "/user/profile", {}, token);
        QCOMPARE(profile.code, 200);
        const QJsonObject fields = profile.data.toObject();
        QCOMPARE(fields.value("nickname").toString(), QStringLiteral("新名字"));
        QCOMPARE(fields.value("avatar").toString(), avatarUrl);
        QCOMPARE(fields.value("gender").toInt(), 2);
        QCOMPARE(fields.value("area").toString(), QStringLiteral("北京"));
        QCOMPARE(fields.value("introduction").toString(), QStringLiteral("新签名"));
        QCOMPARE(fields.value("account").toString(), QStringLiteral("renamed_7"));
        // The password the route changed signs in; the one the account started with no longer.
        QVERIFY(second.signIn(kStartPassword).isEmpty());
        const QString again = second.signIn(newPassword);
        QVERIFY(!again.isEmpty());
        // The avatar is still served, and a new upload does not take its name.
        QCOMPARE(second.picture(avatarUrl), avatarBytes);
        // Same file name, different content. Paths are compared, not whole addresses, since a
        // different port alone would make those differ; the second fetch shows that the old
        // picture was not overwritten.
        const Run::Answer next = second.upload(again, "avatar.png", "other bytes");
        QCOMPARE(next.code, 200);
        QVERIFY(QUrl(next.data.toString()).path() != QUrl(avatarUrl).path());
        QCOMPARE(second.picture(avatarUrl), avatarBytes);
        // The IM name card kept its change.
        const QJsonObject card = second.imCard(token);
        QCOMPARE(card.value("name").toString(), QStringLiteral("新名字"));
        QCOMPARE(card.value("icon_url").toString(), avatarUrl);
    }

    // The state file holds no password: only a salted digest of the one a route set.
    void theStateHoldsNoPassword()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString statePath = dir.filePath("state.sqlite");
        const QString newPassword = QStringLiteral("Secret-Pass-9");
        {
            Run first(statePath);
            const QString token = first.signIn(kStartPassword);
            QVERIFY(!token.isEmpty());
            QCOMPARE(first.changePassword(token, kStartPassword, newPassword), 200);
        }
        QByteArray everything;
        // SQLite in write-ahead mode can hold committed data in a "-wal" file beside the database,
        // so that one is searched too. A file that does not exist is skipped.
        for (const char *suffix : {"", "-wal"}) {
            QFile file(statePath + suffix);
            if (file.open(QIODevice::ReadOnly))
                everything += file.readAll();
        }
        // Without this, the two searches below would pass on nothing if neither file could be
        // read.
        QVERIFY(!everything.isEmpty());
        QVERIFY(!everything.contains(newPassword.toUtf8()));
        QVERIFY(!everything.contains(kStartPassword.toUtf8()));
        Run second(statePath);
        // Shows that the change really was stored: the new password signs in although its text was
        // not found in the files.
        QVERIFY(!second.signIn(newPassword).isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestProfileRestart)
#include "tst_profilerestart.moc"
