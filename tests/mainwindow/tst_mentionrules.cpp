/*
 * Tests the rules of the @-member picker through pickerRows and applyPick, with no window or
 * service involved. The rows test is data-driven: each data row gives member ids, a role and two
 * sets of names, and the resulting picker rows are flattened to "accid:name" strings for
 * comparison. The picks test feeds a series of picks into one account map and one everyone flag,
 * so its steps depend on the ones before them.
 */
#include "mainwindow/MentionRules.h"
#include "support/TestMain.h"

using namespace mentionrules;

namespace {

TeamMemberData member(const QString &accid, const QString &avatar = QString())
{
    TeamMemberData m;
    m.accid = accid;
    m.avatarUrl = avatar;
    return m;
}

// Lookups from "accid=name" pairs.
std::function<QString(const QString &)> lookup(const QStringList &pairs)
{
    // An account without a pair gets an empty string from value(), which stands for "no name set"
    // in the cases below.
    QMap<QString, QString> map;
    for (const QString &pair : pairs)
        map.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    // The map is captured by value because the returned function outlives this call.
    return [map](const QString &accid) { return map.value(accid); };
}

// One string per row lets a single comparison cover the order, the ids and the names.
QStringList shown(const QList<Row> &rows)
{
    QStringList out;
    for (const Row &row : rows)
        out.append(row.accid + QLatin1Char(':') + row.name);
    return out;
}

} // namespace

// What the @-member picker lists and what a pick records.
class TestMentionRules : public QObject
{
    Q_OBJECT

private slots:
    void rows_data()
    {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<int>("role");
        QTest::addColumn<QStringList>("nicks");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");

        // rows() passes "me" as the user's own account, so this id has to drop out of each
        // expected list.
        const QStringList three{"me", "a", "b"};
        QTest::newRow("plain member: no everyone row, self left out")
            << three << 0 << QStringList() << QStringList{"a=艾米", "b=小波"}
            << QStringList{"a:艾米", "b:小波"};
        QTest::newRow("manager: everyone first")
            << three << 1 << QStringList() << QStringList{"a=艾米", "b=小波"}
            << QStringList{"__ALL__:所有人", "a:艾米", "b:小波"};
        QTest::newRow("owner: everyone first")
            << three << 2 << QStringList() << QStringList{"a=艾米", "b=小波"}
            << QStringList{"__ALL__:所有人", "a:艾米", "b:小波"};
        // With no names at all the ids are shown, and -1 shows that the role must be above zero,
        // not merely nonzero.
        QTest::newRow("negative role: no everyone row")
            << three << -1 << QStringList() << QStringList() << QStringList{"a:a", "b:b"};
        // Account a has both names and takes the team nick, b has only the display name, and c has
        // neither and shows its id.
        QTest::newRow("team nick before display name, account id last")
            << QStringList{"a", "b", "c"} << 0 << QStringList{"a=群昵称"}
            << QStringList{"a=艾米", "b=小波"} << QStringList{"a:群昵称", "b:小波", "c:c"};
        // Neither sorting nor the dropped "me" may disturb the order: z stays ahead of a.
        QTest::newRow("cached order kept") << QStringList{"z", "me", "a"} << 0 << QStringList()
                                           << QStringList() << QStringList{"z:z", "a:a"};
        // The everyone row hangs on the role alone, so an empty member list does not suppress it.
        QTest::newRow("empty cache, owner: only everyone")
            << QStringList() << 2 << QStringList() << QStringList()
            << QStringList{"__ALL__:所有人"};
        QTest::newRow("empty cache, member: nothing")
            << QStringList() << 0 << QStringList() << QStringList() << QStringList();
        QTest::newRow("same nick twice: both listed")
            << QStringList{"a", "b"} << 0 << QStringList{"a=小王", "b=小王"} << QStringList()
            << QStringList{"a:小王", "b:小王"};
    }
    void rows()
    {
        QFETCH(QStringList, members);
        QFETCH(int, role);
        QFETCH(QStringList, nicks);
        QFETCH(QStringList, names);
        QList<TeamMemberData> list;
        for (const QString &accid : members)
            list.append(member(accid, QStringLiteral("http://127.0.0.1:1/") + accid));
        const QList<Row> rows =
            pickerRows(list, QStringLiteral("me"), role, lookup(nicks), lookup(names));
        // Compares with the "expected" column of the current data row, which is why that column is
        // not fetched above.
        QTEST(shown(rows), "expected");
        for (const Row &row : rows) {
            QCOMPARE(row.everyone, row.accid == QLatin1String(kEveryoneAccount));
            // The everyone row has no picture; a member keeps the cached one.
            QCOMPARE(row.avatarUrl,
                     row.everyone ? QString() : QStringLiteral("http://127.0.0.1:1/") + row.accid);
        }
    }

    void picks()
    {
        // Both are carried through all the picks below. The map goes from shown name to account,
        // so two accounts with one name share an entry.
        QMap<QString, QString> accounts;
        bool everyone = false;

        // The returned text ends in a space, which separates the mention from whatever is typed
        // next.
        QCOMPARE(applyPick({"a", "小王", {}, false}, accounts, everyone), QStringLiteral("小王 "));
        QCOMPARE(accounts, (QMap<QString, QString>{{"小王", "a"}}));
        QVERIFY(!everyone);
        // The same name picked again: the last account wins.
        applyPick({"b", "小王", {}, false}, accounts, everyone);
        QCOMPARE(accounts, (QMap<QString, QString>{{"小王", "b"}}));

        QCOMPARE(applyPick({"__ALL__", "所有人", {}, true}, accounts, everyone),
                 QStringLiteral("所有人 "));
        QVERIFY(everyone);
        QCOMPARE(accounts.size(), 1); // everyone is a flag, not an account

        // Without an account nothing is recorded; the name is still inserted.
        QCOMPARE(applyPick({"", "无名", {}, false}, accounts, everyone), QStringLiteral("无名 "));
        QVERIFY(!accounts.contains(QStringLiteral("无名")));
    }
};

NUVARIN_TEST_MAIN(TestMentionRules)
#include "tst_mentionrules.moc"
