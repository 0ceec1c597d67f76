// The IM layer keeps each account's recent sessions in its data folder: a restart of the engine
// finds them again, a damaged file is kept aside, and one account never sees another's.
#include "platform/nim/Client.h"
#include "platform/nim/Session.h"
#include "platform/nim/SessionFile.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/ManySessions.h"
#include "support/TestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>

namespace {

void signIn(const QString &dataDir, const std::string &account = "me")
{
    QVERIFY(nim::Client::Init("key", dataDir.toStdString(), "", nim::SDKConfig()));
    nim::Client::Login("key", account, "token", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    QVERIFY(nim::testing::clientState().loggedIn);
}

nim::IMMessage from(const std::string &peer, const std::string &to, int type, int64_t time,
                    const std::string &body)
{
    nim::IMMessage m;
    m.from_id = peer;
    m.to_accid = to;
    m.to_type = type;
    m.time = time;
    m.msg_body = body;
    m.client_msg_id = peer + "-" + std::to_string(time);
    return m;
}

nim::SessionData session(const std::string &id, int unread)
{
    nim::SessionData s;
    s.id = id;
    s.unread_count = unread;
    s.msg_timetag = 1000;
    s.msg_content = "hi";
    return s;
}

QStringList ids(const std::vector<nim::SessionData> &sessions)
{
    QStringList out;
    for (const nim::SessionData &s : sessions)
        out << QString::fromStdString(s.id);
    return out;
}

QString sessionFile(const QString &dataDir, const std::string &account = "me")
{
    return QString::fromStdString(nim::sessionfile::path(dataDir.toStdString(), account));
}

QStringList keptAside(const QString &file)
{
    return QFileInfo(file).dir().entryList({QFileInfo(file).fileName() + ".unreadable-*"},
                                           QDir::Files);
}

} // namespace

class TestSessionFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString data() const { return dir.filePath(QStringLiteral("data_0")); }

private slots:
    void init()
    {
        nim::testing::reset();
        QDir(data()).removeRecursively();
    }

    void aRestartBringsBackEverySessionAsItWas()
    {
        signIn(data());
        nim::testing::injectReceivedMessage(from("alice", "me", nim::kSessionTypeP2P, 10, "a1"));
        nim::testing::injectReceivedMessage(from("bob", "me", nim::kSessionTypeP2P, 20, "b1"));
        nim::testing::injectReceivedMessage(from("carol", "900", nim::kSessionTypeTeam, 30, "t1"));
        nim::testing::injectReceivedMessage(from("alice", "me", nim::kSessionTypeP2P, 40, "a2"));
        nim::testing::injectReceivedMessage(from("dave", "me", nim::kSessionTypeP2P, 50, "d1"));
        QVERIFY(nim::testing::waitForIdle());
        nim::Session::SetTop(nim::kSessionTypeP2P, "bob", true, nullptr);
        nim::Session::SetMute(nim::kSessionTypeTeam, "900", true, nullptr);
        nim::Session::SetUnreadCountZeroAsync(nim::kSessionTypeP2P, "bob", nullptr);
        nim::Session::DeleteRecentSessionAsync(nim::kSessionTypeP2P, "dave", nullptr);
        QVERIFY(nim::testing::waitForIdle());
        const std::vector<nim::SessionData> before = nim::testing::sessions();

        nim::testing::restart();
        QVERIFY(nim::testing::sessions().empty());
        signIn(data());
        const std::vector<nim::SessionData> after = nim::testing::sessions();
        QCOMPARE(ids(after), (QStringList{"alice", "900", "bob"}));
        QCOMPARE(ids(after), ids(before));
        const nim::SessionData &alice = after[0];
        QCOMPARE(alice.unread_count, 2);
        QCOMPARE(alice.msg_timetag, int64_t(40));
        QCOMPARE(alice.msg_content, std::string("a2"));
        QVERIFY(!alice.stick_top && !alice.mute);
        const nim::SessionData &team = after[1];
        QCOMPARE(team.type, int(nim::kSessionTypeTeam));
        QVERIFY(team.mute);
        QCOMPARE(team.unread_count, 1);
        const nim::SessionData &bob = after[2];
        QVERIFY(bob.stick_top);
        QCOMPARE(bob.unread_count, 0);

        // Answered from the file, through the query the app makes.
        std::vector<nim::SessionData> listed;
        nim::Session::QueryAllRecentSessionAsync([&](int, const nim::SessionDataList &list) {
            listed.assign(list.begin(), list.end());
        });
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(ids(listed), ids(before));
    }

    void theFileIsTheAccountsAlone()
    {
        signIn(data());
        nim::testing::injectReceivedMessage(from("alice", "me", nim::kSessionTypeP2P, 10, "a1"));
        QVERIFY(nim::testing::waitForIdle());
        const QString file = sessionFile(data());
        QVERIFY(QFileInfo(file).isFile());
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther;
        QCOMPARE(QFileInfo(file).permissions() & others, QFileDevice::Permissions());
        // The account folder is named as the SDK names it, not by the account.
        QVERIFY(!file.contains(QStringLiteral("/me/")));
        QVERIFY(QFileInfo(file).dir().dirName().contains(QRegularExpression("^[0-9a-f]{32}$")));
    }

    // A burst of messages is written about once a second, not once per message; what the last
    // write missed is written at clean-up, and a lone change soon after on its own.
    // A message's notices go out before its sessions are written: a write that is due, however
    // long the list, holds neither the session change nor the message back.
    void theNoticesGoOutBeforeTheWrite()
    {
        signIn(data());
        std::atomic<int> writesAtChange{-1};
        std::atomic<int> writesAtReceipt{-1};
        nim::Session::RegChangeCb([&writesAtChange](int, const nim::SessionData &, int) {
            writesAtChange = nim::sessionfile::writeCount();
        });
        nim::Talk::RegReceiveCb([&writesAtReceipt](const nim::IMMessage &) {
            writesAtReceipt = nim::sessionfile::writeCount();
        });
        // A fresh engine has written nothing yet: the first change finds a write due.
        const int before = nim::sessionfile::writeCount();
        nim::testing::injectReceivedMessage(from("alice", "me", nim::kSessionTypeP2P, 10, "n"));
        QVERIFY(nim::testing::waitForIdle());
        QCOMPARE(nim::sessionfile::writeCount(), before + 1);
        QCOMPARE(writesAtChange.load(), before);
        QCOMPARE(writesAtReceipt.load(), before);
        nim::Session::RegChangeCb(nullptr);
        nim::Talk::RegReceiveCb(nullptr);
    }

    // A long list's write runs beside the engine: a message that comes behind a due write gets
    // its notice while the write is still going, and the file then holds both.
    void aLongWriteHoldsBackNoMessageBehindIt()
    {
        signIn(data());
        const std::vector<nim::SessionData> many = testsupport::manySessions(20000, 1);
        nim::testing::setSessions(many);
        QVERIFY(nim::testing::waitForIdle());
        std::atomic<int> writesAtSecond{-1};
        nim::Talk::RegReceiveCb([&writesAtSecond](const nim::IMMessage &m) {
            if (m.client_msg_id == "second")
                writesAtSecond = nim::sessionfile::writeCount();
        });
        const int before = nim::sessionfile::writeCount();
        nim::IMMessage first = from("alice", "me", nim::kSessionTypeP2P, 900000, "first");
        first.client_msg_id = "first";
        nim::IMMessage second = from("bob", "me", nim::kSessionTypeP2P, 900001, "second");
        second.client_msg_id = "second";
        // The first finds a write due; the second's notice is queued behind that write.
        nim::testing::injectReceivedMessage(first);
        nim::testing::injectReceivedMessage(second);
        QVERIFY(nim::testing::waitForIdle());
        nim::Talk::RegReceiveCb(nullptr);
        QCOMPARE(writesAtSecond.load(), before);
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
        nim::Client::Cleanup();
        std::vector<nim::SessionData> onDisk;
        QVERIFY(nim::sessionfile::read(sessionFile(data()).toStdString(), onDisk) ==
                nim::sessionfile::ReadResult::Loaded);
        QCOMPARE(onDisk.size(), many.size() + 2);
        QCOMPARE(ids({onDisk[0], onDisk[1]}), (QStringList{"bob", "alice"}));
    }

    void aBurstCostsAFewWritesAndLosesNoRow()
    {
        constexpr int kBurst = 4000;
        signIn(data());
        const int before = nim::sessionfile::writeCount();
        QElapsedTimer burst;
        burst.start();
        for (int i = 0; i < kBurst; ++i) {
            nim::testing::injectReceivedMessage(
                from("alice", "me", nim::kSessionTypeP2P, 10 + i, "m" + std::to_string(i)));
        }
        QVERIFY(nim::testing::waitForIdle());
        // One write may open the burst and one close each second it lasted.
        const int writes = nim::sessionfile::writeCount() - before;
        QVERIFY2(writes <= 2 + burst.elapsed() / 1000, qPrintable(QString::number(writes)));

        std::vector<nim::SessionData> onDisk;
        TRY_VERIFY(nim::sessionfile::read(sessionFile(data()).toStdString(), onDisk) ==
                       nim::sessionfile::ReadResult::Loaded &&
                   !onDisk.empty() && onDisk[0].unread_count == kBurst);
        QCOMPARE(onDisk[0].msg_content, "m" + std::to_string(kBurst - 1));

        nim::testing::injectReceivedMessage(from("bob", "me", nim::kSessionTypeP2P, 9000, "b"));
        nim::Session::SetTop(nim::kSessionTypeP2P, "alice", true, nullptr);
        QVERIFY(nim::testing::waitForIdle());
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
        nim::Client::Cleanup();
        QVERIFY(nim::sessionfile::read(sessionFile(data()).toStdString(), onDisk) ==
                nim::sessionfile::ReadResult::Loaded);
        QCOMPARE(ids(onDisk), (QStringList{"bob", "alice"}));
        QVERIFY(onDisk[1].stick_top);
    }

    // Another account signing in on the same client sees none of the first one's sessions or
    // messages, and the first one's come back at its next login.
    void anotherAccountStartsFromItsOwnFile()
    {
        signIn(data(), "me");
        nim::testing::injectReceivedMessage(from("alice", "me", nim::kSessionTypeP2P, 10, "a1"));
        QVERIFY(nim::testing::waitForIdle());
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
        nim::Client::Cleanup();
        QVERIFY(nim::testing::waitForIdle());

        signIn(data(), "other");
        QVERIFY(nim::testing::sessions().empty());
        QVERIFY(nim::testing::messageLog().empty());
        nim::testing::injectReceivedMessage(from("zed", "other", nim::kSessionTypeP2P, 20, "z"));
        QVERIFY(nim::testing::waitForIdle());
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
        nim::Client::Cleanup();
        QVERIFY(nim::testing::waitForIdle());

        signIn(data(), "me");
        QCOMPARE(ids(nim::testing::sessions()), QStringList{"alice"});
    }

    // Sessions the account had before its first login here (as tests give them) stay and are
    // kept from then on.
    void sessionsGivenBeforeTheFirstLoginAreKept()
    {
        nim::testing::setSessions({session("alice", 2), session("bob", 0)});
        signIn(data());
        QCOMPARE(ids(nim::testing::sessions()), (QStringList{"alice", "bob"}));
        QVERIFY(QFileInfo(sessionFile(data())).isFile());
        nim::testing::restart();
        signIn(data());
        QCOMPARE(ids(nim::testing::sessions()), (QStringList{"alice", "bob"}));
        QCOMPARE(nim::testing::sessions().front().unread_count, 2);
    }

    void aDamagedFileIsKeptAsideAndTheListStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("\x01\x02garbage\xff", 11);
        QTest::newRow("cut short") << QByteArray("{\"sessions\":[{\"id\":\"alice\",\"unre");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("an array") << QByteArray("[{\"id\":\"alice\"}]");
        QTest::newRow("sessions not a list") << QByteArray("{\"sessions\":{\"id\":\"alice\"}}");
    }

    void aDamagedFileIsKeptAsideAndTheListStartsEmpty()
    {
        QFETCH(QByteArray, content);
        const QString file = sessionFile(data());
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(content);
        damaged.close();

        signIn(data());
        QVERIFY(nim::testing::sessions().empty());
        const QStringList aside = keptAside(file);
        QCOMPARE(aside.size(), 1);
        QFile kept(QFileInfo(file).dir().filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);

        // The list carries on, and the next restart reads what it became.
        nim::testing::injectReceivedMessage(from("bob", "me", nim::kSessionTypeP2P, 10, "b1"));
        QVERIFY(nim::testing::waitForIdle());
        nim::testing::restart();
        signIn(data());
        QCOMPARE(ids(nim::testing::sessions()), QStringList{"bob"});
        QCOMPARE(keptAside(file).size(), 1);
    }

    // Entries that are no sessions are passed over; the rest of the file is read.
    void entriesThatAreNoSessionsArePassedOver()
    {
        const QString file = sessionFile(data());
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write("{\"sessions\":["
                      "{\"id\":\"alice\",\"unread_count\":\"many\",\"stick_top\":\"yes\","
                      "\"msg_timetag\":5},"
                      "{\"unread_count\":3}, 7, {\"id\":\"\"}, {\"id\":42},"
                      "{\"id\":\"bob\",\"type\":1,\"unread_count\":-4,\"mute\":true}]}");
        written.close();

        signIn(data());
        const std::vector<nim::SessionData> sessions = nim::testing::sessions();
        QCOMPARE(ids(sessions), (QStringList{"alice", "bob"}));
        QCOMPARE(sessions[0].unread_count, 0);
        QVERIFY(!sessions[0].stick_top);
        QCOMPARE(sessions[0].msg_timetag, int64_t(5));
        QCOMPARE(sessions[1].type, int(nim::kSessionTypeTeam));
        QCOMPARE(sessions[1].unread_count, 0);
        QVERIFY(sessions[1].mute);
        QVERIFY(keptAside(file).isEmpty());
    }
};

NUVARIN_TEST_MAIN(TestSessionFile)
#include "tst_sessionfile.moc"
