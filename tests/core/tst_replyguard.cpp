#include "core/ApiFailover.h"
#include "core/BackendNetworkManager.h"
#include "core/ReplyGuard.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

// Short enough to keep the tests quick; the service's default is checked by the login tests.
constexpr int kTestTimeoutMs = 300;

struct Outcome
{
    replyguard::Failure failure = replyguard::Failure::None;
    QString text;
    bool handled = false;
};

BackendNetworkManager &deadlines(NimService &service)
{
    auto *manager = qobject_cast<BackendNetworkManager *>(service.networkManager);
    Q_ASSERT(manager);
    return *manager;
}

// A service on the stand-in back end, with a short transfer time-out.
struct Backend
{
    Backend()
    {
        listening = backend.listenLocal(0);
        service.setBaseUrls({backend.baseUrl()});
        service.networkManager->setTransferTimeout(kTestTimeoutMs);
    }
    FakeBackend backend;
    NimService service;
    bool listening = false;
};

} // namespace

class TestReplyGuard : public QObject
{
    Q_OBJECT

private slots:
    void failoverAfterTimeOut_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("attempts");
        // A time-out is a network failure: a GET is sent again on the next base address.
        QTest::newRow("GET") << int(QNetworkAccessManager::GetOperation) << 4;
        // A POST that may have reached the server is not sent twice.
        QTest::newRow("POST") << int(QNetworkAccessManager::PostOperation) << 1;
    }

    void failoverAfterTimeOut()
    {
        QFETCH(int, operation);
        QFETCH(int, attempts);
        Backend b;
        QVERIFY(b.listening);
        const QByteArray method = operation == QNetworkAccessManager::GetOperation ? "GET" : "POST";
        b.backend.injectFault(method, "/user/details", FakeReply::stalledAfterHeaders(), -1);
        Outcome outcome;
        requestWithFailover(
            &b.service, QNetworkAccessManager::Operation(operation),
            [&] { return b.service.buildRequest(QStringLiteral("/user/details")); }, QByteArray(),
            [&](QNetworkReply *reply) {
                outcome = {replyguard::failureOf(reply), replyguard::errorText(reply), true};
                reply->deleteLater();
            });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.handled, attempts * kTestTimeoutMs + 3000);
        QCOMPARE(b.backend.requestsTo(method, "/user/details").size(), attempts);
        QCOMPARE(outcome.failure, replyguard::Failure::TimedOut);
        QCOMPARE(outcome.text, QStringLiteral("请求超时"));
    }

    // A reply that keeps dripping never falls silent; each attempt still ends at its own
    // deadline, and the failover's next attempt starts a deadline of its own.
    void deadlinePerAttempt_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("attempts");
        QTest::newRow("GET") << int(QNetworkAccessManager::GetOperation) << 4;
        QTest::newRow("POST") << int(QNetworkAccessManager::PostOperation) << 1;
    }

    void deadlinePerAttempt()
    {
        QFETCH(int, operation);
        QFETCH(int, attempts);
        constexpr int kDeadlineMs = 400;
        Backend b;
        QVERIFY(b.listening);
        b.service.networkManager->setTransferTimeout(5000);
        deadlines(b.service).setDeadlines(kDeadlineMs, 60000);
        const QByteArray method = operation == QNetworkAccessManager::GetOperation ? "GET" : "POST";
        b.backend.injectFault(method, "/user/details",
                              FakeReply::dripped(QByteArray(1000, ' '), 100), -1);
        Outcome outcome;
        requestWithFailover(
            &b.service, QNetworkAccessManager::Operation(operation),
            [&] { return b.service.buildRequest(QStringLiteral("/user/details")); }, QByteArray(),
            [&](QNetworkReply *reply) {
                outcome = {replyguard::failureOf(reply), replyguard::errorText(reply), true};
                reply->deleteLater();
            });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.handled, attempts * kDeadlineMs + 3000);
        QCOMPARE(b.backend.requestsTo(method, "/user/details").size(), attempts);
        QCOMPARE(outcome.failure, replyguard::Failure::TimedOut);
        QCOMPARE(outcome.text, QStringLiteral("请求超时"));
    }

    // An upload is held to the upload's deadline, not to a call's.
    void uploadDeadline_data()
    {
        QTest::addColumn<int>("uploadDeadlineMs");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        // The answer takes about a second to drip in; a call's deadline is 300 ms.
        QTest::newRow("within the upload's deadline") << 5000 << true << "";
        QTest::newRow("past the upload's deadline") << 500 << false << "请求超时";
    }

    void uploadDeadline()
    {
        QFETCH(int, uploadDeadlineMs);
        QFETCH(bool, success);
        QFETCH(QString, message);
        Backend b;
        QVERIFY(b.listening);
        b.service.networkManager->setTransferTimeout(5000);
        deadlines(b.service).setDeadlines(300, uploadDeadlineMs);
        b.service.currentUser.token = QStringLiteral("tk");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("clip.aac"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("aac");
        file.close();
        b.backend.injectFault("POST", "/upload",
                              FakeReply::dripped("{\"code\":200,\"data\":\"u\"}", 50));
        QSignalSpy uploaded(&b.service, &NimService::fileUploaded);
        b.service.uploadFile(path);
        QVERIFY(uploaded.wait(uploadDeadlineMs + 3000));
        QCOMPARE(uploaded.first().at(0).toBool(), success);
        QCOMPARE(uploaded.first().at(2).toString(), message);
    }

    // A single-attempt call that times out moves the next request to the next base address.
    void timeOutOfSingleCallSwitchesBase()
    {
        Backend b;
        QVERIFY(b.listening);
        b.backend.injectFault("GET", "/user/profile", FakeReply::stalledAfterHeaders());
        QSignalSpy loaded(&b.service, &NimService::userProfileLoaded);
        b.service.fetchUserProfile();
        QVERIFY(loaded.wait(kTestTimeoutMs + 3000));
        QCOMPARE(loaded.first().at(2).toString(), QStringLiteral("网络错误: 请求超时"));
        QCOMPARE(b.service.consecutiveBaseSwitches, 1);
    }

    // An upload's reply is capped like any other reply.
    void uploadReplyOverTheCap()
    {
        Backend b;
        QVERIFY(b.listening);
        b.service.currentUser.token = QStringLiteral("tk");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("avatar.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not really a picture");
        file.close();
        b.backend.injectFault("POST", "/upload",
                              FakeReply::streamed("{\"code\":200,\"data\":\"",
                                                  replyguard::kMaxReplyBytes * 2, false));
        QSignalSpy uploaded(&b.service, &NimService::fileUploaded);
        b.service.uploadFile(path);
        QVERIFY(uploaded.wait(5000));
        QCOMPARE(uploaded.first().at(0).toBool(), false);
        QCOMPARE(uploaded.first().at(2).toString(), QStringLiteral("响应内容过大（超过 8 MiB）"));
        const RecordedRequest sent = b.backend.requestsTo("POST", "/upload").value(0);
        QVERIFY(sent.body.contains("not really a picture"));
    }
};

NUVARIN_TEST_MAIN(TestReplyGuard)
#include "tst_replyguard.moc"
