/*
 * Feeds hand-made team members and typed text to four functions and compares what comes back, with
 * no window or signed-in service. The two lookups for names and pictures are passed in as plain
 * functions, so the tests decide what the service knows. Cells and the member list are built from
 * members plus those lookups. The two editor functions return an optional, where an empty optional
 * means nothing is to be sent.
 */
#include "mainwindow/ChatSettingsRules.h"
#include "support/TestMain.h"

using namespace chatsettings;

namespace {

// Only the account id is required. Leaving out the nick or avatar gives a null string, which sends
// the code under test on to its lookups.
TeamMemberData member(const QString &accid, const QString &nick = QString(), int type = 0,
                      const QString &avatar = QString())
{
    TeamMemberData m;
    m.accid = accid;
    m.nick = nick;
    m.type = type;
    m.avatarUrl = avatar;
    return m;
}

// Display names and avatars the service knows.
QString knownName(const QString &accid)
{
    // Only "amy" is known. Any other id gets a null string, so the caller has to fall back to the
    // account id.
    return accid == QLatin1String("amy") ? QStringLiteral("王小美") : QString();
}
QString knownAvatar(const QString &accid)
{
    return accid == QLatin1String("amy") ? QStringLiteral("http://127.0.0.1/amy.png") : QString();
}

} // namespace

// What the chat settings pane shows of a team's members and what its editors send.
class TestChatSettingsRules : public QObject
{
    Q_OBJECT

private slots:
    void names_data()
    {
        QTest::addColumn<TeamMemberData>("member");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("caption");
        QTest::newRow("nick wins") << member("amy", "阿美") << "阿美"
                                   << "阿"
                                   << "阿美";
        QTest::newRow("display name") << member("amy") << "王小美"
                                      << "王"
                                      << "王小美";
        // Neither a nick nor a known name exists, so the id stands in. It has five characters, one
        // over the limit, so the caption is the first four plus three dots.
        QTest::newRow("account id") << member("zed_1") << "zed_1"
                                    << "z"
                                    << "zed_...";
        QTest::newRow("six characters") << member("x", "一二三四五六") << "一二三四五六"
                                        << "一"
                                        << "一二三四...";
        // Exactly four characters still fit, so no dots are added.
        QTest::newRow("four characters") << member("x", "一二三四") << "一二三四"
                                         << "一"
                                         << "一二三四";
        QTest::newRow("one character") << member("x", "鱼") << "鱼"
                                       << "鱼"
                                       << "鱼";
        // Each of these emoji takes two UTF-16 units in a QString. Cutting by QChar would leave
        // half a pair as the avatar text and only two emoji in the caption.
        QTest::newRow("emoji kept whole") << member("x", "😀😀😀😀😀") << "😀😀😀😀😀"
                                          << "😀"
                                          << "😀😀😀😀...";
    }
    void names()
    {
        QFETCH(TeamMemberData, member);
        QFETCH(QString, name);
        QFETCH(QString, avatar);
        QFETCH(QString, caption);
        const QList<MemberCell> cells = memberCells({member}, knownName, knownAvatar);
        QCOMPARE(cells.size(), 1);
        QCOMPARE(cells[0].name, name);
        QCOMPARE(cells[0].avatarText, avatar);
        QCOMPARE(cells[0].shortName, caption);
    }

    void stripShowsTheFirstEight()
    {
        QList<TeamMemberData> members;
        // Twelve members, m0 to m11, are more than the strip holds.
        for (int i = 0; i < 12; ++i)
            members.append(member(QStringLiteral("m%1").arg(i)));
        members[0].avatarUrl = QStringLiteral("http://127.0.0.1/own.png");
        members[1].accid = QStringLiteral("amy");
        const QList<MemberCell> cells = memberCells(members, knownName, knownAvatar);
        QCOMPARE(cells.size(), 8);
        // The cells keep the members' order: eight cells run from m0 to m7, and m8 to m11 are
        // dropped.
        QCOMPARE(cells.last().accid, QStringLiteral("m7"));
        // The member's own avatar comes first, then the service's.
        QCOMPARE(cells[0].avatarUrl, QStringLiteral("http://127.0.0.1/own.png"));
        QCOMPARE(cells[1].avatarUrl, knownAvatar("amy"));
        // m2 has no picture of its own and is unknown to the lookup, so its address stays empty.
        QVERIFY(cells[2].avatarUrl.isEmpty());
        QVERIFY(memberCells({}, knownName, knownAvatar).isEmpty());
    }

    void memberListNamesRoles()
    {
        // The types cover each case: 2 is marked as owner, 1 as administrator, while 0 and 3 get
        // no mark. The empty nick of amy makes the list use the looked-up name.
        const QList<TeamMemberData> members = {member("boss", "老板", 2), member("amy", {}, 1),
                                               member("zed"), member("x", "小x", 3)};
        QCOMPARE(memberListText(members, knownName),
                 QStringLiteral("群成员列表（共 4 人）：\n\n1. 老板（群主）\n2. 王小美（管理员）\n"
                                "3. zed\n4. 小x\n"));
        // With no members the heading and its blank line remain, counting 0.
        QCOMPARE(memberListText({}, knownName), QStringLiteral("群成员列表（共 0 人）：\n\n"));
    }

    void announcementOnlyWhenChanged_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("sent");
        QTest::newRow("untouched") << "周五聚餐"
                                   << "周五聚餐" << true << false;
        QTest::newRow("changed") << "周五聚餐"
                                 << "周六聚餐" << true << true;
        // Clearing is a real change: the result holds an empty string, which differs from an empty
        // optional.
        QTest::newRow("cleared on purpose") << "周五聚餐"
                                            << "" << true << true;
        QTest::newRow("cancelled") << "周五聚餐"
                                   << "周六聚餐" << false << false;
        QTest::newRow("none and none") << ""
                                       << "" << true << false;
        QTest::newRow("first one") << ""
                                   << "欢迎" << true << true;
    }
    void announcementOnlyWhenChanged()
    {
        QFETCH(QString, current);
        QFETCH(QString, typed);
        QFETCH(bool, confirmed);
        QFETCH(bool, sent);
        const std::optional<QString> text = announcementToSend(current, typed, confirmed);
        // Whether there is a value is checked first, since the text may be read only when there is
        // one.
        QCOMPARE(text.has_value(), sent);
        if (sent)
            QCOMPARE(*text, typed);
    }

    void nicknameTrimmedAndNonEmpty_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("sent"); // null: nothing sent
        QTest::newRow("trimmed") << "  小王 " << true << "小王";
        QTest::newRow("blank") << "   " << true << QString();
        QTest::newRow("cancelled") << "小王" << false << QString();
    }
    void nicknameTrimmedAndNonEmpty()
    {
        QFETCH(QString, typed);
        QFETCH(bool, confirmed);
        QFETCH(QString, sent);
        const std::optional<QString> nick = nickToSend(typed, confirmed);
        // A null expected string stands for nothing sent, so isNull is tested here and not
        // isEmpty.
        QCOMPARE(nick.has_value(), !sent.isNull());
        if (nick)
            QCOMPARE(*nick, sent);
    }
};

NUVARIN_TEST_MAIN(TestChatSettingsRules)
#include "tst_chatsettingsrules.moc"
