/*
 * Checks the plain decision functions behind the contacts list and the friend card with tables of
 * input and expected output, without a window, a service or a back end. Qt Test runs a slot once
 * for each row of the slot named after it with "_data", so a new case is mostly a new row. Friend
 * values are built in memory and grouped, and the resulting groups hold positions in the given
 * friend list rather than copies, so the list and its groups have to be read together. The tests
 * share no state and depend on no order of calls.
 */
#include "mainwindow/ContactRules.h"
#include "support/TestMain.h"

using namespace contactrules;

namespace {

// The id falls back to the name, so a test that doesn't care about ids still gets different ones
// for different names. person("") ends up with both empty.
FriendInfo person(const QString &name, const QString &accid = QString(), bool registered = true)
{
    FriendInfo info;
    info.name = name;
    info.accid = accid.isEmpty() ? name : accid;
    info.isRegistered = registered;
    return info;
}

// "key:name,name key:name" for the groups, to compare headers and order in one go.
QString outline(const QList<Group> &groups, const QList<FriendInfo> &friends)
{
    QStringList parts;
    // Rows are positions in `friends`, so this has to be the same list, in the same order, that
    // groupFriends was given. An empty name still leaves its comma: a group with "" and "42" reads
    // "#:,42".
    for (const Group &group : groups) {
        QStringList names;
        for (int row : group.rows)
            names << friends.at(row).name;
        parts << group.key + QLatin1Char(':') + names.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

// The contacts list and friend detail rules: groups, tabs, search, notices, detail texts and the
// edit dialog's friend id and fields.
class TestContactRules : public QObject
{
    Q_OBJECT

private slots:
    // The hex numbers in the row names are the GB2312 codes of the first character. The rows sit
    // on the borders of the letter ranges, where a table entry that is off by one would show.
    void groupKeys_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::newRow("lower-case letter") << "apple"
                                           << "A";
        QTest::newRow("upper-case letter") << "Banana"
                                           << "B";
        QTest::newRow("digit") << "42"
                               << "#";
        QTest::newRow("punctuation") << "_x"
                                     << "#";
        QTest::newRow("empty") << ""
                               << "#";
        QTest::newRow("accented capital") << "Éclair"
                                          << "É";
        QTest::newRow("accented small") << "éclair"
                                        << "É";
        // The capital form of ß is two letters, so a key may be longer than one character.
        QTest::newRow("sharp s") << "ßen"
                                 << "SS";
        // ª counts as a letter but has no capital, so it stays its own key and doesn't fall under
        // "#".
        QTest::newRow("letter without capital") << "ªb"
                                                << "ª";
        QTest::newRow("张 0xD5C5") << "张三"
                                   << "Z";
        QTest::newRow("啊 0xB0A1, first of A") << "啊"
                                               << "A";
        QTest::newRow("澳 0xB0C4, last of A") << "澳"
                                              << "A";
        QTest::newRow("芭 0xB0C5, first of B") << "芭"
                                               << "B";
        QTest::newRow("祸 0xBBF6, last of H") << "祸"
                                              << "H";
        QTest::newRow("击 0xBBF7, first of J") << "击"
                                               << "J";
        QTest::newRow("昔 0xCEF4, first of X") << "昔"
                                               << "X";
        // X ends at 0xD188 and Y starts at 0xD1B9. The codes from 0xD189 to 0xD1B8 belong to no
        // letter and go under "#"; this row and the next are the two ends of that gap.
        QTest::newRow("褖 0xD189, in the gap") << "褖"
                                               << "#";
        QTest::newRow("迅 0xD1B8, in the gap") << "迅"
                                               << "#";
        QTest::newRow("压 0xD1B9, first of Y") << "压"
                                               << "Y";
        QTest::newRow("座 0xD7F9, last of Z") << "座"
                                              << "Z";
        // This character has a code too, but one outside 0xB0A1 to 0xD7F9, the span the letters
        // cover.
        QTest::newRow("丂 outside the first level") << "丂"
                                                    << "#";
        // The first character decides alone: the "a" behind the emoji must not put the name under
        // A.
        QTest::newRow("emoji") << "😀a"
                               << "#";
    }
    void groupKeys()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(groupKey(name), key);
    }

    // Steps over each border by one code, without the detour through a character: 0xB0A0 lies just
    // below A, 0xD7FA just above Z, and 0xD188 to 0xD189 is the step from X into the gap.
    void letterOfGbCodeEdges()
    {
        QCOMPARE(letterOfGbCode(0xB0A0), QStringLiteral("#"));
        QCOMPARE(letterOfGbCode(0xB0A1), QStringLiteral("A"));
        QCOMPARE(letterOfGbCode(0xD188), QStringLiteral("X"));
        QCOMPARE(letterOfGbCode(0xD189), QStringLiteral("#"));
        QCOMPARE(letterOfGbCode(0xD7F9), QStringLiteral("Z"));
        QCOMPARE(letterOfGbCode(0xD7FA), QStringLiteral("#"));
    }

    void groupsInKeyOrderWithCollatedNames()
    {
        // The input is in neither key nor name order, so a grouping that just kept the input order
        // would fail: 阿福 comes last here and first under A.
        const QList<FriendInfo> friends = {person("apple"),  person("Banana"), person("42"),
                                           person("Éclair"), person("张三"),   person(""),
                                           person("Adam"),   person("avery"),  person("阿福")};
        // "#" first, then A to Z, then other letters; within a group Chinese collation ignoring
        // case: Han before Latin, "Adam" before "apple" and "avery".
        QCOMPARE(outline(groupFriends(friends, AllTab, QString(), {}), friends),
                 QStringLiteral("#:,42 A:阿福,Adam,apple,avery B:Banana Z:张三 É:Éclair"));
    }

    void tabs_data()
    {
        // The column is an int, so the rows cast the tab constants: Qt Test demands the exact
        // column type when a value is streamed in.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all") << int(AllTab) << "A:amy,ann";
        QTest::newRow("registered") << int(RegisteredTab) << "A:amy";
        QTest::newRow("unregistered") << int(UnregisteredTab) << "A:ann";
    }
    void tabs()
    {
        QFETCH(int, tab);
        QFETCH(QString, expected);
        // Both names belong under A, so registration alone decides who is left, and the header
        // stays the same in each row.
        const QList<FriendInfo> friends = {person("amy", "a1", true), person("ann", "a2", false)};
        QCOMPARE(outline(groupFriends(friends, tab, QString(), {}), friends), expected);
    }

    // The search text is "ABC" for each row. Name and account match in any case, the user name
    // only as typed: "ABC1" is found, "abc1" isn't. An AI partner is left out even if its name
    // matches.
    void search_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("ai");
        QTest::addColumn<bool>("listed");
        QTest::newRow("name in another case") << "xabcx"
                                              << ""
                                              << "" << false << true;
        QTest::newRow("account in another case") << "bo"
                                                 << ""
                                                 << "n-abc" << false << true;
        QTest::newRow("user name in the same case") << "bo"
                                                    << "ABC1"
                                                    << "" << false << true;
        QTest::newRow("user name in another case") << "bo"
                                                   << "abc1"
                                                   << "" << false << false;
        QTest::newRow("no field") << "bo"
                                  << "139"
                                  << "77" << false << false;
        QTest::newRow("AI partner with a matching name") << "ABC bot"
                                                         << ""
                                                         << "" << true << false;
    }
    void search()
    {
        QFETCH(QString, name);
        QFETCH(QString, username);
        QFETCH(QString, account);
        QFETCH(bool, ai);
        QFETCH(bool, listed);
        // The partner set holds accids, so the id is fixed here while the names vary. "acc1"
        // doesn't contain the search text, so it can't cause a match by itself.
        FriendInfo info = person(name, QStringLiteral("acc1"));
        info.username = username;
        info.account = account;
        const QSet<QString> partners = ai ? QSet<QString>{QStringLiteral("acc1")} : QSet<QString>{};
        QCOMPARE(matchesSearch(info, QStringLiteral("ABC"), partners), listed);
        // One friend makes at most one group. A friend that doesn't match must leave no group at
        // all, since an empty one would show as a bare header.
        QCOMPARE(groupFriends({info}, AllTab, QStringLiteral("ABC"), partners).size(),
                 listed ? 1 : 0);
    }

    // Partners are hidden from search results, not from the list: with an empty search text the
    // same friend is grouped like the others.
    void aiPartnersListedWithoutSearch()
    {
        const QList<FriendInfo> friends = {person("ABC bot", "acc1")};
        QCOMPARE(groupFriends(friends, AllTab, QString(), {QStringLiteral("acc1")}).size(), 1);
    }

    // The search text has priority, as the last row shows: with "zz" on the registered tab the
    // notice names the search, not the tab. The "all" tab without a search gives an empty text,
    // which means that no filter explains the empty list.
    void notices_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("notice");
        QTest::newRow("all, no search") << "" << int(AllTab) << "";
        QTest::newRow("registered") << "" << int(RegisteredTab) << "没有已注册的用户";
        QTest::newRow("unregistered") << "" << int(UnregisteredTab) << "没有未注册的用户";
        QTest::newRow("search on all") << "zz" << int(AllTab) << "未找到与\"zz\"匹配的好友";
        QTest::newRow("search wins over tab")
            << "zz" << int(RegisteredTab) << "未找到与\"zz\"匹配的好友";
    }
    void notices()
    {
        QFETCH(QString, search);
        QFETCH(int, tab);
        QFETCH(QString, notice);
        QCOMPARE(emptyNotice(search, tab), notice);
    }

    // The second argument is the number of rows, so with 5 rows the valid targets are 0 to 4.
    // Anything else gives -1, which lets a letter button whose header is gone do nothing.
    void letterTarget()
    {
        QCOMPARE(letterTargetRow(0, 5), 0);
        QCOMPARE(letterTargetRow(4, 5), 4);
        QCOMPARE(letterTargetRow(5, 5), -1);
        QCOMPARE(letterTargetRow(-1, 5), -1);
    }

    void detailTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("ai");
        // The texts travel as one list, so their order here must match the order in which
        // detailTexts() below collects them.
        QTest::addColumn<QStringList>("texts"); // initial, name, nick, account, remark, moments,
                                                // source
        QTest::newRow("person without account number")
            << "小林"
            << "" << false << QStringList{"小",   "小林", "昵称: 小林",    "Nuvarin号: --",
                                          "小林", "小林", "通过扫一扫添加"};
        QTest::newRow("person with account number")
            << "Bo"
            << "N123" << false
            << QStringList{"B", "Bo", "昵称: Bo", "Nuvarin号: N123", "Bo", "Bo", "通过扫一扫添加"};
        // An AI partner's number is masked even though it has one, and the source line says what
        // it is in place of how it was added.
        QTest::newRow("AI partner")
            << "助手"
            << "N9" << true << QStringList{"助",   "助手", "昵称: 助手", "Nuvarin号: ****",
                                           "助手", "助手", "AI 助手"};
        QTest::newRow("empty name")
            << ""
            << "" << false
            << QStringList{"?", "未知", "昵称: --", "Nuvarin号: --", "--", "--", "通过扫一扫添加"};
        // A right-to-left override would turn the rest of the label around.
        QTest::newRow("override dropped, line break a blank")
            << QStringLiteral("\u202ELin\nda") << QStringLiteral("N\u202E1") << false
            << QStringList{"L",      "Lin da", "昵称: Lin da",  "Nuvarin号: N1",
                           "Lin da", "Lin da", "通过扫一扫添加"};
        // A name of 80 characters keeps its first 64 and gets an ellipsis, 65 in all. The same cut
        // name appears in the nickname, remark and moments texts.
        const QString cut = QString(64, QLatin1Char('x')) + QChar(0x2026);
        QTest::newRow("long name cut")
            << QString(80, QLatin1Char('x')) << "" << false
            << QStringList{"x", cut, "昵称: " + cut, "Nuvarin号: --", cut, cut, "通过扫一扫添加"};
    }
    void detailTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, account);
        QFETCH(bool, ai);
        QFETCH(QStringList, texts);
        FriendInfo info = person(name, QStringLiteral("acc"));
        info.account = account;
        // The qualifier is needed: inside the class the plain name means this test slot, which
        // hides the free function.
        const DetailTexts shown = contactrules::detailTexts(info, ai);
        // The outer parentheses keep the commas in the braces from being read as further macro
        // arguments.
        QCOMPARE((QStringList{shown.initial, shown.name, shown.nickname, shown.account,
                              shown.remark, shown.moments, shown.source}),
                 texts);
        // Tags and groups have fixed texts whatever the friend is, so they are checked here and
        // have no place in the table.
        QCOMPARE(shown.tags, QStringLiteral("--"));
        QCOMPARE(shown.groups, QStringLiteral("0个"));
    }

    // 0 stands for "can't be edited", so valid ids run from 1 to 2147483647. The whole text must
    // be a number: "12a" gives 0, not 12, and 3000000000 gives 0 instead of wrapping round to a
    // negative id.
    void editableId_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("id");
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("not a number") << "x" << 0;
        QTest::newRow("above 32 bits") << "3000000000" << 0;
        QTest::newRow("negative") << "-5" << 0;
        QTest::newRow("trailing text") << "12a" << 0;
        QTest::newRow("one") << "1" << 1;
        QTest::newRow("largest") << "2147483647" << 2147483647;
    }
    void editableId()
    {
        QFETCH(QString, text);
        QFETCH(int, id);
        QCOMPARE(editableFriendId(text), id);
    }

    void editFieldsStartFromStoredValues()
    {
        const FriendInfo info = person(QStringLiteral("小林"));
        // A default StoredContact means that no details are known, so the friend's name fills both
        // nickname and remark.
        const EditFields unknown = editFields(info, StoredContact());
        QCOMPARE((QStringList{unknown.nickname, unknown.remark, unknown.phone, unknown.email}),
                 (QStringList{"小林", "小林", "", ""}));

        // The braces fill the members in declaration order: known flag, note name, remark, phones,
        // mail addresses. The note name is empty, so the nickname still falls back to the friend's
        // name.
        StoredContact stored{true,
                             QString(),
                             QStringLiteral("老同学"),
                             {QStringLiteral("139"), QStringLiteral("138")},
                             {QStringLiteral("a@x.cn")}};
        const EditFields known = editFields(info, stored);
        QCOMPARE((QStringList{known.nickname, known.remark, known.phone, known.email}),
                 (QStringList{"小林", "老同学", "139, 138", "a@x.cn"}));
        // A stored note name wins over the friend's name. Once details are known an empty remark
        // stays empty; falling back to the name here would make the next save store a remark
        // nobody typed.
        stored.noteName = QStringLiteral("林子");
        stored.remark.clear();
        const EditFields noted = editFields(info, stored);
        QCOMPARE(noted.nickname, QStringLiteral("林子"));
        QCOMPARE(noted.remark, QString());
    }

    // The way back from editFields, which joins the entries with ", ": the text is split at
    // commas, blanks round an entry are cut and empty entries dropped. "139, 138,," gives two
    // entries, blanks alone give none.
    void fieldLists()
    {
        QCOMPARE(fieldList(QStringLiteral("   ")), QStringList());
        QCOMPARE(fieldList(QStringLiteral(" 139 ")), QStringList{QStringLiteral("139")});
        QCOMPARE(fieldList(QStringLiteral("139, 138,,")),
                 (QStringList{QStringLiteral("139"), QStringLiteral("138")}));
    }
};

// The test class is declared in a .cpp file, so the moc output has to be included below; without
// it the class has no meta object and doesn't link.
NUVARIN_TEST_MAIN(TestContactRules)
#include "tst_contactrules.moc"
