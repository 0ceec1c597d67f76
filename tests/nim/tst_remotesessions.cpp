// Recent sessions with the stand-in IM service: the server's list wins at login, the local file
// answers while the link is down, and changes made meanwhile reach the server.
#include "platform/nim/Client.h"
#include "platform/nim/Session.h"
#include "platform/nim/SessionFile.h"
#include "platform/nim/Talk.h"
#include "platform/nim/testing.h"
#include "support/ImStandIn.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using testsupport::Heard;
using testsupport::outgoing;

namespace {

// Both clients run in this one process. The number picks the client that an ActingClient guard
// makes current for the nim calls in its scope.
constexpr int kAlice = 0;
constexpr int kBob = 1;

// SendMsg takes no client argument, so the guard has to be alive while it is called.
void send(int client, const nim::IMMessage &message)
{
    const nim::ActingClient acting(client);
    nim::Talk::SendMsg(message);
}

std::vector<nim::SessionData> sessionsOf(int client)
{
    const nim::ActingClient acting(client);
    return nim::testing::sessions();
}

// The client's session with `id`, or one with an empty id.
nim::SessionData sessionOf(int client, const std::string &id)
{
    for (const nim::SessionData &s : sessionsOf(client)) {
        if (s.id == id)
            return s;
    }
    return nim::SessionData();
}

// Keeps the order of the list, so comparing the result checks the sorting of sessions as well as
// which ones exist.
QStringList ids(const std::vector<nim::SessionData> &sessions)
{
    QStringList out;
    for (const nim::SessionData &s : sessions)
        out << QString::fromStdString(s.id);
    return out;
}

} // namespace

class TestRemoteSessions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void theServersListWinsAtLogin();
    void messagesOwedAtLoginAreCountedOnce();
    void changesWhileTheLinkIsDownAreKeptAndReachTheServer();

private:
    int signIn(int client, const std::string &account, Heard *heard);
    QString folder(const std::string &account) const
    {
        return standIn->dir.path() + "/" + QString::fromStdString(account);
    }
    // Bob's frames are handled in order: once this message to Alice is acknowledged, the server
    // has handled every frame sent before it.
    void bobSyncs(const std::string &clientId);

    std::unique_ptr<testsupport::ImStandIn> standIn;
    std::unique_ptr<Heard> alice;
    std::unique_ptr<Heard> bob;
};

int TestRemoteSessions::signIn(int client, const std::string &account, Heard *heard)
{
    // The token is derived from the account, so "bob" signs in with "tk-bob". The folder is per
    // account too, which keeps the two clients' files apart.
    return testsupport::signInRemotely(client, standIn->url(), account, "tk-" + account,
                                       folder(account), heard);
}

void TestRemoteSessions::bobSyncs(const std::string &clientId)
{
    // Read before sending, so a quick acknowledgement cannot be missed: with 1 acknowledged so
    // far, the wait is for 2. An earlier message of Bob's that is still unacknowledged would end
    // the wait too soon, so callers let those finish first.
    const int acked = bob->ackCount();
    send(kBob, outgoing("alice", clientId, "sync"));
    TRY_COMPARE(bob->ackCount(), acked + 1);
}

void TestRemoteSessions::init()
{
    // The reset comes before alice and bob are replaced below, because the clients of the previous
    // test were given raw pointers to the old Heard objects.
    nim::testing::reset();
    nim::testing::setReconnectDelayUnit(1000);
    standIn = std::make_unique<testsupport::ImStandIn>();
    QVERIFY(standIn->ok);
    alice = std::make_unique<Heard>();
    bob = std::make_unique<Heard>();
    QCOMPARE(signIn(kAlice, "alice", alice.get()), nim::kResSuccess);
    QCOMPARE(signIn(kBob, "bob", bob.get()), nim::kResSuccess);
}

void TestRemoteSessions::cleanup()
{
    // The clients are reset while the server still exists, and only then does the server go. The
    // Heard objects stay until the next init replaces them.
    nim::testing::reset();
    standIn.reset();
}

void TestRemoteSessions::theServersListWinsAtLogin()
{
    // Three of these go to Bob directly and one to team 700, and he hears all four. That leaves
    // him with 3 unread from alice and 1 in the team.
    send(kAlice, outgoing("bob", "a-1", "一"));
    send(kAlice, outgoing("bob", "a-2", "二"));
    send(kAlice, outgoing("700", "a-3", "大家好", nim::kSessionTypeTeam));
    send(kAlice, outgoing("bob", "a-4", "三"));
    TRY_COMPARE(bob->received().size(), 4);
    // Creates a session that exists only to be deleted below. Its acknowledgement is awaited so
    // that bobSyncs later counts from a settled number.
    send(kBob, outgoing("carol", "b-1", "carol?"));
    TRY_COMPARE(bob->ackCount(), 1);
    QVERIFY(nim::testing::waitForIdle());
    {
        const nim::ActingClient acting(kBob);
        nim::Session::SetTop(nim::kSessionTypeP2P, "alice", true, nullptr);
        nim::Session::SetMute(nim::kSessionTypeTeam, "700", true, nullptr);
        nim::Session::SetUnreadCountZeroAsync(nim::kSessionTypeTeam, "700", nullptr);
        nim::Session::DeleteRecentSessionAsync(nim::kSessionTypeP2P, "carol", nullptr);
    }
    QVERIFY(nim::testing::waitForIdle());
    // Besides flushing the four changes, this makes "sync" the newest message in the session with
    // alice.
    bobSyncs("b-sync");

    // What the file says is not what the server says: the server wins.
    std::vector<nim::SessionData> stale(1);
    // An id and a count that the server never had, so any trace of them after the login would have
    // come from the file.
    stale[0].id = "ghost";
    stale[0].unread_count = 9;
    QVERIFY(
        nim::sessionfile::write(nim::sessionfile::path(folder("bob").toStdString(), "bob"), stale));

    nim::testing::restart();
    bob = std::make_unique<Heard>();
    QCOMPARE(signIn(kBob, "bob", bob.get()), nim::kResSuccess);
    QVERIFY(nim::testing::waitForIdle());
    // No "ghost" from the file and no deleted "carol". The session with alice is pinned and also
    // has the newest message, so it comes before the team.
    QCOMPARE(ids(sessionsOf(kBob)), (QStringList{"alice", "700"}));
    const nim::SessionData withAlice = sessionOf(kBob, "alice");
    // From a-1, a-2 and a-4. Bob's own "sync" replaces the last message but adds nothing to the
    // count.
    QCOMPARE(withAlice.unread_count, 3);
    QCOMPARE(withAlice.msg_content, std::string("sync"));
    QVERIFY(withAlice.stick_top);
    QVERIFY(!withAlice.mute);
    const nim::SessionData team = sessionOf(kBob, "700");
    QCOMPARE(team.type, int(nim::kSessionTypeTeam));
    QCOMPARE(team.unread_count, 0);
    QCOMPARE(team.msg_content, std::string("大家好"));
    QVERIFY(team.mute);
    // The file now holds the server's list.
    std::vector<nim::SessionData> onDisk;
    QCOMPARE(
        nim::sessionfile::read(nim::sessionfile::path(folder("bob").toStdString(), "bob"), onDisk),
        nim::sessionfile::ReadResult::Loaded);
    QCOMPARE(ids(onDisk), (QStringList{"alice", "700"}));
}

// Messages sent while Bob was away arrive after the login answer; each counts once.
void TestRemoteSessions::messagesOwedAtLoginAreCountedOnce()
{
    // Heard before Bob leaves, so it is already in his count of 1 and must not be delivered again
    // later.
    send(kAlice, outgoing("bob", "a-0", "在吗"));
    TRY_COMPARE(bob->received().size(), 1);
    QVERIFY(nim::testing::waitForIdle());
    {
        const nim::ActingClient acting(kBob);
        nim::Client::Logout(nim::kLogoutChangeAccount, nullptr);
        nim::Client::Cleanup();
    }
    QVERIFY(nim::testing::waitForIdle());
    for (int i = 1; i <= 5; ++i)
        send(kAlice, outgoing("bob", "a-" + std::to_string(i), "第" + std::to_string(i) + "条"));
    // Six acknowledgements cover a-0 and the five new messages. Waiting for them makes sure that
    // the server holds all five before Bob signs in.
    TRY_COMPARE(alice->ackCount(), 6);

    nim::testing::restart();
    bob = std::make_unique<Heard>();
    QCOMPARE(signIn(kBob, "bob", bob.get()), nim::kResSuccess);
    // The new Heard starts at zero, so 5 means that the owed messages came and a-0 did not.
    TRY_COMPARE(bob->received().size(), 5);
    QVERIFY(nim::testing::waitForIdle());
    const nim::SessionData withAlice = sessionOf(kBob, "alice");
    // One from before the logout plus five owed. If the login answer already counted all six and
    // the arriving messages were added again, this would be 11.
    QCOMPARE(withAlice.unread_count, 6);
    QCOMPARE(withAlice.msg_content, std::string("第5条"));
}

void TestRemoteSessions::changesWhileTheLinkIsDownAreKeptAndReachTheServer()
{
    send(kAlice, outgoing("bob", "a-1", "你好"));
    TRY_COMPARE(bob->received().size(), 1);
    QVERIFY(nim::testing::waitForIdle());
    // Longer than the unit set in init, to leave time for the offline changes and checks before
    // the client reconnects.
    nim::testing::setReconnectDelayUnit(1500);
    {
        const nim::ActingClient acting(kBob);
        nim::testing::dropServerLink();
    }
    // The changes must not start until the client has noticed the loss, or they could still go out
    // over the old link.
    TRY_COMPARE(bob->disconnectCount(), 1);
    {
        const nim::ActingClient acting(kBob);
        nim::Session::SetTop(nim::kSessionTypeP2P, "alice", true, nullptr);
        nim::Session::SetUnreadCountZeroAsync(nim::kSessionTypeP2P, "alice", nullptr);
    }
    QVERIFY(nim::testing::waitForIdle());
    // Answered locally, and on disk, while no server can be asked.
    QCOMPARE(bob->reloginCount(), 0);
    QVERIFY(sessionOf(kBob, "alice").stick_top);
    // Changes close together reach the file within a second.
    std::vector<nim::SessionData> onDisk;
    // The file is read anew on each try. The empty check has to precede onDisk[0], and since the
    // count was 1 before the change, 0 shows that the change was saved.
    TRY_VERIFY(nim::sessionfile::read(nim::sessionfile::path(folder("bob").toStdString(), "bob"),
                                      onDisk) == nim::sessionfile::ReadResult::Loaded &&
               !onDisk.empty() && onDisk[0].unread_count == 0);
    QCOMPARE(ids(onDisk), QStringList{"alice"});
    QVERIFY(onDisk[0].stick_top);

    TRY_COMPARE(bob->reloginCount(), 1);
    // The acknowledgement shows that the server has handled what Bob sent after reconnecting, so
    // the next login can be answered with the changed list.
    bobSyncs("b-sync");
    nim::testing::restart();
    bob = std::make_unique<Heard>();
    QCOMPARE(signIn(kBob, "bob", bob.get()), nim::kResSuccess);
    const nim::SessionData withAlice = sessionOf(kBob, "alice");
    QVERIFY(withAlice.stick_top);
    QCOMPARE(withAlice.unread_count, 0);
}

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here,
// after the class.
NUVARIN_TEST_MAIN(TestRemoteSessions)
#include "tst_remotesessions.moc"
