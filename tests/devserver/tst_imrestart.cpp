#include "platform/nim/Talk.h"
#include "platform/nim/Team.h"
#include "platform/nim/User.h"
#include "platform/nim/testing.h"
#include "support/ImStandIn.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>

#include <signal.h>

using testsupport::Heard;
using testsupport::outgoing;

namespace {

constexpr int kDemo = 0;
constexpr int kFriend = 1;
const char *const kDemoAccid = "demo_accid_10001";
const char *const kFriendAccid = "demo_friend_a";

// nuvarin-devserver as a process of its own, on 127.0.0.1.
class DevServer
{
public:
    explicit DevServer(const QString &statePath)
        : m_statePath(statePath)
    {}
    ~DevServer() { kill(); }

    // Starts it on `port` (0: any) and waits for its IM service's address.
    bool start(quint16 port)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + "/nuvarin-devserver");
        m_process.setArguments({"--port", QString::number(port), "--state", m_statePath});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(kTryLimitMs))
            return false;
        static const QRegularExpression imLine(R"(IM service: (ws://127\.0\.0\.1:(\d+)/im))");
        QByteArray seen;
        const bool found = QTest::qWaitFor(
            [&] {
                if (m_process.state() == QProcess::NotRunning)
                    return true;
                seen += m_process.readAll();
                const QRegularExpressionMatch match = imLine.match(QString::fromUtf8(seen));
                if (!match.hasMatch())
                    return false;
                m_url = match.captured(1);
                m_port = match.captured(2).toUShort();
                return true;
            },
            kTryLimitMs);
        return found && m_process.state() == QProcess::Running;
    }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(kTryLimitMs);
    }
    QString url() const { return m_url; }
    quint16 port() const { return m_port; }
    QString apiBase() const
    {
        return QStringLiteral("http://127.0.0.1:%1/app-prod/app-api").arg(m_port);
    }

private:
    QString m_statePath;
    QProcess m_process;
    QString m_url;
    quint16 m_port = 0;
};

// Signs in on the back end as a demo account and returns the session token.
QString backendToken(const QString &apiBase, const QString &username)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(apiBase + "/login"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = manager.post(
        request,
        QJsonDocument(QJsonObject{{"username", username}, {"password", "nuvarin-demo"}}).toJson());
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kTryLimitMs)) {
        delete reply;
        return QString();
    }
    const QString token = QJsonDocument::fromJson(reply->readAll())
                              .object()
                              .value("data")
                              .toObject()
                              .value("token")
                              .toString();
    delete reply;
    return token;
}

// The friend list the back end gives the account of `token`.
QJsonArray friendList(const QString &apiBase, const QString &token)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(apiBase + "/friend/list"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply *reply = manager.post(request, QByteArray("{}"));
    if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, kTryLimitMs)) {
        delete reply;
        return QJsonArray();
    }
    const QJsonArray list =
        QJsonDocument::fromJson(reply->readAll()).object().value("data").toArray();
    delete reply;
    return list;
}

// The system hands out ports from its ephemeral range to every port-0 listener and every outgoing
// connection; one below it stays free across a restart, while no other test picks the same.
quint16 portNoOneIsHanded()
{
    constexpr quint32 kLowest = 10000;
    quint32 ephemeral = 32768;
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range.open(QIODevice::ReadOnly)) {
        const quint32 first = range.readAll().simplified().split(' ').value(0).toUInt();
        ephemeral = first > kLowest ? first : ephemeral;
    }
    return quint16(kLowest + QRandomGenerator::global()->bounded(ephemeral - kLowest));
}

void send(const nim::IMMessage &message)
{
    const nim::ActingClient acting(kDemo);
    nim::Talk::SendMsg(message);
}

} // namespace

// The stand-in is killed while one demo account sends to another and started again on the same
// port: both clients sign in again with their tokens, and every message the sender was told
// was sent reaches the receiver once, in order. The port is one the system hands no one else, so
// no other test takes it while the stand-in is down.
class TestImRestart : public QObject
{
    Q_OBJECT

private slots:
    void nothingAcknowledgedIsLostAcrossAKill();
    void theDemoRoomsOwnerHasANameCard();
    void theDemoHasATeamOfItsOwnBesideTheRoom();
    void theDemoAccountsAreRegisteredFriendsFromTheStart();
};

// The demo's LAN room lists its owner among the members: the @ picker shows it by its card's
// name, not by its account id.
void TestImRestart::theDemoRoomsOwnerHasANameCard()
{
    nim::testing::reset();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DevServer server(dir.path() + "/state.sqlite");
    QVERIFY(server.start(0));
    const QString demoToken = backendToken(server.apiBase(), "13800000000");
    QVERIFY(!demoToken.isEmpty());
    Heard demo;
    QCOMPARE(testsupport::signInRemotely(kDemo, server.url(), kDemoAccid, demoToken.toStdString(),
                                         dir.path() + "/demo", &demo),
             nim::kResSuccess);
    // Answered on the engine's thread: the cards are written before the flag.
    QList<nim::UserNameCard> cards;
    std::atomic<bool> answered{false};
    {
        const nim::ActingClient acting(kDemo);
        nim::User::GetUserNameCardOnline(
            {"demo_room_master"}, [&](const std::list<nim::UserNameCard> &found) {
                cards = QList<nim::UserNameCard>(found.cbegin(), found.cend());
                answered = true;
            });
    }
    TRY_VERIFY(nim::testing::waitForIdle() && answered);
    QCOMPARE(cards.size(), 1);
    const QString name = QString::fromStdString(cards.first().name);
    QVERIFY2(!name.isEmpty() && name != QLatin1String("demo_room_master"), qPrintable(name));
    nim::testing::reset();
}

// Every member's program shows the room's team "Corva" as the room: the demo accounts also share
// an ordinary team, whose messages reach every member.
void TestImRestart::theDemoHasATeamOfItsOwnBesideTheRoom()
{
    nim::testing::reset();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DevServer server(dir.path() + "/state.sqlite");
    QVERIFY(server.start(0));
    const QString demoToken = backendToken(server.apiBase(), "13800000000");
    const QString friendToken = backendToken(server.apiBase(), "13800000001");
    QVERIFY(!demoToken.isEmpty() && !friendToken.isEmpty());
    Heard demo;
    Heard other;
    QCOMPARE(testsupport::signInRemotely(kDemo, server.url(), kDemoAccid, demoToken.toStdString(),
                                         dir.path() + "/demo", &demo),
             nim::kResSuccess);
    QCOMPARE(testsupport::signInRemotely(kFriend, server.url(), kFriendAccid,
                                         friendToken.toStdString(), dir.path() + "/friend", &other),
             nim::kResSuccess);
    std::list<Json::Value> teams;
    std::atomic<bool> answered{false};
    {
        const nim::ActingClient acting(kDemo);
        nim::Team::QueryAllMyTeamsInfoAsync([&](int, const std::list<Json::Value> &infos) {
            teams = infos;
            answered = true;
        });
    }
    TRY_VERIFY(nim::testing::waitForIdle() && answered);
    QStringList names;
    std::string plainTeam;
    for (const Json::Value &info : teams) {
        const QString name = QString::fromStdString(info["name"].asString());
        names << name;
        if (name.trimmed() != QLatin1String("Corva") && !name.trimmed().isEmpty() &&
            info["member_count"].asInt() == 3)
            plainTeam = info["tid"].asString();
    }
    QVERIFY2(names.contains("Corva"), qPrintable(names.join(',')));
    QVERIFY2(!plainTeam.empty(), qPrintable(names.join(',')));

    send(outgoing(plainTeam, "team-1", "大家好", nim::kSessionTypeTeam));
    TRY_COMPARE(other.bodies(), QStringList{"大家好"});
    nim::testing::reset();
}

// Each demo account lists the other two as friends who are IM users (status 1, which the program
// reads as registered), before any of them signed in to the IM service: anyone can put anyone in
// a team.
void TestImRestart::theDemoAccountsAreRegisteredFriendsFromTheStart()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DevServer server(dir.path() + "/state.sqlite");
    QVERIFY(server.start(0));
    const QStringList usernames{"13800000000", "13800000001", "13800000002"};
    const QStringList accids{kDemoAccid, kFriendAccid, "demo_friend_b"};
    for (int i = 0; i < usernames.size(); ++i) {
        const QString token = backendToken(server.apiBase(), usernames.at(i));
        QVERIFY2(!token.isEmpty(), qPrintable(usernames.at(i)));
        QStringList listed;
        for (const QJsonValue &entry : friendList(server.apiBase(), token)) {
            const QJsonObject item = entry.toObject();
            listed << QStringLiteral("%1 %2")
                          .arg(item.value("accid").toString())
                          .arg(item.value("status").toInt());
        }
        listed.sort();
        QStringList expected;
        for (const QString &other : accids) {
            if (other != accids.at(i))
                expected << other + " 1";
        }
        QCOMPARE(listed, expected);
    }
}

void TestImRestart::nothingAcknowledgedIsLostAcrossAKill()
{
    nim::testing::reset();
    nim::testing::setReconnectDelayUnit(100);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DevServer server(dir.path() + "/state.sqlite");
    // Another program may listen on the port picked: then another one.
    bool started = false;
    for (int tries = 0; tries < 20 && !started; ++tries)
        started = server.start(portNoOneIsHanded());
    QVERIFY(started);
    const QString demoToken = backendToken(server.apiBase(), "13800000000");
    const QString friendToken = backendToken(server.apiBase(), "13800000001");
    QVERIFY(!demoToken.isEmpty());
    QVERIFY(!friendToken.isEmpty());

    Heard demo;
    Heard other;
    QCOMPARE(testsupport::signInRemotely(kDemo, server.url(), kDemoAccid, demoToken.toStdString(),
                                         dir.path() + "/demo", &demo),
             nim::kResSuccess);
    QCOMPARE(testsupport::signInRemotely(kFriend, server.url(), kFriendAccid,
                                         friendToken.toStdString(), dir.path() + "/friend", &other),
             nim::kResSuccess);

    QStringList sent;
    auto sendNext = [&] {
        sent << QStringLiteral("第 %1 条").arg(sent.size());
        send(outgoing(kFriendAccid, "r-" + std::to_string(sent.size()), sent.last().toStdString()));
    };
    // The kill comes once half of them are acknowledged; the rest may be under way.
    for (int i = 0; i < 10; ++i)
        sendNext();
    TRY_VERIFY(demo.ackCount() >= 5);
    server.kill();
    for (int i = 0; i < 10; ++i)
        sendNext();
    const quint16 port = server.port();
    QVERIFY(server.start(port));
    QCOMPARE(server.port(), port);
    for (int i = 0; i < 10; ++i)
        sendNext();

    TRY_COMPARE(demo.ackCount(), sent.size());
    TRY_COMPARE(other.received().size(), sent.size());
    // Pushes keep their order: a copy delivered twice would come before this last one.
    sendNext();
    TRY_COMPARE(other.received().size(), sent.size());
    QCOMPARE(other.bodies(), sent);
    QVERIFY(demo.reloginCount() >= 1);
    QVERIFY(other.reloginCount() >= 1);
    QVERIFY(demo.kickoutReasons().isEmpty());
    QVERIFY(other.kickoutReasons().isEmpty());
    nim::testing::reset();
}

NUVARIN_TEST_MAIN(TestImRestart)
#include "tst_imrestart.moc"
