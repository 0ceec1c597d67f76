/*
 * Checks the text rules behind the chain, check-in and team dialogs by plain function calls,
 * without a window or a server. Chain content is written to JSON and read back, entries are
 * numbered by position, check-in records are merged into one row per account, and short display
 * texts are compared character by character. Where a test has a function ending in _data, that one
 * fills a table and the test itself runs once per row. The tests share no state, so they can
 * change or move independently.
 */
#include "mainwindow/ChainRules.h"
#include "mainwindow/TeamRules.h"
#include "support/TestMain.h"

#include <QJsonDocument>

using namespace chainrules;

namespace {

// Sets all three keys, even when a value is empty. A record that lacks a key has to be built by
// hand, as in the "no accounts" row.
QVariantMap entry(const QString &accid, const QString &name, const QString &time)
{
    return {{QStringLiteral("accid"), accid},
            {QStringLiteral("name"), name},
            {QStringLiteral("time"), time}};
}

} // namespace

// The chain and check-in contents as they travel, the positional numbering, the check-in
// statistics merge, and what the team dialogs show.
class TestChainRules : public QObject
{
    Q_OBJECT

private slots:
    void chainContentIsCompact_data()
    {
        // Names and types of the columns must match the QFETCH lines of the test; a mismatch shows
        // up only at run time.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QByteArray>("wire");
        // The keys stand in alphabetical order, items, title, type, since QJsonObject keeps them
        // sorted whatever the order of insertion.
        QTest::newRow("new chain")
            << QStringLiteral("周五聚餐") << QStringList{"1. 小王"}
            << QByteArray(R"({"items":["1. 小王"],"title":"周五聚餐","type":"chain"})");
        QTest::newRow("two entries")
            << QStringLiteral("接龙") << QStringList{"1. a", "2. b c"}
            << QByteArray(R"({"items":["1. a","2. b c"],"title":"接龙","type":"chain"})");
        // The item holds one backslash, which JSON doubles, and this ordinary literal doubles each
        // again, hence four. The quotes in the title each gain one backslash on the wire.
        QTest::newRow("quotes and slashes")
            << QStringLiteral("say \"hi\"") << QStringList{"1. a\\b"}
            << QByteArray(
                   "{\"items\":[\"1. a\\\\b\"],\"title\":\"say \\\"hi\\\"\",\"type\":\"chain\"}");
        // An empty list is still written as an array, and an empty title stays empty; the default
        // title belongs to chainTitle().
        QTest::newRow("no items") << QString() << QStringList()
                                  << QByteArray(R"({"items":[],"title":"","type":"chain"})");
    }
    void chainContentIsCompact()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        QFETCH(QByteArray, wire);
        const QString content = chainContent(title, items);
        // Comparing bytes also catches added spaces or line breaks, and Chinese text turned into
        // escape sequences.
        QCOMPARE(content.toUtf8(), wire);
        // What the card and the dialog read back.
        const Chain back = parseChain(content);
        QCOMPARE(back.title, title);
        QCOMPARE(back.items, items);
    }

    void parseChainReadsOnlyObjects_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("items");
        // This looks like an array but is not JSON, because the word inside has no quotes. It ends
        // in an empty chain just like the real array in the next row.
        QTest::newRow("not json") << QStringLiteral("[接龙]") << QString() << QStringList();
        QTest::newRow("array") << QStringLiteral(R"(["1. a"])") << QString() << QStringList();
        QTest::newRow("empty") << QString() << QString() << QStringList();
        QTest::newRow("no title") << QStringLiteral(R"({"items":["1. a"]})") << QString()
                                  << QStringList{"1. a"};
        // The second item is a JSON number; it keeps its place in the list and comes back as "2".
        QTest::newRow("numbers become text")
            << QStringLiteral(R"({"title":"t","items":["1. a",2]})") << QStringLiteral("t")
            << QStringList{"1. a", "2"};
    }
    void parseChainReadsOnlyObjects()
    {
        QFETCH(QString, json);
        QFETCH(QString, title);
        QFETCH(QStringList, items);
        const Chain chain = parseChain(json);
        QCOMPARE(chain.title, title);
        QCOMPARE(chain.items, items);
    }

    void numberingIsPositional_data()
    {
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("added");
        QTest::newRow("first") << QStringList() << QStringLiteral("小王")
                               << QStringLiteral("1. 小王");
        // The new number is the count of items plus one. Two items give 3, although the last one
        // already carries a 3; the old numbers are not read.
        QTest::newRow("after 1 and 3")
            << QStringList{"1. a", "3. b"} << QStringLiteral("c") << QStringLiteral("3. c");
        QTest::newRow("unnumbered earlier")
            << QStringList{"x", "y", "z"} << QStringLiteral("w") << QStringLiteral("4. w");
        // The entry contains place markers of QString::arg and has to come out as typed, with
        // neither replaced by the number.
        QTest::newRow("marker in the entry")
            << QStringList{"1. a"} << QStringLiteral("%1 %2") << QStringLiteral("2. %1 %2");
    }
    void numberingIsPositional()
    {
        QFETCH(QStringList, items);
        QFETCH(QString, entry);
        QFETCH(QString, added);
        const QStringList out = appendEntry(items, entry);
        QCOMPARE(out.size(), items.size() + 1);
        // Earlier entries keep their text and order and are not renumbered.
        QCOMPARE(out.mid(0, items.size()), items);
        QCOMPARE(out.last(), added);
    }

    void titleAndStarter()
    {
        QCOMPARE(chainTitle(QStringLiteral("  周五  ")), QStringLiteral("周五"));
        // Blanks are trimmed before the title is tested for emptiness, so three spaces give the
        // default as well.
        QCOMPARE(chainTitle(QStringLiteral("   ")), QStringLiteral("接龙"));
        QCOMPARE(chainTitle(QString()), QStringLiteral("接龙"));
        // The first non-empty argument wins, in the order group nickname, display name, account
        // id.
        QCOMPARE(starterName("群昵称", "显示名", "acc1"), QStringLiteral("群昵称"));
        QCOMPARE(starterName(QString(), "显示名", "acc1"), QStringLiteral("显示名"));
        QCOMPARE(starterName(QString(), QString(), "acc1"), QStringLiteral("acc1"));
    }

    void checkinContentIsOneLine()
    {
        // Month and day are padded to two digits, so 7 March gives 03-07. The note key is present
        // even though it is empty.
        QCOMPARE(checkinContent(QDate(2026, 3, 7)).toUtf8(),
                 QByteArray(R"({"date":"2026-03-07","note":"","type":"checkin"})"));
        QCOMPARE(QJsonDocument::fromJson(checkinContent(QDate(2026, 12, 31)).toUtf8())
                     .object()
                     .value("date")
                     .toString(),
                 QStringLiteral("2026-12-31"));
    }

    void checkinMerge_data()
    {
        QTest::addColumn<QVariantList>("entries");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("none") << QVariantList() << QStringList();
        // The first record has an empty account and the second has no account key at all. Both are
        // dropped, whatever name or time they carry.
        QTest::newRow("no accounts")
            << QVariantList{entry("", "甲", "08:00"), QVariantMap{{"name", "乙"}}} << QStringList();
        // The second record supplies the earlier time, 08:05, but its empty name does not replace
        // the one already known.
        QTest::newRow("earliest time, last non-empty name")
            << QVariantList{entry("u1", "小王", "09:10"), entry("u1", "", "08:05")}
            << QStringList{"u1|小王|08:05"};
        // Name and time are chosen separately, so the row joins the name from the 09:00 record
        // with the time of the 07:00 record.
        QTest::newRow("later name wins, later time loses")
            << QVariantList{entry("u1", "旧名", "07:00"), entry("u1", "新名", "09:00")}
            << QStringList{"u1|新名|07:00"};
        // Capitals sort before small letters, so "B" precedes "a". "B" and "b" are different
        // accounts and are not merged.
        QTest::newRow("ordered by account, case-sensitive")
            << QVariantList{entry("b", "B", "08:00"), entry("a", "A", "09:00"),
                            entry("B", "BB", "10:00")}
            << QStringList{"B|BB|10:00", "a|A|09:00", "b|B|08:00"};
        QTest::newRow("name stays empty")
            << QVariantList{entry("u2", "", "12:00")} << QStringList{"u2||12:00"};
    }
    void checkinMerge()
    {
        QFETCH(QVariantList, entries);
        QFETCH(QStringList, rows);
        QStringList out;
        // Flattening each row to one string lets a single comparison cover the fields, their order
        // and the number of rows, and a mismatch prints readably.
        for (const CheckinRow &row : mergeCheckins(entries))
            out << row.accid + "|" + row.name + "|" + row.time;
        QCOMPARE(out, rows);
    }

    void checkinRow()
    {
        QCOMPARE(checkinRowText(1, "小王", "08:05"), QStringLiteral("1. 小王  08:05"));
        // Name and time are themselves place markers here. Filling the text in several passes
        // could replace one with the other; both have to survive.
        QCOMPARE(checkinRowText(12, "%2", "%1"), QStringLiteral("12. %2  %1"));
    }

    void teamTexts_data()
    {
        // The functions under test are called while the table is built, so the test function
        // merely compares. Plain literals become QStrings when they are streamed into a row.
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("want");
        QTest::newRow("badge") << teamrules::teamBadgeText("研发群") << "研";
        // A badge without a name shows a question mark, while a chip without a name, further down,
        // stays empty.
        QTest::newRow("badge without name") << teamrules::teamBadgeText("") << "?";
        QTest::newRow("row name") << teamrules::teamRowName("研发群", "t1") << "研发群";
        QTest::newRow("row name is id") << teamrules::teamRowName("", "t1") << "t1";
        QTest::newRow("members") << teamrules::memberCountText(12) << "12人";
        QTest::newRow("friend") << teamrules::friendRowText("小王") << "小王";
        QTest::newRow("friend without name") << teamrules::friendRowText("") << "未知联系人";
        QTest::newRow("chip") << teamrules::chipText("小王") << "小";
        QTest::newRow("chip of one char") << teamrules::chipText("A") << "A";
        QTest::newRow("chip without name") << teamrules::chipText("") << "";
        QTest::newRow("count") << teamrules::selectedCountText(3) << "已选择 3 人";
    }
    void teamTexts()
    {
        QFETCH(QString, got);
        QFETCH(QString, want);
        QCOMPARE(got, want);
    }

    void searchMatches_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("shown");
        QTest::newRow("empty keyword") << "Amy"
                                       << "" << true;
        // After trimming this is the empty keyword, which matches every row.
        QTest::newRow("blank keyword") << "Amy"
                                       << "   " << true;
        QTest::newRow("case-insensitive") << "Amy Chen"
                                          << "aMY" << true;
        // The keyword matches at the end of the name, so it is searched for anywhere and not just
        // at the start.
        QTest::newRow("trimmed keyword") << "小王"
                                         << " 王 " << true;
        QTest::newRow("no match") << "小王"
                                  << "李" << false;
    }
    void searchMatches()
    {
        QFETCH(QString, row);
        QFETCH(QString, keyword);
        QFETCH(bool, shown);
        QCOMPARE(teamrules::rowMatches(row, keyword), shown);
    }
};

NUVARIN_TEST_MAIN(TestChainRules)
#include "tst_chainrules.moc"
