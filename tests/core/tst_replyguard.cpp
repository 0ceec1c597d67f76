#include "core/ApiFailover.h"
#include "core/BackendNetworkManager.h"
#include "core/ReplyGuard.h"
#include "support/EndlessServer.h"
#include "support/FakeDeadlines.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"
#include "support/ThreadCpu.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

enum class Road { GetWithFailover, PostWithFailover, SignIn, FriendList };
// CPU time the window's thread spends on other work while an endless answer comes in: long
// enough for a transport that is not held back to pass on far more than the read buffer's room.
// It only makes a fault show; the verdict counts bytes.
constexpr double kBusyWindowMs = 200;

// Short enough to keep the tests quick; the service's default is checked by the login tests.
constexpr int kTestTimeoutMs = 300;
// After this long a test stops waiting for an answer that should have ended.
constexpr int kHangMs = 30000;

struct Outcome
{
    replyguard::Failure failure = replyguard::Failure::None;
    QString text;
    bool handled = false;
};

BackendNetworkManager &backendManager(NimService &service)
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
    // A silent reply ends at the silence time-out; one that keeps dripping never falls silent
    // and ends at its attempt's deadline. Either is a network failure: a GET is sent again on the
    // next base address, each attempt with a deadline of its own; a POST that may have reached
    // the server is not sent twice.
    void eachAttemptEndsInTime_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<bool>("dripping");
        QTest::addColumn<int>("attempts");
        QTest::newRow("GET, silent") << int(QNetworkAccessManager::GetOperation) << false << 4;
        QTest::newRow("POST, silent") << int(QNetworkAccessManager::PostOperation) << false << 1;
        QTest::newRow("GET, dripping") << int(QNetworkAccessManager::GetOperation) << true << 4;
        QTest::newRow("POST, dripping") << int(QNetworkAccessManager::PostOperation) << true << 1;
    }

    void eachAttemptEndsInTime()
    {
        QFETCH(int, operation);
        QFETCH(bool, dripping);
        QFETCH(int, attempts);
        constexpr int kDeadlineMs = 400;
        Backend b;
        QVERIFY(b.listening);
        const QByteArray method = operation == QNetworkAccessManager::GetOperation ? "GET" : "POST";
        if (dripping) {
            b.service.networkManager->setTransferTimeout(5000);
            backendManager(b.service).setDeadlines(kDeadlineMs, 60000);
            b.backend.injectFault(method, "/user/details",
                                  FakeReply::dripped(QByteArray(1000, ' '), 100), -1);
        } else {
            b.backend.injectFault(method, "/user/details", FakeReply::stalledAfterHeaders(), -1);
        }
        Outcome outcome;
        requestWithFailover(
            b.service.backend(), QNetworkAccessManager::Operation(operation),
            [&] { return b.service.buildRequest(QStringLiteral("/user/details")); }, QByteArray(),
            [&](QNetworkReply *reply) {
                outcome = {replyguard::failureOf(reply), replyguard::errorText(reply), true};
                reply->deleteLater();
            });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.handled, kHangMs);
        QCOMPARE(b.backend.requestsTo(method, "/user/details").size(), attempts);
        QCOMPARE(outcome.failure, replyguard::Failure::TimedOut);
        QCOMPARE(outcome.text, QStringLiteral("请求超时"));
    }

    // An upload is held to the upload's deadline, not to a call's: it runs on past the call's
    // and ends, read as a time-out, when the upload's passes.
    void uploadDeadline_data()
    {
        QTest::addColumn<bool>("deadlinePasses");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("within the upload's deadline") << false << true << "";
        QTest::newRow("past the upload's deadline") << true << false << "请求超时";
    }

    void uploadDeadline()
    {
        QFETCH(bool, deadlinePasses);
        QFETCH(bool, success);
        QFETCH(QString, message);
        constexpr int kCallDeadlineMs = 300;
        constexpr int kUploadDeadlineMs = 5000;
        FakeDeadlines fakeDeadlines;
        Backend b;
        QVERIFY(b.listening);
        b.service.networkManager->setTransferTimeout(kHangMs);
        backendManager(b.service).setDeadlines(kCallDeadlineMs, kUploadDeadlineMs);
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
        QTRY_VERIFY_WITH_TIMEOUT(fakeDeadlines.indexOf(QStringLiteral("/upload")) >= 0, kHangMs);
        const int upload = fakeDeadlines.indexOf(QStringLiteral("/upload"));
        QCOMPARE(fakeDeadlines.deadlineMs(upload), kUploadDeadlineMs);
        if (deadlinePasses) {
            QTRY_VERIFY_WITH_TIMEOUT(fakeDeadlines.receivedBytes(upload) > 0, kHangMs);
            QVERIFY(uploaded.isEmpty());
            fakeDeadlines.pass(upload);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!uploaded.isEmpty(), kHangMs);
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
        QVERIFY(loaded.wait(kHangMs));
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
        QVERIFY(uploaded.wait(kHangMs));
        QCOMPARE(uploaded.first().at(0).toBool(), false);
        QCOMPARE(uploaded.first().at(2).toString(), QStringLiteral("响应内容过大（超过 8 MiB）"));
        const RecordedRequest sent = b.backend.requestsTo("POST", "/upload").value(0);
        QVERIFY(sent.body.contains("not really a picture"));
    }

    // An endless answer without a length, sent as fast as loopback goes, ends over the cap
    // without the reply ever holding more than the cap and its read buffer's room: on every
    // road to the back end, the sign-in's and the friend list's POSTs as well as a GET, and even
    // while the window's thread is busy as the answer starts, so only the transport can hold
    // the sender back.
    void endlessAnswerHeldNearTheCap_data()
    {
        QTest::addColumn<int>("road");
        QTest::newRow("GET with failover") << int(Road::GetWithFailover);
        QTest::newRow("POST with failover") << int(Road::PostWithFailover);
        QTest::newRow("sign-in") << int(Road::SignIn);
        QTest::newRow("friend list") << int(Road::FriendList);
    }

    void endlessAnswerHeldNearTheCap()
    {
        QFETCH(int, road);
        Backend b;
        QVERIFY(b.listening);
        b.service.networkManager->setTransferTimeout(30000);
        backendManager(b.service).setDeadlines(60000, 60000);
        // A sender on a thread of its own, which this thread's event loop cannot hold back.
        EndlessServer endless;
        QVERIFY(endless.isListening());
        b.service.setBaseUrls({endless.url(QStringLiteral("/app"))});
        b.service.currentUser.token = QStringLiteral("tk");
        // Every road ends in the manager, whatever its handler does with the failure.
        Outcome outcome;
        connect(b.service.networkManager, &QNetworkAccessManager::finished, this,
                [&outcome](QNetworkReply *reply) {
                    outcome = {replyguard::failureOf(reply), replyguard::errorText(reply), true};
                });
        const auto ignore = [](QNetworkReply *reply) { reply->deleteLater(); };
        const auto request = [&] { return b.service.buildRequest(QStringLiteral("/user/any")); };
        switch (Road(road)) {
        case Road::GetWithFailover:
            getWithFailover(b.service.backend(), request, ignore);
            break;
        case Road::PostWithFailover:
            requestWithFailover(b.service.backend(), QNetworkAccessManager::PostOperation, request,
                                QByteArray("{}"), ignore);
            break;
        case Road::SignIn:
            b.service.login(QStringLiteral("13900000000"), QStringLiteral("pw"));
            break;
        case Road::FriendList:
            b.service.fetchFriendList();
            break;
        }
        QTRY_VERIFY_WITH_TIMEOUT(endless.accepted() > 0 || outcome.handled, kHangMs);
        const double busyUntil = threadCpuMs() + kBusyWindowMs;
        while (threadCpuMs() < busyUntil) {
        }
        QTRY_VERIFY_WITH_TIMEOUT(outcome.handled, kHangMs);
        QCOMPARE(outcome.failure, replyguard::Failure::TooLarge);
        const qint64 peak = backendManager(b.service).peakBufferedBytes();
        qInfo("the reply held at most %lld bytes", peak);
        QVERIFY2(peak > replyguard::kMaxReplyBytes, qPrintable(QString::number(peak)));
        QVERIFY2(peak <= replyguard::kMaxReplyBytes + replyguard::kReadRoomBytes,
                 qPrintable(QString::number(peak)));
    }
};

NUVARIN_TEST_MAIN(TestReplyGuard)
#include "tst_replyguard.moc"
