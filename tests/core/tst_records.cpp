/*
 * Pins the starting values of the plain record types and their registration with Qt's meta type
 * system. Other code can rely on a fresh record being empty, so a changed default should show up
 * here first.
 */
#include "core/Records.h"
#include "support/TestMain.h"

#include <QMetaType>

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void messageInfoDefaultsAreEmpty()
    {
        const MessageInfo m;
        QVERIFY(m.msgId.isEmpty() && m.sessionId.isEmpty() && m.content.isEmpty());
        QCOMPARE(m.kind, MessageKind::Text);
        QVERIFY(m.status.isEmpty());
        QVERIFY(!m.time.isValid());
        QVERIFY(!m.isSelf);
        QCOMPARE(m.duration, 0);
        QVERIFY(m.mentioned.isEmpty());
        QVERIFY(!m.isMentionAll);
    }

    // Password and profile count as complete until something says otherwise, so code that handles
    // a new account has to lower these flags itself.
    void userInfoDefaultsTreatAccountAsComplete()
    {
        const UserInfo u;
        QVERIFY(u.hasPwd);
        QVERIFY(u.userInfoComplete);
        QVERIFY(!u.approveStatus);
        QVERIFY(!u.loggedIn);
        QCOMPARE(u.riskValue, -1);
        QVERIFY(u.token.isEmpty());
    }

    void otherRecordDefaults()
    {
        const ConversationInfo c;
        QCOMPARE(c.unreadCount, 0);
        QVERIFY(!c.isStickTop && !c.isMuted && !c.isTeam && !c.hasMention && !c.isOnline);
        const FriendInfo f;
        QVERIFY(!f.isOnline && !f.isRegistered && f.account.isEmpty() && f.email.isEmpty());
        const TeamMemberData member;
        QCOMPARE(member.type, 0);
        QCOMPARE(member.joinTime, qint64(0));
        // Fixes the number behind the enumerator, so that inserting a value before it is noticed.
        QCOMPARE(int(MsgType::Audio), 3);
    }

    void queuedTypesAreRegisteredByName_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("conversation") << QByteArray("ConversationInfo");
        QTest::newRow("team") << QByteArray("TeamInfoData");
        QTest::newRow("members") << QByteArray("QList<TeamMemberData>");
        QTest::newRow("intranet") << QByteArray("QList<IntranetRawMsg>");
    }

    // Lookup by name finds a type only under its registered spelling, so the list rows need the
    // full template name. Registration runs again for each row and must bear being repeated.
    void queuedTypesAreRegisteredByName()
    {
        QFETCH(QByteArray, name);
        registerRecordMetaTypes();
        const QMetaType type = QMetaType::fromName(name);
        QVERIFY2(type.isValid(), name.constData());
        // A queued connection copies the value through the meta type.
        TeamInfoData team;
        team.name = QStringLiteral("团队");
        // The round trip uses TeamInfoData whatever the row's name is.
        QVariant copy = QVariant::fromValue(team);
        QCOMPARE(copy.value<TeamInfoData>().name, team.name);
    }
};

NUVARIN_TEST_MAIN(TestRecords)
#include "tst_records.moc"
