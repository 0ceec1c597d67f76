#include "im/Teams.h"
#include "platform/nim/Client.h"
#include "platform/nim/Team.h"
#include "platform/nim/testing.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>

namespace {

Json::Value teamInfo(const std::string &tid, const std::string &name)
{
    Json::Value info(Json::objectValue);
    info["tid"] = tid;
    info["name"] = name;
    info["valid"] = 1;
    return info;
}

Json::Value member(const std::string &accid, int type)
{
    Json::Value m(Json::objectValue);
    m["accid"] = accid;
    m["type"] = type;
    return m;
}

TeamsSeams signedInAs(const QString &accid)
{
    TeamsSeams seams;
    seams.sdkLoggedIn = [] { return true; };
    seams.accid = [accid] { return accid; };
    return seams;
}

} // namespace

// Teams built on its own, over stub seams: what it asks of the IM sign-in, the name cards and
// the conversation rows around it, and which Teams a team notice reaches.
class TestTeamsAlone : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void noticeReachesTheTeamsNamed_data();
    void noticeReachesTheTeamsNamed();
    void membersTakePicturesAndCardsFromSeams();
    void rowsHearBeforeListenersAndRefreshAfter();

private:
    QTemporaryDir m_dataDir;
};

void TestTeamsAlone::init()
{
    nim::testing::reset();
    QVERIFY(nim::Client::Init("key", m_dataDir.path().toStdString(), "", nim::SDKConfig()));
    nim::Client::Login("key", "me", "tok", nullptr);
    QVERIFY(nim::testing::waitForIdle());
    nim::testing::putTeam(teamInfo("701", "Team"), true);
    nim::testing::putTeamMembers("701", {member("owner", 2), member("me", 1), member("dave", 0)});
    nim::testing::clearCalls();
}

void TestTeamsAlone::noticeReachesTheTeamsNamed_data()
{
    QTest::addColumn<int>("notification");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("heard");
    QTest::newRow("member changed") << nim::Team::kNotifyMemberPropertyChanged << true << true;
    QTest::newRow("own changed") << nim::Team::kNotifyMyPropertyChanged << true << true;
    // The user added to a team: the receiver reads its team list again, no member changed.
    QTest::newRow("invite") << nim::Team::kNotifyInvite << true << false;
    QTest::newRow("update") << nim::Team::kNotifyUpdate << false << false;
}

// The notice comes on the engine's thread, as a second IM client's would; the Teams it reaches
// is the one the receiver names, asked only for a member change or the user's joining a team.
void TestTeamsAlone::noticeReachesTheTeamsNamed()
{
    QFETCH(int, notification);
    QFETCH(bool, asks);
    QFETCH(bool, heard);
    Teams named(signedInAs("me"));
    Teams other(signedInAs("me"));
    std::atomic<int> asked{0};
    nim::Team::RegTeamEventCb([&named, &asked](const nim::TeamEvent &event) {
        Teams::onSdkTeamEvent(event, [&named, &asked] {
            ++asked;
            return &named;
        });
    });
    QSignalSpy namedLoaded(&named, &Teams::teamMembersLoaded);
    QSignalSpy otherLoaded(&other, &Teams::teamMembersLoaded);

    // The layer has the change already, so the refetch the notice brings shows it.
    Json::Value renamed = member("dave", 0);
    renamed["nick"] = "Davy";
    nim::testing::putTeamMembers("701", {member("owner", 2), member("me", 1), renamed});

    nim::TeamEvent event;
    event.res_code = nim::kResSuccess;
    event.notification_id = notification;
    event.team_id = "701";
    event.member_property["accid"] = "dave";
    event.member_property["nick"] = "Davy";
    nim::testing::injectTeamEvent(event);
    QVERIFY(nim::testing::waitForIdle());

    QCOMPARE(asked.load(), asks ? 1 : 0);
    QCOMPARE(named.getTeamMemberNick("701", "dave"), heard ? QStringLiteral("Davy") : QString());
    QCOMPARE(namedLoaded.size(), heard ? 1 : 0);
    QCOMPARE(nim::testing::calls("nim_team_query_team_members_async").size(), heard ? 1 : 0);
    QVERIFY(other.getTeamMemberNick("701", "dave").isEmpty());
    QCOMPARE(otherLoaded.size(), 0);
}

void TestTeamsAlone::membersTakePicturesAndCardsFromSeams()
{
    TeamsSeams seams = signedInAs("me");
    seams.avatarUrl = [](const QString &accid) { return QStringLiteral("http://pic/") + accid; };
    QList<QList<QString>> cards;
    seams.fetchNameCards = [&cards](const QList<QString> &accids) { cards.append(accids); };
    Teams teams(seams);

    teams.fetchTeamMembers("701");
    QVERIFY(nim::testing::waitForIdle());
    const QList<TeamMemberData> members = teams.getTeamMembers("701");
    QCOMPARE(members.size(), 3);
    QCOMPARE(members.at(2).avatarUrl, QStringLiteral("http://pic/dave"));
    QCOMPARE(cards, (QList<QList<QString>>{{"owner", "me", "dave"}}));
    QCOMPARE(teams.getMyTeamMemberType("701"), 1);

    // Signed out, nothing is asked.
    Teams signedOut;
    signedOut.fetchTeamMembers("701");
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(nim::testing::calls("nim_team_query_team_members_async").size(), 1);
    QVERIFY(signedOut.getTeamMembers("701").isEmpty());
}

// A conversation row takes a team's name before teamInfoLoaded is heard, so a listener reads
// the renamed row; the conversation list is read again only after a creation was reported.
void TestTeamsAlone::rowsHearBeforeListenersAndRefreshAfter()
{
    QStringList steps;
    TeamsSeams seams = signedInAs("me");
    seams.teamNamed = [&steps](const QString &teamId, const QString &name) {
        steps << QStringLiteral("row %1 %2").arg(teamId, name);
    };
    seams.refreshConversations = [&steps] { steps << QStringLiteral("refresh"); };
    Teams teams(seams);
    connect(&teams, &Teams::teamInfoLoaded, this,
            [&steps](const QString &teamId, const TeamInfoData &info) {
                steps << QStringLiteral("loaded %1 %2").arg(teamId, info.name);
            });
    connect(&teams, &Teams::teamOperationResult, this,
            [&steps](bool ok, const QString &) { steps << QStringLiteral("result %1").arg(ok); });

    teams.fetchTeamInfoOnline("701");
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(steps, QStringList({"row 701 Team", "loaded 701 Team"}));
    // The name is kept: no blocking query follows.
    QCOMPARE(teams.getTeamName("701"), QStringLiteral("Team"));
    QVERIFY(nim::testing::calls("nim_team_query_team_info_block").isEmpty());

    steps.clear();
    nim::testing::setNextResult("nim_team_create_team_async", 801);
    teams.createTeam("Fresh", {"dave"});
    QVERIFY(nim::testing::waitForIdle());
    teams.createTeam("Fresh", {"dave"});
    QVERIFY(nim::testing::waitForIdle());
    QCOMPARE(steps, QStringList({"result 0", "result 1", "refresh"}));
}

NUVARIN_TEST_MAIN(TestTeamsAlone)
#include "tst_teamsalone.moc"
