// What the AI partner page shows, decided without widgets: the tabs of the type dictionary, the
// list request of a tab, and the partners and cards of a list reply.
#include "ai/AiPartnerRules.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace aipartners;

namespace {

// Wraps the entries in the reply envelope, code 0 with the list under "data", and returns raw JSON
// bytes, because tabsFromDictionary does its own parsing of the body.
QByteArray dictionary(const QJsonArray &entries)
{
    return QJsonDocument(QJsonObject{{"code", 0}, {"data", entries}}).toJson();
}

// The keys of extra go in after the three basic ones, so a key repeated there would replace the
// basic value. The default remark is the type that tabOrder and tabValuesAndOrders ask for; an
// entry with another remark stands for a different page.
QJsonObject entry(const QString &label, const QString &value, const QJsonObject &extra = {},
                  const QString &remark = QStringLiteral("ai_user"))
{
    QJsonObject e{{"dictLabel", label}, {"dictValue", value}, {"remark", remark}};
    for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
        e.insert(it.key(), it.value());
    return e;
}

QStringList labels(const QList<Tab> &tabs)
{
    QStringList out;
    for (const Tab &tab : tabs)
        out.append(tab.label);
    return out;
}

// Keeps the order of the list, so comparing the result checks the sequence as well as the
// membership.
QStringList accids(const QList<Partner> &partners)
{
    QStringList out;
    for (const Partner &p : partners)
        out.append(p.accid);
    return out;
}

// The default name marks an entry whose name was not chosen on purpose, which lets a test tell two
// entries of one account apart.
QJsonObject member(const QString &accid, const QString &name = QStringLiteral("名"))
{
    return {{"accid", accid}, {"nickName", name}};
}

} // namespace

class TestAiPartnerRules : public QObject
{
    Q_OBJECT

private slots:
    void tabOrder_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("expected");

        // A sorts as 2 and B as 1, the text "1" being read as a number. C has no sort key and its
        // value "c" is no number, so it goes last.
        QTest::newRow("dictSort 2, sort \"1\", none")
            << dictionary({entry("A", "a", {{"dictSort", 2}}), entry("B", "b", {{"sort", "1"}}),
                           entry("C", "c")})
            << QStringList{"B", "A", "C"};
        // An unreadable dictSort does not end the search: X takes 3 from sort and stays ahead of
        // Y, which has 4 in orderNum.
        QTest::newRow("\"abc\" passes on to sort 3")
            << dictionary({entry("X", "x", {{"dictSort", "abc"}, {"sort", 3}}),
                           entry("Y", "y", {{"orderNum", 4}})})
            << QStringList{"X", "Y"};
        // V has no sort key, so its value "7" serves as its order; S has 5 and comes first
        // although the dictionary lists it second.
        QTest::newRow("sortOrder before a numeric dictValue")
            << dictionary({entry("V", "7"), entry("S", "s", {{"sortOrder", 5}})})
            << QStringList{"S", "V"};
        // All three come out as 1, from a number, a text and a dictValue in turn. The expected
        // order therefore needs a stable sort; an unstable one could swap them.
        QTest::newRow("ties keep the dictionary's order")
            << dictionary({entry("P", "p", {{"dictSort", 1}}), entry("Q", "q", {{"sort", "1"}}),
                           entry("R", "1")})
            << QStringList{"P", "Q", "R"};
        // 2.5 counts as 0 and so goes before 1. Truncating it to 2, or passing over it as missing,
        // would put G after F.
        QTest::newRow("a fraction reads as 0") << dictionary({entry("F", "f", {{"dictSort", 1}}),
                                                              entry("G", "g", {{"dictSort", 2.5}})})
                                               << QStringList{"G", "F"};
        // Each of the first three entries fails one condition: a remark of another type, an empty
        // label, an empty value. The fourth meets all of them and makes the single tab.
        QTest::newRow("other types and empty labels or values make no tab")
            << dictionary({entry("其他", "o", {}, "ai_pro"), entry("", "e"), entry("无值", ""),
                           entry("留下", "k")})
            << QStringList{"留下"};
        QTest::newRow("no data") << QByteArray("{\"code\":0}") << QStringList();
        // A body that cannot be parsed gives an empty list, just like a reply without data, so the
        // caller gets no separate sign of failure.
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringList();
    }
    void tabOrder()
    {
        QFETCH(QByteArray, body);
        QTEST(labels(tabsFromDictionary(body, "ai_user")), "expected");
    }

    void tabValuesAndOrders()
    {
        const QList<Tab> tabs = tabsFromDictionary(
            dictionary({entry("A", "a_type", {{"dictSort", 2}}), entry("C", "c")}), "ai_user");
        QCOMPARE(tabs.size(), 2);
        QCOMPARE(tabs.at(0).value, QStringLiteral("a_type"));
        QCOMPARE(tabs.at(0).order, 2);
        // An entry without any usable number gets the largest int, which is what places it behind
        // every numbered tab.
        QCOMPARE(tabs.at(1).order, std::numeric_limits<int>::max());
    }

    void listPath_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("path");
        // "all" is the one type here that is sent without a query string; the other rows carry the
        // type and an empty keyword.
        QTest::newRow("all") << "all"
                             << "/friend/list/ai";
        QTest::newRow("a type") << "ai_user_heart"
                                << "/friend/list/ai?type=ai_user_heart&keyword=";
        // The ampersand becomes %26 and the blank %20. Left as it is, the ampersand would end the
        // type after "a" and start another parameter.
        QTest::newRow("encoded") << "a&b c"
                                 << "/friend/list/ai?type=a%26b%20c&keyword=";
    }
    void listPath()
    {
        QFETCH(QString, type);
        // The namespace has to be written out: inside the class the plain name finds this test
        // slot first, which takes no argument.
        QTEST(aipartners::listPath(type), "path");
    }

    void typeTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("empty");
        QTest::newRow("ai_user") << "ai_user"
                                 << "聊聊"
                                 << "暂无聊聊联系人";
        QTest::newRow("ai_cece") << "ai_cece"
                                 << "测测"
                                 << "暂无测测伙伴";
        QTest::newRow("ai_pro") << "ai_pro"
                                << "咨询"
                                << "暂无咨询伙伴";
        // An unknown type gets the same texts as ai_user, so the title and the empty-list text are
        // never blank.
        QTest::newRow("other") << "whatever"
                               << "聊聊"
                               << "暂无聊聊联系人";
    }
    void typeTexts()
    {
        QFETCH(QString, type);
        QTEST(aipartners::typeTexts(type).title, "title");
        QTEST(aipartners::typeTexts(type).emptyList, "empty");
    }

    void onePartnerPerAccountAcrossGroups()
    {
        // QJsonObject walks its keys in sorted order, so group a is read before b and the expected
        // order is fixed. p2 stands in both groups and counts once, the entry without an accid is
        // dropped, and group c is passed over because it is no array.
        const QJsonObject data{
            {"a", QJsonArray{member("p1", "甲"), member("p2"), QJsonObject{{"nickName", "无号"}}}},
            {"b", QJsonArray{member("p2", "又一次"), member("p3")}},
            {"c", QStringLiteral("not an array")}};
        const QList<Partner> partners = partnersFromData(data);
        QCOMPARE(accids(partners), (QStringList{"p1", "p2", "p3"}));
        // The first entry of an account wins: p2 keeps the default name from group a, not the one
        // group b gives it.
        QCOMPARE(partners.at(1).name, QStringLiteral("名"));
    }

    // An empty value counts as a missing one: a has an empty noteName and takes nickName ahead of
    // username, b has username alone, and c ends with an empty name instead of being dropped.
    void nameFallsThroughItsKeys()
    {
        const QJsonObject data{
            {"g",
             QJsonArray{
                 QJsonObject{
                     {"accid", "a"}, {"noteName", ""}, {"nickName", "昵"}, {"username", "用户"}},
                 QJsonObject{{"accid", "b"}, {"username", "用户"}}, QJsonObject{{"accid", "c"}}}}};
        const QList<Partner> partners = partnersFromData(data);
        QCOMPARE(partners.at(0).name, QStringLiteral("昵"));
        QCOMPARE(partners.at(1).name, QStringLiteral("用户"));
        QCOMPARE(partners.at(2).name, QString());
    }

    // The first three columns are the partner's data, the other four what its card must show.
    void cards_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QStringList>("pills");
        QTest::addColumn<QString>("more");
        QTest::addColumn<QString>("shownSign");

        // Trimming the blanks and dropping the empty part leaves five words. Three become pills
        // and the other two are counted as "+2". The empty sign is replaced by the standard text.
        QTest::newRow("five words, an empty part, blanks")
            << "小暖"
            << " 温柔 ,倾听,,陪伴 , 治愈,晚安"
            << ""
            << "小" << QStringList{"温柔", "倾听", "陪伴"} << "+2"
            << "智能AI助手";
        // Exactly three words is the limit: all are shown and the counter stays empty instead of
        // reading "+0".
        QTest::newRow("three words, no more") << "B"
                                              << "a,b,c"
                                              << "s"
                                              << "B" << QStringList{"a", "b", "c"} << ""
                                              << "s";
        // Every part is empty after trimming, so the tags give neither a pill nor a count.
        QTest::newRow("blank tags only: the sign") << "C"
                                                   << " , ,"
                                                   << "说明"
                                                   << "C" << QStringList{} << ""
                                                   << "说明";
        QTest::newRow("no name") << ""
                                 << ""
                                 << ""
                                 << "?" << QStringList{} << ""
                                 << "智能AI助手";
        // This emoji takes two UTF-16 units in a QString. Taking just the first unit as the letter
        // would leave half a surrogate pair, which cannot be drawn.
        QTest::newRow("emoji name keeps its pair") << "\U0001F916机器"
                                                   << ""
                                                   << "x"
                                                   << "\U0001F916" << QStringList{} << ""
                                                   << "x";
    }
    void cards()
    {
        QFETCH(QString, name);
        QFETCH(QString, tags);
        QFETCH(QString, sign);
        // Partner is filled by position, with tags fifth. As the values are all strings, changing
        // the order of its fields would still compile but put them in the wrong places.
        const Card card = cardFor({"acc", name, sign, QString(), tags}, 0);
        QTEST(card.letter, "letter");
        QTEST(card.pills, "pills");
        QTEST(card.more, "more");
        QTEST(card.sign, "shownSign");
    }

    void detailFallbacks()
    {
        QCOMPARE(shownName(QString()), QStringLiteral("AI助手"));
        QCOMPARE(shownSign(QString()), QStringLiteral("智能AI助手"));
        // U+202E is the right-to-left override. It is invisible but would turn round the text
        // after it, so it is removed from the name.
        QCOMPARE(shownName(QStringLiteral("助\u202E手")), QStringLiteral("助手"));
        // A long name is shortened for display: 80 characters come back as 65.
        QCOMPARE(shownName(QString(80, QLatin1Char('n'))).size(), 65);
    }

    // The colour follows the index passed in, not the partner: the same partner gets different
    // colours at 0, 1 and 7, and 8 starts again with the colour of 0.
    void coloursTakeTurns()
    {
        const Partner p{"a", "n", "", "", ""};
        QCOMPARE(cardFor(p, 0).colour, QStringLiteral("#2B7FFF"));
        QCOMPARE(cardFor(p, 1).colour, QStringLiteral("#2A7A5A"));
        QCOMPARE(cardFor(p, 7).colour, QStringLiteral("#D35400"));
        QCOMPARE(cardFor(p, 8).colour, cardFor(p, 0).colour);
    }

    void seededShuffleRepeats()
    {
        QList<Partner> first;
        for (int i = 0; i < 12; ++i)
            first.append({QString::number(i), "n", "", "", ""});
        QList<Partner> second = first;
        const QList<Partner> original = first;
        // The seed is set again before the second shuffle, because the first one uses up random
        // numbers and the second would otherwise go on from there.
        setShuffleSeed(42);
        shuffle(first);
        setShuffleSeed(42);
        shuffle(second);
        QCOMPARE(accids(first), accids(second));
        // Without this check a shuffle that moved nothing would pass. The fixed seed keeps the
        // outcome the same on every run.
        QVERIFY(accids(first) != accids(original));
        // Sorting both lists shows that no partner was lost or doubled. The sort is by text, "10"
        // before "2", which does no harm as both sides use it.
        QStringList sorted = accids(first);
        sorted.sort();
        QStringList all = accids(original);
        all.sort();
        QCOMPARE(sorted, all);
    }
};

NUVARIN_TEST_MAIN(TestAiPartnerRules)
#include "tst_aipartnerrules.moc"
