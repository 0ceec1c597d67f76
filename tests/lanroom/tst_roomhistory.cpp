#include "app/NimService.h"
#include "core/Paths.h"
#include "lanroom/IntranetService.h"
#include "platform/nim/testing.h"
#include "support/HangLimit.h"
#include "support/ImStandIn.h"
#include "support/LanRoomFixture.h"
#include "support/SdkSignIn.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace testsupport;

namespace {

const QString kTeam = QStringLiteral("700");

NimService *aliceIm()
{
    return NimService::instance();
}

// Signs the IM client in to the stand-in as the account; true once signed in.
bool signIn(NimService *im, const QString &accid)
{
    im->appKey = kTestAppKey;
    im->currentUser.accid = accid;
    im->currentUser.token = QStringLiteral("tk-") + accid;
    im->doSDKLogin();
    return QTest::qWaitFor([im] { return im->sdkLoggedIn; }, kTryLimitMs);
}

int countOf(const QList<IntranetMessage> &messages, const QString &guid)
{
    return int(std::count_if(messages.cbegin(), messages.cend(),
                             [&guid](const IntranetMessage &m) { return m.guid == guid; }));
}

QString statusOf(const IntranetService &room, const QString &guid)
{
    for (const IntranetMessage &message : room.recentMessages) {
        if (message.guid == guid)
            return message.status;
    }
    return QString();
}

// The domains the room's history file tags its messages with.
QStringList domainsFiled(const IntranetService &room)
{
    QFile file(room.cacheDir() + QStringLiteral("/history.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("no file")};
    QStringList domains;
    for (const QJsonValue &item : QJsonDocument::fromJson(file.readAll()).array())
        domains.append(item.toObject().value(QLatin1String("domain")).toString());
    domains.removeDuplicates();
    domains.sort();
    return domains;
}

} // namespace

// A room of two members, alice on the program's IM client and bob on the layer's second one,
// against the stand-in's IM service, where both are in the room's team. Each member keeps its
// own history file; both programs end and start again.
class TestRoomHistory : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void historySurvivesARestartOfEveryMember_data();
    void historySurvivesARestartOfEveryMember();

private:
    // Both IM clients signed in, each with its room; the rooms not started.
    bool openBoth();
    // Starts the room and waits until it is bound to the team and has taken its history in.
    bool startBound(IntranetService *room, NimService *im);
    bool linked();
    // The room sends a text and waits until the team has it; its guid, empty when it did not go.
    QString say(IntranetService *room, const QString &text);
    // Both programs end: the rooms and IM clients go, the IM layer keeps what is on disk.
    void quitBoth();
    std::unique_ptr<IntranetService> roomFor(NimService *im, const QString &accid,
                                             const QString &address);

    QTemporaryDir m_dir;
    std::unique_ptr<ImStandIn> m_standIn;
    MdnsBus m_bus;
    ManualClock m_clock;
    std::unique_ptr<NimService> m_bobIm;
    std::unique_ptr<IntranetService> m_alice;
    std::unique_ptr<IntranetService> m_bob;
};

void TestRoomHistory::init()
{
    aliceIm()->cleanup();
    nim::testing::reset();
    m_standIn = std::make_unique<ImStandIn>();
    QVERIFY(m_standIn->ok);
    int userId = 100;
    for (const QString &accid : {QStringLiteral("alice"), QStringLiteral("bob")}) {
        FakeAccount account;
        account.userId = ++userId; // as the stand-in made them
        account.accid = accid;
        m_standIn->backend.setEnsuredRoom(account, {kTeam, QStringLiteral("net-1"), QString()});
    }
    // Both programs route the team's answers to their room from the start: here both clients
    // ask the one registry of the process, which goes by the program's account.
    QFile::remove(paths::intranetRegistryFile());
    IntranetService::addIntranetTeamId(QStringLiteral("alice"), kTeam);
    qputenv("NUVARIN_IM_SERVER", m_standIn->url().toUtf8());
}

void TestRoomHistory::cleanup()
{
    quitBoth();
    nim::testing::reset();
    m_standIn.reset();
    qputenv("NUVARIN_IM_SERVER", QByteArray());
    QDir(m_dir.path()).removeRecursively();
}

std::unique_ptr<IntranetService> TestRoomHistory::roomFor(NimService *im, const QString &accid,
                                                          const QString &address)
{
    IntranetSeams seams = lanSeams(m_bus, m_clock, accid, accid.toUpper(), address);
    UserInfo user;
    user.accid = accid;
    user.nickname = accid.toUpper();
    user.token = QStringLiteral("tk-") + accid;
    seams.identity = [user] { return user; };
    seams.cacheDir = m_dir.path() + QStringLiteral("/") + accid;
    seams.intranetApiBase =
        QStringLiteral("http://127.0.0.1:%1/intranet/").arg(m_standIn->backend.port());
    const IntranetIm link{im->session(), im->imLink(), im->teams(), im->contacts(),
                          im->conversations()};
    return std::make_unique<IntranetService>(link, seams);
}

bool TestRoomHistory::openBoth()
{
    if (!signIn(aliceIm(), QStringLiteral("alice")))
        return false;
    m_bobIm = std::make_unique<NimService>();
    m_bobIm->sdkClient = 1;
    if (!signIn(m_bobIm.get(), QStringLiteral("bob")))
        return false;
    m_alice = roomFor(aliceIm(), QStringLiteral("alice"), QStringLiteral("127.0.0.2"));
    m_bob = roomFor(m_bobIm.get(), QStringLiteral("bob"), QStringLiteral("127.0.0.3"));
    return true;
}

bool TestRoomHistory::startBound(IntranetService *room, NimService *im)
{
    QSignalSpy histories(im, &NimService::intranetTeamMessagesFetched);
    room->start();
    m_bus.settle();
    // The room takes the history in before anyone else hears of it.
    return waitUntil([&] {
        return room->boundTeamId == kTeam &&
               std::any_of(histories.cbegin(), histories.cend(), [](const QList<QVariant> &args) {
                   return args.at(0).toString() == kTeam;
               });
    });
}

bool TestRoomHistory::linked()
{
    // A link counts once a frame came over it: the pings of the ticks bring them.
    return QTest::qWaitFor(
        [this] {
            m_clock.nowMs += 1000;
            m_alice->onTick();
            m_bob->onTick();
            m_bus.settle();
            return m_alice->anyPeerLinked() && m_bob->anyPeerLinked();
        },
        kTryLimitMs);
}

QString TestRoomHistory::say(IntranetService *room, const QString &text)
{
    m_clock.nowMs += 1000; // each its own time
    room->sendText(text);
    const QString guid = room->recentMessages.last().guid;
    const bool sent = waitUntil([&] { return statusOf(*room, guid) == QStringLiteral("sent"); });
    return sent ? guid : QString();
}

void TestRoomHistory::quitBoth()
{
    for (auto *room : {&m_alice, &m_bob}) {
        if (*room)
            (*room)->stop();
        room->reset();
    }
    if (m_bobIm)
        m_bobIm->cleanup();
    m_bobIm.reset();
    aliceIm()->cleanup();
    nim::testing::restart();
}

void TestRoomHistory::historySurvivesARestartOfEveryMember_data()
{
    QTest::addColumn<bool>("bobKeepsHisFile");
    QTest::newRow("both files kept") << true;
    // What bob's file no longer has, the team still holds.
    QTest::newRow("bob's file lost") << false;
}

// Four messages from the two members, the first while bob was alone in the room: after both
// programs start again, each room shows the four once, and every message of the room, one sent
// after the restart too, is filed under the one room.
void TestRoomHistory::historySurvivesARestartOfEveryMember()
{
    QFETCH(bool, bobKeepsHisFile);
    QVERIFY(openBoth());
    QVERIFY(startBound(m_bob.get(), m_bobIm.get()));
    QStringList said{say(m_bob.get(), QStringLiteral("bob alone"))};
    QVERIFY(startBound(m_alice.get(), aliceIm()));
    QVERIFY(linked());
    said << say(m_alice.get(), QStringLiteral("a1")) << say(m_bob.get(), QStringLiteral("b2"))
         << say(m_alice.get(), QStringLiteral("a2"));
    QVERIFY(!said.contains(QString()));
    // Over the link each member has the other's messages as well.
    for (const QString &guid : said.mid(1)) {
        QVERIFY(waitUntil([&] {
            return countOf(m_alice->recentMessages, guid) == 1 &&
                   countOf(m_bob->recentMessages, guid) == 1;
        }));
    }

    quitBoth();
    if (!bobKeepsHisFile)
        QVERIFY(QFile::remove(m_dir.path() + QStringLiteral("/bob/history.json")));
    QVERIFY(openBoth());
    QVERIFY(startBound(m_bob.get(), m_bobIm.get()));
    QVERIFY(startBound(m_alice.get(), aliceIm()));
    QVERIFY(linked());

    QStringList expected = said;
    expected.sort();
    for (IntranetService *room : {m_alice.get(), m_bob.get()}) {
        QStringList shown = guidsOf(room->recentMessages);
        shown.sort();
        QCOMPARE(shown, expected);
    }

    said << say(m_alice.get(), QStringLiteral("after the restart"));
    QVERIFY(!said.contains(QString()));
    QVERIFY(waitUntil([&] { return countOf(m_bob->recentMessages, said.last()) == 1; }));
    QCOMPARE(m_bob->domain, m_alice->domain);
    for (IntranetService *room : {m_alice.get(), m_bob.get()}) {
        QCOMPARE(domainsFiled(*room), QStringList{m_alice->domain});
        for (const IntranetMessage &message : std::as_const(room->recentMessages))
            QCOMPARE(message.domain, m_alice->domain);
    }
}

NUVARIN_TEST_MAIN(TestRoomHistory)
#include "tst_roomhistory.moc"
