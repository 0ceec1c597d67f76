// The stand-in's HTTP side against a hostile local client: bodies begun and never finished,
// answers asked for and never read, uploads never sent, lengths that are no number. Each row
// measures what the server holds (its own counters, its files folder) and that an honest
// upload and download still go through.
#include "devserver/AnswerQueue.h"
#include "support/ImStandIn.h"
#include "support/RawImClient.h"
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
using testsupport::RawImClient;

namespace {

// Long enough for any honest request on a busy machine; the deadline's own test shortens it.
constexpr int kHangLimitMs = 60000;
constexpr int kShortDeadlineMs = 300;
constexpr qint64 kHeldUploadBytes = 2 * 1024 * 1024;

// One connection that writes what it is given and reads only when asked.
class RawHttp
{
public:
    explicit RawHttp(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }
    bool send(const QByteArray &bytes)
    {
        if (!QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; },
                             5000))
            return false;
        socket.write(bytes);
        return socket.flush() || socket.bytesToWrite() == 0;
    }
    // The answer's status once its head came; 0 when the connection closed without one.
    int status(int timeoutMs = 10000)
    {
        (void)QTest::qWaitFor(
            [this] {
                if (socket.isOpen())
                    m_answer += socket.readAll();
                return m_answer.contains("\r\n\r\n") ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        return m_answer.startsWith("HTTP/1.1 ") ? m_answer.mid(9, 3).toInt() : 0;
    }
    bool isClosed() const { return socket.state() == QAbstractSocket::UnconnectedState; }

    QTcpSocket socket;

private:
    QByteArray m_answer;
};

QByteArray head(const QByteArray &method, const QByteArray &path, const QByteArray &token,
                const QByteArray &extra)
{
    QByteArray bytes = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.isEmpty())
        bytes += "Authorization: Bearer " + token + "\r\n";
    return bytes + extra + "\r\n";
}

QByteArray uploadHead(const QByteArray &token, qint64 length)
{
    return head("POST", "/im/files?name=f.bin", token,
                "Content-Length: " + QByteArray::number(length) + "\r\n");
}

qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    for (const QFileInfo &file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden))
        total += file.size();
    return total;
}

struct Posted
{
    int status = 0;
    QJsonObject json;
};

Posted upload(const QString &url, const QByteArray &token, const QByteArray &bytes)
{
    QNetworkAccessManager network;
    QNetworkRequest request{QUrl(url + "?name=f.bin")};
    request.setRawHeader("Authorization", "Bearer " + token);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    std::unique_ptr<QNetworkReply> reply(network.post(request, bytes));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
        return {};
    return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QJsonDocument::fromJson(reply->readAll()).object()};
}

} // namespace

class TestHttpBounds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void oddContentLengthsAreRefused_data();
    void oddContentLengthsAreRefused();
    void unfinishedBodiesAreBounded();
    void unfinishedRequestsCloseAtTheDeadline_data();
    void unfinishedRequestsCloseAtTheDeadline();
    void unreadDownloadsAreAnsweredOneAtATime();
    void unsentUploadsLapseAndHaveAQuota();
    void uploadsOfManyTokensShareTheQuota_data();
    void uploadsOfManyTokensShareTheQuota();
    void uploadsUnderWayHoldTheirShareForTheirTime();

private:
    quint16 port() const { return standIn->backend.port(); }
    // Bob uploads and alice downloads a file; both get it whole.
    void anHonestUploadStillWorks();

    std::unique_ptr<ImStandIn> standIn;
    qint64 now = 0;
};

void TestHttpBounds::init()
{
    standIn = std::make_unique<ImStandIn>();
    QVERIFY(standIn->ok);
    standIn->backend.setBodyDeadline(kHangLimitMs);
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

// A length is one plain decimal number, given once; anything else is refused before the body.
void TestHttpBounds::oddContentLengthsAreRefused_data()
{
    QTest::addColumn<QByteArray>("lengthHeaders");
    QTest::addColumn<int>("status");
    QTest::newRow("plain") << QByteArray("Content-Length: 5\r\n") << 404;
    QTest::newRow("padded") << QByteArray("Content-Length:   5  \r\n") << 404;
    QTest::newRow("signed") << QByteArray("Content-Length: +5\r\n") << 400;
    QTest::newRow("negative") << QByteArray("Content-Length: -5\r\n") << 400;
    QTest::newRow("hexadecimal") << QByteArray("Content-Length: 0x5\r\n") << 400;
    QTest::newRow("exponent") << QByteArray("Content-Length: 5e0\r\n") << 400;
    QTest::newRow("trailing text") << QByteArray("Content-Length: 5abc\r\n") << 400;
    QTest::newRow("two numbers") << QByteArray("Content-Length: 5 5\r\n") << 400;
    QTest::newRow("list") << QByteArray("Content-Length: 5,5\r\n") << 400;
    QTest::newRow("empty") << QByteArray("Content-Length: \r\n") << 400;
    QTest::newRow("past 64 bits") << QByteArray("Content-Length: 99999999999999999999\r\n") << 400;
    QTest::newRow("two lengths") << QByteArray("Content-Length: 5\r\nContent-Length: 6\r\n") << 400;
    QTest::newRow("length and chunked")
        << QByteArray("Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") << 400;
}

void TestHttpBounds::oddContentLengthsAreRefused()
{
    QFETCH(QByteArray, lengthHeaders);
    QFETCH(int, status);
    standIn->backend.clearRequests();
    RawHttp client(port());
    QVERIFY(
        client.send(head("POST", "/app-prod/app-api/nowhere", "tk-bob", lengthHeaders) + "hello"));
    QCOMPARE(client.status(), status);
    QCOMPARE(standIn->backend.requests().size(), status == 400 ? 0 : 1);
}

// Connections that announce a body, send all but its last byte and wait: without a token none
// is read; with one, an account holds at most a few, uploads go to files and other bodies to
// memory up to the total. Once the clients go, nothing stays held.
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
    const int perAccount = CappedTcpServer::kMaxUnfinishedPerBearer;
    for (int i = 0; i < perAccount; ++i)
        hold(uploadHead("tk-alice", kHeldUploadBytes), kHeldUploadBytes - 1);
    const QString folder = standIn->im->filesFolder();
    QTRY_COMPARE(standIn->backend.bodyBytesInFiles(), perAccount * (kHeldUploadBytes - 1));
    QCOMPARE(hold(uploadHead("tk-alice", kHeldUploadBytes), kHeldUploadBytes - 1)->status(), 429);
    QCOMPARE(standIn->backend.bodyBytesInMemory(), 0);

    // Bodies kept in memory: bob's and carol's 20 MiB profile uploads fill the total.
    const int fitInMemory = int(CappedTcpServer::kMaxBodiesInMemory / bigBody);
    for (int i = 0; i < fitInMemory; ++i) {
        const QByteArray token = i % 2 ? "tk-carol" : "tk-bob";
        hold(head("POST", "/app-prod/app-api/upload", token, bigHead), 1024);
        QTRY_COMPARE(standIn->backend.unfinishedBodies(), perAccount + i + 1);
    }
    QCOMPARE(hold(head("POST", "/app-prod/app-api/upload", "tk-carol", bigHead), 1024)->status(),
             503);
    QCOMPARE(standIn->backend.bodyBytesInMemory(), fitInMemory * bigBody);
    QCOMPARE(standIn->backend.unfinishedBodies(), perAccount + fitInMemory);
    anHonestUploadStillWorks();

    held.reset();
    QTRY_COMPARE(standIn->backend.unfinishedBodies(), 0);
    QCOMPARE(standIn->backend.bodyBytesInMemory(), 0);
    QCOMPARE(standIn->backend.bodyBytesInFiles(), 0);
    // Only the honest upload is kept.
    QCOMPARE(folderBytes(folder), 300 * 1024);
}

// A request not whole within the deadline closes its connection, whatever part of it came.
void TestHttpBounds::unfinishedRequestsCloseAtTheDeadline_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("a head begun") << QByteArray("POST /app-prod/app-api/x HTTP/1.1\r\nHost");
    QTest::newRow("a body in memory")
        << head("POST", "/app-prod/app-api/upload", "tk-bob", "Content-Length: 100000\r\n") +
               QByteArray(99999, 'm');
    QTest::newRow("an upload into a file")
        << uploadHead("tk-bob", kHeldUploadBytes) + QByteArray(kHeldUploadBytes - 1, 'f');
}

void TestHttpBounds::unfinishedRequestsCloseAtTheDeadline()
{
    QFETCH(QByteArray, bytes);
    standIn->backend.setBodyDeadline(kShortDeadlineMs);
    RawHttp client(port());
    QVERIFY(client.send(bytes));
    QCOMPARE(client.status(), 408);
    QTRY_VERIFY(client.isClosed());
    QTRY_COMPARE(standIn->backend.unfinishedBodies(), 0);
    QCOMPARE(standIn->backend.bodyBytesInMemory(), 0);
    QCOMPARE(standIn->backend.bodyBytesInFiles(), 0);
    QCOMPARE(folderBytes(standIn->im->filesFolder()), 0);
    QCOMPARE(standIn->backend.requests().size(), 0);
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
    QTRY_VERIFY(standIn->backend.mostUnsentAnswerBytes() >= AnswerQueue::kChunkBytes);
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
    QTRY_COMPARE(refused() + standIn->backend.unfinishedBodies(), total);
    QVERIFY2(refused() >= total - fit, qPrintable(QString::number(refused())));
    int kept = 0;
    for (const auto &upload : uploads) {
        if (upload->socket.bytesAvailable() > 0)
            continue;
        QVERIFY(upload->send(QByteArray(size, 'u')));
        QCOMPARE(upload->status(kHangLimitMs), 200);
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
        return upload.status(kHangLimitMs);
    };
    // Each head is taken before the next comes.
    const auto underway = [this] { return standIn->backend.unfinishedBodies(); };
    auto givenUp = begin(kMiB);
    QTRY_COMPARE(underway(), 1);
    auto late = begin(3 * kMiB / 2);
    QTRY_COMPARE(underway(), 2);
    QCOMPARE(begin(kMiB)->status(kHangLimitMs), 507);
    givenUp->socket.abort();
    QTRY_COMPARE(underway(), 1);
    QCOMPARE(begin(kMiB)->status(kHangLimitMs), 507);

    now += limits.uploadMs + 1;
    const qint64 firstSize = 5 * kMiB / 4;
    const qint64 secondSize = 7 * kMiB / 4;
    auto first = begin(firstSize);
    QTRY_COMPARE(underway(), 2);
    auto second = begin(secondSize);
    QTRY_COMPARE(underway(), 3);
    QCOMPARE(finish(*late, 3 * kMiB / 2), 507);
    QCOMPARE(finish(*first, firstSize), 200);
    QCOMPARE(finish(*second, secondSize), 200);
    QCOMPARE(folderBytes(standIn->im->filesFolder()), limits.unsentQuota);
}

NUVARIN_TEST_MAIN(TestHttpBounds)
#include "tst_httpbounds.moc"
