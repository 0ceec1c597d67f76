/*
 * Checks two things: the list of intranet team ids that is kept per account in an INI file under
 * the home directory, and what a running service does with messages handed to it by relay or from
 * a team. The registry tests write a list straight into the file, call the static functions of
 * IntranetService and read the file back. isIntranetTeam takes the account from the NimService
 * singleton, while addIntranetTeamId is given it, so a test must sign in the right account first.
 * The message tests build a service of their own and look at recentMessages.
 */
#include "app/NimService.h"
#include "lanroom/IntranetService.h"
#include "support/LanRoomFixture.h"
#include "support/TestMain.h"

#include <QDir>
#include <QSettings>
#include <QSignalSpy>

namespace {

QString registryPath()
{
    return QDir::homePath() + "/.nuvarin/IntranetCache/registry.ini";
}

void writeList(const QString &account, const QString &list)
{
    QSettings registry(registryPath(), QSettings::IniFormat);
    // The commas make QSettings put the value in quotes in the INI file, so it comes back as one
    // string and not as a string list.
    registry.setValue("IntranetTeamIds_" + account, list);
    registry.sync();
}

QString readList(const QString &account)
{
    // Gives the stored text with its blanks and empty parts, but only for a quoted value. An
    // unquoted "111, 666" is read as a string list, and toString() on a list of two is empty.
    return QSettings(registryPath(), QSettings::IniFormat)
        .value("IntranetTeamIds_" + account)
        .toString();
}

void signedInAs(const QString &accid)
{
    // The singleton outlives a test function, so the account stays signed in until init() sets it
    // back to "me".
    NimService::instance()->currentUser.accid = accid;
}

} // namespace

class TestIntranetRegistry : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void isIntranetTeam_data();
    void isIntranetTeam();
    void addIntranetTeamId();
    void relayAnswers();
    void teamMessagesFromOthersOnce();
};

void TestIntranetRegistry::init()
{
    // init() runs before each data row as well, so a row never sees the list of the row before it.
    // A file that is not there yet is fine, as the result is ignored.
    QFile::remove(registryPath());
    signedInAs("me");
}

void TestIntranetRegistry::isIntranetTeam_data()
{
    QTest::addColumn<QString>("accid");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("teamId");
    QTest::addColumn<bool>("expected");
    QTest::newRow("listed") << "me"
                            << "111,222"
                            << "222" << true;
    QTest::newRow("entries and query trimmed") << " me "
                                               << " 111 , 222 "
                                               << " 111 " << true;
    // "1111" contains "111", so a substring or prefix test would wrongly match here; entries are
    // compared whole.
    QTest::newRow("not listed") << "me"
                                << "111"
                                << "1111" << false;
    QTest::newRow("case-sensitive") << "me"
                                    << "abc"
                                    << "ABC" << false;
    QTest::newRow("no account") << ""
                                << "111"
                                << "111" << false;
    // The blank id trims to nothing and must not match the empty part between the two commas.
    QTest::newRow("empty team id") << "me"
                                   << "111,,222"
                                   << " " << false;
    // isIntranetTeam() stores the list under "me" for all rows, so the account "you" has no list
    // at all.
    QTest::newRow("another account's list") << "you"
                                            << "111"
                                            << "111" << false;
}

void TestIntranetRegistry::isIntranetTeam()
{
    QFETCH(QString, accid);
    QFETCH(QString, list);
    QFETCH(QString, teamId);
    writeList("me", list);
    signedInAs(accid);
    QTEST(IntranetService::isIntranetTeam(teamId), "expected");
    QCOMPARE(readList("me"), list); // nothing changed
}

void TestIntranetRegistry::addIntranetTeamId()
{
    // The parts trim to 111, nothing, 111 and 222. Adding 333 rewrites the list without the empty
    // part and the duplicate, which gives "111,222,333".
    writeList("me", " 111 ,,111,222");
    IntranetService::addIntranetTeamId(" me ", " 333 ");
    QCOMPARE(readList("me"), QString("111,222,333"));
    QVERIFY(IntranetService::isIntranetTeam("333"));

    // Already listed, or an empty part: nothing is written.
    writeList("me", "111, 333");
    IntranetService::addIntranetTeamId("me", "333");
    // The blank after the comma is the proof: a rewrite would have saved "111,333".
    QCOMPARE(readList("me"), QString("111, 333"));
    IntranetService::addIntranetTeamId("", "444");
    IntranetService::addIntranetTeamId("me", "  ");
    QCOMPARE(readList("me"), QString("111, 333"));
    QCOMPARE(readList(""), QString());

    // A list written by hand without quotes reads the same.
    QFile file(registryPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\nIntranetTeamIds_me=111, 666\n");
    file.close();
    QVERIFY(IntranetService::isIntranetTeam("666"));
    // Adding an id saves the whole list again as one string, which readList() can then compare.
    IntranetService::addIntranetTeamId("me", "777");
    QCOMPARE(readList("me"), QString("111,666,777"));

    // Lists are kept per account.
    IntranetService::addIntranetTeamId("you", "555");
    // 555 was saved under "you" while "me" is still signed in, so the same question has a
    // different answer after the switch.
    QVERIFY(!IntranetService::isIntranetTeam("555"));
    signedInAs("you");
    QVERIFY(IntranetService::isIntranetTeam("555"));
}

void TestIntranetRegistry::relayAnswers()
{
    MdnsBus bus;
    testsupport::ManualClock clock;
    auto service = testsupport::lanService(bus, clock, "me");
    service->start();
    QSignalSpy changed(service.get(), &IntranetService::messagesChanged);
    // A message from our own account is answered with true before its text matters, since this
    // text could not be parsed.
    QVERIFY(service->onImRelayMessage("me", "not even json"));
    QVERIFY(!service->onImRelayMessage("bob", "not json"));
    QVERIFY(!service->onImRelayMessage("bob", "[1]"));
    // The marker has to be the number 1; the string "1" does not count.
    QVERIFY(!service->onImRelayMessage("bob", "{\"intranet\":\"1\",\"guid\":\"g\"}"));
    // A blank guid still counts as an intranet message, so the answer is true, but nothing is
    // added and no signal is sent.
    QVERIFY(service->onImRelayMessage("bob", "{\"intranet\":1,\"guid\":\"  \"}"));
    QCOMPARE(changed.size(), 0);
    QVERIFY(
        service->onImRelayMessage("bob", "{\"intranet\":1,\"guid\":\"r1\",\"kind\":\"image\"}"));
    // The guid is already known: the answer is true again, but there is no second signal and the
    // first message keeps its kind "image".
    QVERIFY(service->onImRelayMessage("bob", "{\"intranet\":1,\"guid\":\"r1\"}"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(testsupport::guidsOf(service->recentMessages), QStringList{"r1"});
    QCOMPARE(service->recentMessages.first().kind, QString("image"));
}

void TestIntranetRegistry::teamMessagesFromOthersOnce()
{
    MdnsBus bus;
    testsupport::ManualClock clock;
    auto service = testsupport::lanService(bus, clock, "me");
    service->start();
    IntranetRawMsg msg;
    msg.fromAccid = "bob";
    msg.clientMsgId = "t1";
    msg.teamId = "900";
    msg.kind = "text";
    service->onTeamMessage(msg);
    service->onTeamMessage(msg);
    msg.fromAccid = "me";
    // A fresh id leaves the sender as the only reason for this message to be left out.
    msg.clientMsgId = "t2";
    service->onTeamMessage(msg);
    QCOMPARE(testsupport::guidsOf(service->recentMessages), QStringList{"t1"});
    QCOMPARE(service->recentMessages.first().domain, QString("TEAM-900"));
}

NUVARIN_TEST_MAIN(TestIntranetRegistry)
#include "tst_intranetregistry.moc"
