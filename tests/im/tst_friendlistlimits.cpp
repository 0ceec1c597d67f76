#include "core/ReplyGuard.h"
#include "support/ServiceFixture.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QJsonArray>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>

using namespace testsupport;

Q_DECLARE_METATYPE(FakeReply)

namespace {

const QString kUser = QStringLiteral("13700000000");
// How much longer than its bound a request may take on a busy machine before it counts as hung.
constexpr int kBusyMachineAllowance = 4;
const QString kFriendPhone = QStringLiteral("13712345678");
const QString kFriendMail = QStringLiteral("friend@example.com");

QJsonObject entry(int id)
{
    return {{"friendId", id},
            {"nickName", QStringLiteral("好友%1").arg(id)},
            {"username", QStringLiteral("139%1").arg(id, 8, 10, QLatin1Char('0'))},
            {"accid", QStringLiteral("acc_%1").arg(id)},
            {"status", 1}};
}

FakeReply listOf(int count)
{
    QJsonArray data;
    for (int i = 1; i <= count; ++i)
        data.append(entry(i));
    return FakeReply::json({{"success", true}, {"data", data}});
}

// Every debug line of the program while a test runs.
QMutex linesMutex;
QStringList loggedLines;
void collectLine(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&linesMutex);
    loggedLines.append(message);
}

// Lines about the friend list that give this reason.
int linesSaying(const QString &why)
{
    QMutexLocker lock(&linesMutex);
    return int(loggedLines.filter(QStringLiteral("获取好友列表")).filter(why).size());
}

QStringList namesOf(const QList<FriendInfo> &friends)
{
    QStringList names;
    for (const FriendInfo &info : friends)
        names.append(info.name);
    return names;
}

} // namespace

class TestFriendListLimits : public QObject
{
    Q_OBJECT

    std::unique_ptr<LiveService> live;
    QStringList namesBefore;

    // What the friend list's reply took in before it ended.
    struct Fetched
    {
        bool finished = false;
        // The body's bytes that came: nothing reads them before the reply ends, so the reply
        // held them all.
        qint64 received = 0;
        qint64 readBufferSize = -1;
        replyguard::Failure failure = replyguard::Failure::Other;
    };

    // Fetches the list once more and waits until its reply has finished. The wall clock only
    // tells a hung request, allowing for a busy machine.
    Fetched fetchAndWait(int timeoutMs)
    {
        Fetched fetched;
        QObject guard;
        live->service.fetchFriendList();
        QNetworkReply *reply = nullptr;
        for (QNetworkReply *made : live->service.networkManager->findChildren<QNetworkReply *>()) {
            if (!made->isFinished() && made->url().path().endsWith("/friend/list"))
                reply = made;
        }
        if (!reply)
            return fetched;
        // An abort reports all that came before the reply ends.
        connect(reply, &QNetworkReply::downloadProgress, &guard,
                [&](qint64 received, qint64) { fetched.received = received; });
        connect(reply, &QNetworkReply::finished, &guard, [&, reply] {
            fetched.finished = true;
            fetched.readBufferSize = reply->readBufferSize();
            fetched.failure = replyguard::failureOf(reply);
        });
        if (!QTest::qWaitFor([&] { return fetched.finished; }, timeoutMs * kBusyMachineAllowance))
            return fetched;
        // Let the service's own handler run after the reply's signal.
        QCoreApplication::processEvents();
        return fetched;
    }

private slots:
    void init()
    {
        live = std::make_unique<LiveService>(accountFor(701, kUser));
        QVERIFY(live->listening);
        FakeAccountSettings &settings =
            live->backend.settingsOf(*live->backend.accountByUsername(kUser));
        FakeFriend peer;
        peer.friendId = 11;
        peer.accid = QStringLiteral("accid_11");
        peer.nickName = QStringLiteral("老王");
        peer.username = kFriendPhone;
        peer.phones = {kFriendPhone};
        peer.emails = {kFriendMail};
        settings.friends.append(peer);
        QSignalSpy loaded(&live->service, &NimService::friendListLoaded);
        QVERIFY(live->signIn(kUser, QStringLiteral("pw-701")));
        QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        namesBefore = namesOf(live->service.getFriendList());
        QCOMPARE(namesBefore, QStringList{QStringLiteral("老王")});
    }
    void cleanup() { live.reset(); }

    void listAtTheCapIsTaken()
    {
        live->backend.injectFault("POST", "/friend/list",
                                  listOf(NimService::kMaxFriendListEntries));
        QSignalSpy loaded(&live->service, &NimService::friendListLoaded);
        QVERIFY(fetchAndWait(5000).finished);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(live->service.getFriendList().size(), NimService::kMaxFriendListEntries);
    }

    void hostileList_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<int>("boundMs");
        QTest::addColumn<QString>("why"); // what the log says of it
        QTest::addColumn<int>("failure"); // replyguard::Failure
        QTest::newRow("one entry over the cap")
            << listOf(NimService::kMaxFriendListEntries + 1) << 5000 << "超过上限"
            << int(replyguard::Failure::None);
        QTest::newRow("20 MB body")
            << FakeReply::streamed("{\"success\":true,\"data\":[", 20LL * 1024 * 1024, false)
            << 5000 << "响应内容过大" << int(replyguard::Failure::TooLarge);
        QTest::newRow("stall after headers")
            << FakeReply::stalledAfterHeaders() << replyguard::kTransferTimeoutMs + 3000
            << "请求超时" << int(replyguard::Failure::TimedOut);
    }

    // The old list stays and nothing is announced; the reply never holds more than the cap and
    // the room past it, and a body past the cap is cut there, not read to its end.
    void hostileList()
    {
        QFETCH(FakeReply, reply);
        QFETCH(int, boundMs);
        QFETCH(QString, why);
        QFETCH(int, failure);
        live->backend.injectFault("POST", "/friend/list", reply);
        {
            QMutexLocker lock(&linesMutex);
            loggedLines.clear();
        }
        const QtMessageHandler previous = qInstallMessageHandler(collectLine);
        QSignalSpy loaded(&live->service, &NimService::friendListLoaded);
        QSignalSpy changed(&live->service, &NimService::friendListChanged);
        const Fetched fetched = fetchAndWait(boundMs);
        TRY_COMPARE(linesSaying(why), 1);
        qInstallMessageHandler(previous);
        QVERIFY2(fetched.finished, "the friend-list request never finished");
        QCOMPARE(int(fetched.failure), failure);
        constexpr qint64 kMostHeld = replyguard::kMaxReplyBytes + replyguard::kReadRoomBytes;
        QCOMPARE(fetched.readBufferSize, kMostHeld);
        QVERIFY2(fetched.received <= kMostHeld, qPrintable(QString::number(fetched.received)));
        if (fetched.failure == replyguard::Failure::TooLarge)
            QVERIFY2(fetched.received > replyguard::kMaxReplyBytes,
                     qPrintable(QString::number(fetched.received)));
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(namesOf(live->service.getFriendList()), namesBefore);
    }

    // What the hostile replies above cost this machine: the longest turn of the event loop
    // while one is taken in. Reported, not judged.
    void hostileListSpeed_data()
    {
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("one entry over the cap") << listOf(NimService::kMaxFriendListEntries + 1);
        QTest::newRow("20 MB body")
            << FakeReply::streamed("{\"success\":true,\"data\":[", 20LL * 1024 * 1024, false);
    }
    void hostileListSpeed()
    {
        QFETCH(FakeReply, reply);
        TurnCpuMeter meter;
        QBENCHMARK
        {
            live->backend.injectFault("POST", "/friend/list", reply);
            QVERIFY(fetchAndWait(5000).finished);
        }
        qInfo("longest turn: %lld ms CPU, %lld ms in all", meter.longestMs(), meter.totalMs());
    }

    // Contacts' phone numbers and addresses never reach the debug log.
    void contactDetailsStayOutOfTheLog()
    {
        {
            QMutexLocker lock(&linesMutex);
            loggedLines.clear();
        }
        const QtMessageHandler previous = qInstallMessageHandler(collectLine);
        QVERIFY(fetchAndWait(5000).finished);
        QSignalSpy search(&live->service, &NimService::searchUserResult);
        live->service.searchUser(kFriendPhone);
        QVERIFY(search.wait(5000));
        qInstallMessageHandler(previous);

        QMutexLocker lock(&linesMutex);
        QVERIFY(loggedLines.filter(QStringLiteral("获取好友列表响应")).size() == 1);
        for (const QString &line : std::as_const(loggedLines)) {
            QVERIFY2(!line.contains(kFriendPhone), qPrintable(line));
            QVERIFY2(!line.contains(kFriendMail), qPrintable(line));
        }
    }
};

NUVARIN_TEST_MAIN(TestFriendListLimits)
#include "tst_friendlistlimits.moc"
