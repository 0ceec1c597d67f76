// The stand-in's HTTP side against a hostile local client: heads that read two ways, bodies begun
// and never finished, connections that send nothing, answers asked for and never read, uploads
// never sent. Each row measures what the server holds (its own counters, its files folder) and
// that an honest sign-in, upload and download still go through.
#include "devserver/AnswerQueue.h"
#include "support/ImStandIn.h"
#include "support/RawImClient.h"
#include "support/StandInHttp.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <memory>
#include <vector>

using testsupport::ImStandIn;
using testsupport::Posted;
using testsupport::RawHttp;
using testsupport::RawImClient;
using testsupport::uploadHead;

namespace {

// The stand-in's deadlines, far past every wait of the test; the deadlines' own test shortens
// one of them.
constexpr int kNeverMs = 24 * 60 * 60 * 1000;
constexpr int kShortDeadlineMs = 300;
constexpr qint64 kHeldUploadBytes = 2 * 1024 * 1024;
// Line ends a head may not hold.
constexpr char kOddBody[] = "\n\r\n\rx";

QByteArray head(const QByteArray &method, const QByteArray &path, const QByteArray &token,
                const QByteArray &extra)
{
    return testsupport::httpHead(method, path, token, extra);
}

qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    for (const QFileInfo &file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden))
        total += file.size();
    return total;
}

QByteArray signIn(const QString &baseUrl, const QString &user)
{
    return testsupport::signInToBackend(baseUrl, user);
}

// A chunk of a chunked body.
QByteArray chunk(const QByteArray &data)
{
    return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
}

Posted upload(const QString &url, const QByteArray &token, const QByteArray &bytes)
{
    return testsupport::uploadFile(url, token, bytes);
}

} // namespace

class TestHttpBounds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oddHeadsAreReadOneWay_data();
    void oddHeadsAreReadOneWay();
    void chunkedBodiesAreMeteredByTheirBytes();
    void unfinishedBodiesAreBounded();
    void announcedLengthsReserveNothing();
    void theAccountHoldingMostMakesWay();
    void connectionsHaveALifeSpan_data();
    void connectionsHaveALifeSpan();
    void idleConnectionsMakeWayForASignIn();
    void unreadDownloadsAreAnsweredOneAtATime();
    void unsentUploadsLapseAndHaveAQuota();
    void uploadsOfManyTokensShareTheQuota_data();
    void uploadsOfManyTokensShareTheQuota();
    void uploadsUnderWayHoldTheirShareForTheirTime();

private:
    quint16 port() const { return standIn->backend.port(); }
    CappedTcpServer *meter() const { return standIn->backend.capped(); }
    // Bob uploads and alice downloads a file; both get it whole.
    void anHonestUploadStillWorks();
    void anHonestSignInStillWorks();
    // No body under way holds anything once its connection is gone.
    void nothingIsHeld();

    std::unique_ptr<ImStandIn> standIn;
    qint64 now = 0;
};

void TestHttpBounds::init()
{
    standIn = std::make_unique<ImStandIn>();
    QVERIFY(standIn->ok);
    CappedTcpServer::Limits limits;
    limits.headMs = kNeverMs;
    limits.bodyMs = kNeverMs;
    limits.keepAliveMs = kNeverMs;
    meter()->setLimits(limits);
    standIn->backend.clearRequests();
    now = QDateTime::currentMSecsSinceEpoch();
    standIn->im->setClock([this] { return now; });
}

void TestHttpBounds::cleanup()
{
    standIn.reset();
}

void TestHttpBounds::anHonestUploadStillWorks()
{
    const QByteArray bytes(300 * 1024, 'h');
    const Posted posted = upload(standIn->im->filesUrl(), "tk-bob", bytes);
    QCOMPARE(posted.status, 200);
    const QString url = posted.json.value("url").toString();
    const QFileInfo stored(standIn->im->filesFolder() + '/' + url.section('/', -1));
    QVERIFY(stored.exists());
    QCOMPARE(stored.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::Permissions());
    const testsupport::Fetched fetched = testsupport::fetch(url, "tk-bob");
    QCOMPARE(fetched.status, 200);
    QCOMPARE(fetched.body, bytes);
}

void TestHttpBounds::anHonestSignInStillWorks()
{
    const QByteArray token = signIn(standIn->backend.baseUrl(), "carol");
    QVERIFY(!token.isEmpty());
    QCOMPARE(standIn->backend.accountByToken(token)->username, QString("carol"));
}

void TestHttpBounds::nothingIsHeld()
{
    TRY_COMPARE(standIn->backend.unfinishedBodies(), 0);
    QCOMPARE(standIn->backend.bodyBytesInMemory(), 0);
    QCOMPARE(standIn->backend.bodyBytesInFiles(), 0);
}

// A head is read one way or refused before its body: a length is one plain decimal number,
// given once; a body is counted or lone-chunked, never both; lines end in CR LF and are never
// folded; only a body-less GET of the IM path with both upgrade headers is upgraded.
void TestHttpBounds::oddHeadsAreReadOneWay_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray hello = "hello";
    const QByteArray chunked = chunk(hello) + "0\r\n\r\n";
    const auto post = [](const QByteArray &extra, const QByteArray &body,
                         const QByteArray &token = "tk-bob",
                         const QByteArray &path = "/app-prod/app-api/nowhere") {
        return head("POST", path, token, extra) + body;
    };
    const auto lengths = [&](const QByteArray &lengthHeaders) {
        return post(lengthHeaders, hello);
    };
    QTest::newRow("plain") << lengths("Content-Length: 5\r\n") << 404;
    QTest::newRow("padded") << lengths("Content-Length:   5  \r\n") << 404;
    QTest::newRow("signed") << lengths("Content-Length: +5\r\n") << 400;
    QTest::newRow("negative") << lengths("Content-Length: -5\r\n") << 400;
    QTest::newRow("hexadecimal") << lengths("Content-Length: 0x5\r\n") << 400;
    QTest::newRow("exponent") << lengths("Content-Length: 5e0\r\n") << 400;
    QTest::newRow("trailing text") << lengths("Content-Length: 5abc\r\n") << 400;
    QTest::newRow("two numbers") << lengths("Content-Length: 5 5\r\n") << 400;
    QTest::newRow("list") << lengths("Content-Length: 5,5\r\n") << 400;
    QTest::newRow("empty") << lengths("Content-Length: \r\n") << 400;
    QTest::newRow("past 64 bits") << lengths("Content-Length: 99999999999999999999\r\n") << 400;
    QTest::newRow("two lengths") << lengths("Content-Length: 5\r\nContent-Length: 6\r\n") << 400;
    QTest::newRow("one length twice")
        << lengths("Content-Length: 5\r\nContent-Length: 5\r\n") << 400;
    QTest::newRow("length and chunked")
        << lengths("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") << 400;
    QTest::newRow("space before the colon") << lengths("Content-Length : 5\r\n") << 400;

    QTest::newRow("chunked") << post("Transfer-Encoding: chunked\r\n", chunked) << 404;
    QTest::newRow("chunked with a trailer")
        << post("Transfer-Encoding: chunked\r\n", chunk(hello) + "0\r\nX-Sum: 1\r\n\r\n") << 404;
    QTest::newRow("chunked without a token")
        << post("Transfer-Encoding: chunked\r\n", chunked, {}) << 401;
    QTest::newRow("chunked then identity")
        << post("Transfer-Encoding: chunked\r\nTransfer-Encoding: identity\r\n", chunked) << 400;
    QTest::newRow("chunked then empty")
        << post("Transfer-Encoding: chunked\r\nTransfer-Encoding: \r\n", chunked) << 400;
    QTest::newRow("identity folded onto chunked")
        << post("Transfer-Encoding: identity\r\n chunked\r\n", chunked) << 400;
    QTest::newRow("identity") << post("Transfer-Encoding: identity\r\n", hello) << 400;
    QTest::newRow("gzip, chunked") << post("Transfer-Encoding: gzip, chunked\r\n", chunked) << 400;
    QTest::newRow("empty encoding") << post("Transfer-Encoding: \r\n", hello) << 400;
    QTest::newRow("chunk size in 0x")
        << post("Transfer-Encoding: chunked\r\n", "0x5\r\nhello\r\n0\r\n\r\n") << 400;
    QTest::newRow("chunk longer than its size")
        << post("Transfer-Encoding: chunked\r\n", "5\r\nhello!\r\n0\r\n\r\n") << 400;
    QTest::newRow("bare LF in a chunk")
        << post("Transfer-Encoding: chunked\r\n", "5\nhello\r\n0\r\n\r\n") << 400;

    const QByteArray asks = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
    QTest::newRow("upgrade, POST chunked")
        << post(asks + "Transfer-Encoding: chunked\r\n", chunked, {}, "/im") << 400;
    QTest::newRow("upgrade, POST counted")
        << post(asks + "Content-Length: 1000000000\r\n", hello, {}, "/im") << 400;
    QTest::newRow("upgrade, GET counted")
        << head("GET", "/im", {}, asks + "Content-Length: 1000000000\r\n") + hello << 400;
    QTest::newRow("upgrade, no Connection")
        << head("GET", "/im", {}, "Upgrade: websocket\r\nContent-Length: 5\r\n") + hello << 400;
    QTest::newRow("upgrade, elsewhere")
        << head("GET", "/app-prod/app-api/nowhere", {}, asks) << 400;
    QTest::newRow("upgrade to another protocol")
        << head("GET", "/im", {}, "Upgrade: h2c\r\nConnection: Upgrade\r\n") << 400;

    QTest::newRow("bare LF") << QByteArray(
                                    "POST /app-prod/app-api/nowhere HTTP/1.1\nHost: 127.0.0.1\n"
                                    "Content-Length: 5\n\nhello")
                             << 400;
    QTest::newRow("bare LF ending the head")
        << QByteArray("POST /app-prod/app-api/nowhere HTTP/1.1\r\nContent-Length: 5\r\n\nhello")
        << 400;
    QTest::newRow("folded line") << lengths("Content-Length: 5\r\nX-Note: a\r\n b\r\n") << 400;
    // A body may hold any bytes.
    QTest::newRow("line ends in a body") << post("Content-Length: 5\r\n", kOddBody) << 404;
    QTest::newRow("line ends in a chunk")
        << post("Transfer-Encoding: chunked\r\n", chunk(kOddBody) + "0\r\n\r\n") << 404;
}

void TestHttpBounds::oddHeadsAreReadOneWay()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    RawHttp client(port());
    QVERIFY(client.send(request));
    QCOMPARE(client.status(), status);
    const QList<RecordedRequest> served = standIn->backend.requestsTo("POST", "/nowhere");
    QCOMPARE(served.size(), status == 404 ? 1 : 0);
    if (status == 404)
        QCOMPARE(served.first().body, QString(QTest::currentDataTag()).startsWith("line ends")
                                          ? QByteArray(kOddBody)
                                          : QByteArray("hello"));
    else
        TRY_VERIFY(client.isClosed());
    nothingIsHeld();
    anHonestSignInStillWorks();
}

// A chunked body is charged by the bytes that came, framing too, and ends where its last chunk
// says, the next request on the connection metered in turn; past the cap it is refused. A body
// announced with an upgrade is refused before a byte of it is read.
void TestHttpBounds::chunkedBodiesAreMeteredByTheirBytes()
{
    const QByteArray piece(100 * 1024, 'c');
    RawHttp client(port());
    QByteArray sent = chunk(piece) + chunk(piece) + chunk(piece);
    QVERIFY(client.send(
        head("POST", "/app-prod/app-api/nowhere", "tk-bob", "Transfer-Encoding: chunked\r\n") +
        sent));
    TRY_COMPARE(standIn->backend.bodyBytesInMemory(), sent.size());
    QCOMPARE(standIn->backend.unfinishedBodies(), 1);
    QVERIFY(client.send("0\r\n\r\n"));
    QCOMPARE(client.status(), 404);
    // The next request on the connection is read as a head of its own.
    QVERIFY(client.send(head("GET", "/im", {},
                             "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Content-Length: 1000000000\r\n")));
    TRY_VERIFY(client.isClosed());
    QVERIFY(client.received().contains("HTTP/1.1 400 "));
    QCOMPARE(standIn->backend.requestsTo("POST", "/nowhere").size(), 1);
    QCOMPARE(standIn->backend.requestsTo("POST", "/nowhere").first().body, piece + piece + piece);
    QCOMPARE(standIn->backend.requests().size(), 1);
    nothingIsHeld();

    // Past a cap of a megabyte, 64 KiB at a time.
    CappedTcpServer::Limits limits = meter()->limits();
    limits.maxBodyBytes = 1024 * 1024;
    meter()->setLimits(limits);
    const QByteArray piece64(64 * 1024, 'm');
    RawHttp greedy(port());
    QVERIFY(greedy.send(
        head("POST", "/app-prod/app-api/nowhere", "tk-bob", "Transfer-Encoding: chunked\r\n")));
    for (int i = 0;
         i * piece64.size() <= limits.maxBodyBytes + piece64.size() && !greedy.isClosed(); ++i)
        greedy.send(chunk(piece64));
    TRY_VERIFY(greedy.isClosed());
    QVERIFY2(meter()->mostBodyBytesInMemory() <=
                 limits.maxBodyBytes + CappedTcpServer::kMaxHeadBytes,
             qPrintable(QString::number(meter()->mostBodyBytesInMemory())));
    QCOMPARE(standIn->backend.requests().size(), 1);
    nothingIsHeld();

    // No token, a length past any cap, an upgrade: nothing of it is read.
    RawHttp upgrader(port());
    QVERIFY(upgrader.send(head("POST", "/im", {},
                               "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                               "Content-Length: 1000000000\r\n") +
                          piece64));
    QCOMPARE(upgrader.status(), 400);
    TRY_VERIFY(upgrader.isClosed());
    QCOMPARE(standIn->backend.requests().size(), 1);
    nothingIsHeld();
    anHonestSignInStillWorks();
    anHonestUploadStillWorks();
}

// Connections that announce a body, send all but its last byte and wait: without a token none
// is read; with one, an account holds at most a few, uploads go to files. Once the clients go,
// nothing stays held.
void TestHttpBounds::unfinishedBodiesAreBounded()
{
    auto held = std::make_unique<std::vector<std::unique_ptr<RawHttp>>>();
    auto hold = [&](const QByteArray &headBytes, qint64 sent) {
        held->push_back(std::make_unique<RawHttp>(port()));
        held->back()->send(headBytes + QByteArray(sent, 'u'));
        return held->back().get();
    };
    const qint64 bigBody = 20 * 1024 * 1024;
    const QByteArray bigHead = "Content-Length: " + QByteArray::number(bigBody) + "\r\n";
    // No token: refused before the body, again and again.
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(hold(uploadHead("", kHeldUploadBytes), kHeldUploadBytes - 1)->status(), 401);
        QCOMPARE(hold(head("POST", "/app-prod/app-api/upload", "", bigHead), 1024)->status(), 401);
    }
    QCOMPARE(standIn->backend.unfinishedBodies(), 0);

    // Alice's uploads: a few are taken into files, the next is refused.
    const int perAccount = meter()->limits().bodies.unfinishedPerAccount;
    for (int i = 0; i < perAccount; ++i)
        hold(uploadHead("tk-alice", kHeldUploadBytes), kHeldUploadBytes - 1);
    const QString folder = standIn->im->filesFolder();
    TRY_COMPARE(standIn->backend.bodyBytesInFiles(), perAccount * (kHeldUploadBytes - 1));
    QCOMPARE(hold(uploadHead("tk-alice", kHeldUploadBytes), kHeldUploadBytes - 1)->status(), 429);
    QCOMPARE(standIn->backend.bodyBytesInMemory(), 0);
    anHonestUploadStillWorks();

    held.reset();
    nothingIsHeld();
    // Only the honest upload is kept.
    QCOMPARE(folderBytes(folder), 300 * 1024);
}

// One account announces its largest bodies from several sign-ins and many clients without a
// token announce theirs, all sending a little and waiting: what is held is what came, the
// account's bodies count together whatever token they carry, and honest sign-ins and uploads go
// through meanwhile.
void TestHttpBounds::announcedLengthsReserveNothing()
{
    std::vector<std::unique_ptr<RawHttp>> held;
    auto hold = [&](const QByteArray &headBytes, qint64 sent) {
        held.push_back(std::make_unique<RawHttp>(port()));
        held.back()->send(headBytes + QByteArray(sent, 'a'));
        return held.back().get();
    };
    const QByteArray tokens[] = {"tk-alice", signIn(standIn->backend.baseUrl(), "alice"),
                                 signIn(standIn->backend.baseUrl(), "alice")};
    const QByteArray bigHead =
        "Content-Length: " + QByteArray::number(meter()->limits().maxBodyBytes) + "\r\n";
    const qint64 bigSent = 1024;
    for (const QByteArray &token : tokens) {
        QVERIFY(!token.isEmpty());
        hold(head("POST", "/app-prod/app-api/upload", token, bigHead), bigSent);
    }
    const QByteArray openHead =
        "Content-Length: " + QByteArray::number(CappedTcpServer::kMaxOpenBodyBytes) + "\r\n";
    const int openBodies = 70;
    const qint64 openSent = 100;
    for (int i = 0; i < openBodies; ++i)
        hold(head("POST", "/app-prod/app-api/login", {}, openHead), openSent);
    // All but a few are in, whatever they announced.
    TRY_VERIFY(standIn->backend.unfinishedBodies() >= 3 + openBodies - 6);
    for (int i = 0; i < 5; ++i)
        anHonestSignInStillWorks();
    anHonestUploadStillWorks();

    TRY_COMPARE(standIn->backend.unfinishedBodies(), 3 + openBodies);
    QCOMPARE(standIn->backend.bodyBytesInMemory(), 3 * bigSent + openBodies * openSent);
    QCOMPARE(hold(head("POST", "/app-prod/app-api/upload", tokens[2], bigHead), bigSent)->status(),
             429);
    QCOMPARE(standIn->backend.unfinishedBodies(), 3 + openBodies);

    held.clear();
    nothingIsHeld();
}

// Past the total, the account holding the most gives up its largest body, or is refused when it
// is the one asking; past their share, bodies without a token make way for a newer one, the
// one silent longest first.
void TestHttpBounds::theAccountHoldingMostMakesWay()
{
    CappedTcpServer::Limits limits = meter()->limits();
    limits.bodies.inMemory = 2 * 1024 * 1024;
    limits.bodies.openInMemory = 2 * CappedTcpServer::kMaxOpenBodyBytes;
    meter()->setLimits(limits);
    const qint64 kib = 1024;
    const auto lengthHead = [](const QByteArray &path, const QByteArray &token, qint64 length) {
        return head("POST", "/app-prod/app-api/" + path, token,
                    "Content-Length: " + QByteArray::number(length) + "\r\n");
    };
    std::vector<std::unique_ptr<RawHttp>> bob;
    for (int i = 0; i < 3; ++i) {
        bob.push_back(std::make_unique<RawHttp>(port()));
        bob.back()->send(lengthHead("upload", "tk-bob", 1024 * kib) + QByteArray(600 * kib, 'b'));
    }
    TRY_COMPARE(standIn->backend.bodyBytesInMemory(), 1800 * kib);
    const auto bobClosed = [&bob] {
        return int(std::count_if(bob.begin(), bob.end(),
                                 [](const auto &client) { return client->isClosed(); }));
    };

    // Carol's whole body needs room: one of bob's makes way.
    RawHttp carol(port());
    QVERIFY(carol.send(lengthHead("nowhere", "tk-carol", 400 * kib) + QByteArray(400 * kib, 'c')));
    QCOMPARE(carol.status(), 404);
    QCOMPARE(standIn->backend.requestsTo("POST", "/nowhere").size(), 1);
    TRY_COMPARE(bobClosed(), 1);
    QCOMPARE(standIn->backend.bodyBytesInMemory(), 1200 * kib);

    // Carol holds part of another; bob, still holding the most, is refused as he grows.
    RawHttp carolHolding(port());
    QVERIFY(carolHolding.send(lengthHead("nowhere", "tk-carol", 1024 * kib) +
                              QByteArray(300 * kib, 'c')));
    TRY_COMPARE(standIn->backend.bodyBytesInMemory(), 1500 * kib);
    for (auto &client : bob) {
        if (!client->isClosed())
            client->send(QByteArray(300 * kib, 'b'));
    }
    TRY_COMPARE(bobClosed(), 2);
    QVERIFY(!carolHolding.isClosed());
    QCOMPARE(standIn->backend.bodyBytesInMemory(), 1200 * kib);
    QCOMPARE(meter()->budget().heldBy("account:102"), 900 * kib);
    QVERIFY2(meter()->mostBodyBytesInMemory() <= limits.bodies.inMemory,
             qPrintable(QString::number(meter()->mostBodyBytesInMemory())));

    // Two bodies without a token fill their share; a third takes the place of the older.
    const qint64 open = CappedTcpServer::kMaxOpenBodyBytes;
    RawHttp first(port());
    QVERIFY(first.send(lengthHead("login", {}, open) + QByteArray(open - 1, 'o')));
    TRY_COMPARE(meter()->budget().heldBy({}), open - 1);
    RawHttp second(port());
    QVERIFY(second.send(lengthHead("login", {}, open) + QByteArray(open - 1, 'o')));
    TRY_COMPARE(meter()->budget().heldBy({}), 2 * open - 2);
    RawHttp third(port());
    QVERIFY(third.send(lengthHead("login", {}, open) + QByteArray(100, 'o')));
    TRY_VERIFY(first.isClosed());
    TRY_COMPARE(meter()->budget().heldBy({}), open - 1 + 100);
    QVERIFY(!second.isClosed());
    anHonestSignInStillWorks();
}

// A connection lives as long as it is used: no whole head soon after it opens or after the
// previous answer, no whole body in the body's time, or idle between requests past the
// keep-alive limit, and it closes, whatever part of a request came.
void TestHttpBounds::connectionsHaveALifeSpan_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shortened");
    QTest::addColumn<int>("status");
    QTest::newRow("nothing sent") << QByteArray() << "head" << 0;
    QTest::newRow("a head begun") << QByteArray("POST /app-prod/app-api/x HTTP/1.1\r\nHost")
                                  << "head" << 408;
    QTest::newRow("a body in memory")
        << head("POST", "/app-prod/app-api/upload", "tk-bob", "Content-Length: 100000\r\n") +
               QByteArray(99999, 'm')
        << "body" << 408;
    QTest::newRow("an upload into a file")
        << uploadHead("tk-bob", kHeldUploadBytes) + QByteArray(kHeldUploadBytes - 1, 'f') << "body"
        << 408;
    QTest::newRow("idle after an answer")
        << head("GET", "/app-prod/app-api/nowhere", {}, {}) << "keep-alive" << 404;
}

void TestHttpBounds::connectionsHaveALifeSpan()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shortened);
    QFETCH(int, status);
    CappedTcpServer::Limits limits = meter()->limits();
    (shortened == "head" ? limits.headMs
                         : (shortened == "body" ? limits.bodyMs : limits.keepAliveMs)) =
        kShortDeadlineMs;
    meter()->setLimits(limits);
    RawHttp client(port());
    QVERIFY(client.send(bytes));
    QCOMPARE(client.status(), status);
    TRY_VERIFY(client.isClosed());
    TRY_COMPARE(meter()->connectionsFrom(QHostAddress::LocalHost), 0);
    nothingIsHeld();
    QCOMPARE(folderBytes(standIn->im->filesFolder()), 0);
    QCOMPARE(standIn->backend.requests().size(), status == 404 ? 1 : 0);
}

// Many more idle connections from one address than it may hold: the newest take the places of
// the oldest, so an honest sign-in and upload get in while the idle ones wait.
void TestHttpBounds::idleConnectionsMakeWayForASignIn()
{
    CappedTcpServer::Limits limits = meter()->limits();
    limits.perAddress = 16;
    meter()->setLimits(limits);
    std::vector<std::unique_ptr<RawHttp>> idle;
    const auto closed = [&idle] {
        return int(std::count_if(idle.begin(), idle.end(),
                                 [](const auto &client) { return client->isClosed(); }));
    };
    for (int i = 0; i < 3 * limits.perAddress; ++i) {
        idle.push_back(std::make_unique<RawHttp>(port()));
        // One at a time, so which are the oldest is known.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return meter()->connectionsFrom(QHostAddress::LocalHost) ==
                           std::min(i + 1, limits.perAddress) &&
                       closed() == std::max(0, i + 1 - limits.perAddress);
            },
            kTryLimitMs));
    }
    for (int i = 0; i < 2 * limits.perAddress; ++i)
        QVERIFY(idle[i]->isClosed());
    anHonestSignInStillWorks();
    anHonestUploadStillWorks();
    QVERIFY(meter()->connectionsFrom(QHostAddress::LocalHost) <= limits.perAddress);
}

// A client asks for a large file a hundred times on one connection and reads nothing: the
// server writes one answer at a time and a file a chunk at a time, the next chunk once the socket
// holds at most one, so the connection never holds more than two; past the queue it lets go.
void TestHttpBounds::unreadDownloadsAreAnsweredOneAtATime()
{
    const QByteArray bytes(4 * 1024 * 1024, 'd');
    const Posted posted = upload(standIn->im->filesUrl(), "tk-bob", bytes);
    QCOMPARE(posted.status, 200);
    const QByteArray path = QUrl(posted.json.value("url").toString()).path().toUtf8();
    standIn->backend.resetMostUnsentAnswerBytes();
    RawHttp greedy(port());
    greedy.socket.setReadBufferSize(1);
    QByteArray requests;
    for (int i = 0; i < 100; ++i)
        requests += head("GET", path, "tk-bob", {});
    QVERIFY(greedy.send(requests));
    TRY_VERIFY(standIn->backend.mostUnsentAnswerBytes() >= AnswerQueue::kChunkBytes);
    // An honest client is served meanwhile, the greedy one still asking.
    anHonestUploadStillWorks();
    const qint64 most = standIn->backend.mostUnsentAnswerBytes();
    QVERIFY2(most <= 2 * AnswerQueue::kChunkBytes, qPrintable(QString::number(most)));
}

// An upload no message names lapses after a day; until then it counts against its owner's
// quota, and one sent in a message no longer does.
void TestHttpBounds::unsentUploadsLapseAndHaveAQuota()
{
    ImServer::FileLimits limits;
    limits.unsentQuota = 1024 * 1024;
    standIn->im->setFileLimits(limits);
    const QByteArray bytes(600 * 1024, 'q');
    const Posted first = upload(standIn->im->filesUrl(), "tk-bob", bytes);
    QCOMPARE(first.status, 200);
    QCOMPARE(upload(standIn->im->filesUrl(), "tk-bob", bytes).status, 507);
    // Another account's quota is its own.
    QCOMPARE(upload(standIn->im->filesUrl(), "tk-carol", bytes).status, 200);

    auto bob = std::make_unique<RawImClient>(standIn->url());
    QVERIFY(bob->waitConnected());
    QCOMPARE(bob->login("bob", "tk-bob"), 200);
    QJsonObject frame = bob->textTo("alice", "picture");
    QJsonObject msg = frame.value("msg").toObject();
    msg.insert("msg_type", 1);
    msg.insert(
        "msg_attach",
        QString::fromUtf8(QJsonDocument(QJsonObject{{"url", first.json.value("url")}}).toJson()));
    frame.insert("msg", msg);
    bob->send(frame);
    QCOMPARE(bob->codeOf("send-picture"), 200);
    const Posted second = upload(standIn->im->filesUrl(), "tk-bob", bytes);
    QCOMPARE(second.status, 200);

    now += limits.keepUnsentMs - 1;
    standIn->im->removeLapsedFiles();
    QCOMPARE(folderBytes(standIn->im->filesFolder()), 3 * bytes.size());
    now += 2;
    standIn->im->removeLapsedFiles();
    // Bob's sent upload stays and alice reads it; his unsent one and carol's are gone.
    QCOMPARE(folderBytes(standIn->im->filesFolder()), bytes.size());
    QCOMPARE(testsupport::fetch(first.json.value("url").toString(), "tk-alice").status, 200);
    // Unknown to the server now, as a file never shared with bob.
    QCOMPARE(testsupport::fetch(second.json.value("url").toString(), "tk-bob").status, 403);
    QCOMPARE(upload(standIn->im->filesUrl(), "tk-bob", bytes).status, 200);
}

// Alice signs in again and again, and every token begins uploads at once: what they announce
// counts against her quota while the bodies come, so together they never keep more than it;
// those past it are refused before their bodies.
void TestHttpBounds::uploadsOfManyTokensShareTheQuota_data()
{
    QTest::addColumn<int>("tokens");
    QTest::addColumn<int>("uploadsEach");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("quota");
    constexpr qint64 kMiB = 1024 * 1024;
    QTest::newRow("4 tokens, 3 uploads each") << 4 << 3 << kMiB << 10 * kMiB;
    QTest::newRow("3 tokens, one upload each") << 3 << 1 << 4 * kMiB << 10 * kMiB;
    QTest::newRow("one token, 3 uploads") << 1 << 3 << 4 * kMiB << 10 * kMiB;
}

void TestHttpBounds::uploadsOfManyTokensShareTheQuota()
{
    QFETCH(int, tokens);
    QFETCH(int, uploadsEach);
    QFETCH(qint64, size);
    QFETCH(qint64, quota);
    ImServer::FileLimits limits;
    limits.unsentQuota = quota;
    standIn->im->setFileLimits(limits);
    FakeAccount *alice = standIn->backend.accountByAccid("alice");
    QVERIFY(alice);
    std::vector<std::unique_ptr<RawHttp>> uploads;
    for (int t = 0; t < tokens; ++t) {
        const QByteArray token = "tk-alice-" + QByteArray::number(t);
        standIn->backend.restoreSession(*alice, QString::fromLatin1(token));
        for (int u = 0; u < uploadsEach; ++u) {
            uploads.push_back(std::make_unique<RawHttp>(port()));
            QVERIFY(uploads.back()->send(uploadHead(token, size)));
        }
    }
    // Those past the quota are answered before their bodies; none of the rest is.
    const auto refused = [&uploads] {
        return int(std::count_if(uploads.begin(), uploads.end(), [](const auto &upload) {
            const QByteArray answer = upload->socket.peek(12);
            return answer == "HTTP/1.1 507" || answer == "HTTP/1.1 429";
        }));
    };
    const int fit = int(quota / size);
    const int total = tokens * uploadsEach;
    TRY_COMPARE(refused() + standIn->backend.unfinishedBodies(), total);
    QVERIFY2(refused() >= total - fit, qPrintable(QString::number(refused())));
    int kept = 0;
    for (const auto &upload : uploads) {
        if (upload->socket.bytesAvailable() > 0)
            continue;
        QVERIFY(upload->send(QByteArray(size, 'u')));
        QCOMPARE(upload->status(), 200);
        ++kept;
    }
    QCOMPARE(kept, total - refused());
    const qint64 stored = folderBytes(standIn->im->filesFolder());
    QCOMPARE(stored, kept * size);
    QVERIFY2(stored <= quota, qPrintable(QString::number(stored)));
    anHonestUploadStillWorks();
}

// What an upload under way announced counts until it is kept, or, given up, until the time a
// body has to arrive is over; a body that comes after that is kept only if the quota still has
// room for it once the others under way are counted.
void TestHttpBounds::uploadsUnderWayHoldTheirShareForTheirTime()
{
    constexpr qint64 kMiB = 1024 * 1024;
    ImServer::FileLimits limits;
    limits.unsentQuota = 3 * kMiB;
    standIn->im->setFileLimits(limits);
    const auto begin = [this](qint64 size) {
        auto upload = std::make_unique<RawHttp>(port());
        upload->send(uploadHead("tk-alice", size));
        return upload;
    };
    const auto finish = [](RawHttp &upload, qint64 size) {
        upload.send(QByteArray(size, 'u'));
        return upload.status();
    };
    // Each head is taken before the next comes.
    const auto underway = [this] { return standIn->backend.unfinishedBodies(); };
    auto givenUp = begin(kMiB);
    TRY_COMPARE(underway(), 1);
    auto late = begin(3 * kMiB / 2);
    TRY_COMPARE(underway(), 2);
    QCOMPARE(begin(kMiB)->status(), 507);
    givenUp->socket.abort();
    TRY_COMPARE(underway(), 1);
    QCOMPARE(begin(kMiB)->status(), 507);

    now += limits.uploadMs + 1;
    const qint64 firstSize = 5 * kMiB / 4;
    const qint64 secondSize = 7 * kMiB / 4;
    auto first = begin(firstSize);
    TRY_COMPARE(underway(), 2);
    auto second = begin(secondSize);
    TRY_COMPARE(underway(), 3);
    QCOMPARE(finish(*late, 3 * kMiB / 2), 507);
    QCOMPARE(finish(*first, firstSize), 200);
    QCOMPARE(finish(*second, secondSize), 200);
    QCOMPARE(folderBytes(standIn->im->filesFolder()), limits.unsentQuota);
}

NUVARIN_TEST_MAIN(TestHttpBounds)
#include "tst_httpbounds.moc"
