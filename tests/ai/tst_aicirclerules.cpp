// What the AI circle page shows of the board's posts: month groups, thumbnails, names, replies.
#include "ai/AiCircleRules.h"
#include "support/TestMain.h"

namespace {

// Builds the smallest post the grouping tests need. The content key is present even when the
// caller passes only a time.
QJsonObject post(const QString &time, const QString &content = QString())
{
    return {{"createTime", time}, {"content", content}};
}

} // namespace

// Qt Test runs the private slots as test functions. A slot named with the suffix _data fills the
// table for its namesake, which then runs once per row, so the two names must stay paired.
class TestAiCircleRules : public QObject
{
    Q_OBJECT

private slots:
    void monthGroups_data()
    {
        QTest::addColumn<QJsonArray>("posts");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("sizes");

        // "2024-0" has six characters, too few for a year and month, so it lands in 其他. The two
        // March posts share one group although another month arrived between them, which gives
        // sizes 1, 1, 2.
        QTest::newRow("other first, then newer, then older")
            << QJsonArray{post("2024-03-01T08:00:00"), post("2024-05-01T08:00:00"), post("2024-0"),
                          post("2024-03-31T23:59:00")}
            << QStringList{"其他", "2024年05月", "2024年03月"} << QList<int>{1, 1, 2};
        // The shortest time that still names a month: "2024-11" needs no day or clock part.
        QTest::newRow("seven characters are dated")
            << QJsonArray{post("2024-11"), post("")} << QStringList{"其他", "2024年11月"}
            << QList<int>{1, 1};
        // December has the higher month number but the older year, so sorting by month alone would
        // put these groups the wrong way round.
        QTest::newRow("a year sorts by its text")
            << QJsonArray{post("2023-12-30T00:00"), post("2024-01-02T00:00")}
            << QStringList{"2024年01月", "2023年12月"} << QList<int>{1, 1};
    }
    void monthGroups()
    {
        QFETCH(QJsonArray, posts);
        QStringList keys;
        QList<int> sizes;
        // Both lists grow in the same pass, so entry i of keys and entry i of sizes describe the
        // same group.
        for (const aicirclerules::MonthGroup &group : aicirclerules::groupByMonth(posts)) {
            keys.append(group.key);
            sizes.append(group.posts.size());
        }
        QTEST(keys, "keys");
        QTEST(sizes, "sizes");
    }

    // More posts than the tab asks for still all show: the board decides how many come.
    void groupsKeepEveryPostInTheOrderReceived()
    {
        QJsonArray many;
        // The loop index becomes the content, so a dropped, repeated or moved post shows up as a
        // mismatch below.
        for (int i = 0; i < 3 * aicirclerules::kDiaryPageSize; ++i)
            many.append(post("2024-05-01T08:00:00", QString::number(i)));
        const QList<aicirclerules::MonthGroup> groups = aicirclerules::groupByMonth(many);
        // QCOMPARE leaves the function on failure, so first() below is never called on an empty
        // list.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups.first().posts.size(), many.size());
        for (int i = 0; i < groups.first().posts.size(); ++i)
            QCOMPARE(groups.first().posts.at(i).value("content").toString(), QString::number(i));
    }

    void thumbnails_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("more");

        // The surplus is counted from the whole list, blanks included: 5 urls less 3 places gives
        // 2, though only "e" is a real picture left out.
        QTest::newRow("five, the second empty")
            << QStringList{"a", "", "c", "d", "e"} << QStringList{"a", "c", "d"} << 2;
        QTest::newRow("three") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c"} << 0;
        // Nothing can be shown, yet the count is still 4 - 3 = 1.
        QTest::newRow("four empty ones") << QStringList{"", "", "", ""} << QStringList() << 1;
        QTest::newRow("none") << QStringList() << QStringList() << 0;
    }
    void thumbnails()
    {
        QFETCH(QStringList, urls);
        const aicirclerules::Thumbnails shown =
            aicirclerules::thumbnailsOf(QJsonArray::fromStringList(urls));
        QTEST(shown.urls, "shown");
        QTEST(shown.more, "more");
    }

    void names_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("badge");

        QTest::newRow("empty") << ""
                               << "匿名用户"
                               << "匿";
        QTest::newRow("a name") << "小林"
                                << "小林"
                                << "小";
        // The emoji takes two UTF-16 units in a QString, so a badge cut after one unit would hold
        // half a character.
        QTest::newRow("an emoji first stays whole") << "😀猫"
                                                    << "😀猫"
                                                    << "😀";
        QTest::newRow("a line break is a blank") << "a\nb"
                                                 << "a b"
                                                 << "a";
    }
    void names()
    {
        QFETCH(QString, userName);
        // The badge is taken from the cleaned name, not the raw one; that is how an empty user
        // name gets 匿.
        const QString name = aicirclerules::authorName(userName);
        QTEST(name, "name");
        QTEST(aicirclerules::badgeText(name), "badge");
    }

    // A post is the user's by its author's account id alone; what a hostile board could put in
    // that field names nobody.
    void ownPosts_data()
    {
        QTest::addColumn<QJsonObject>("post");
        QTest::addColumn<QString>("ownUserId");
        QTest::addColumn<bool>("own");
        QTest::newRow("the user's id") << QJsonObject{{"userId", 42}} << "42" << true;
        QTest::newRow("the id as text") << QJsonObject{{"userId", "42"}} << "42" << true;
        QTest::newRow("renamed: the old name, the user's id")
            << QJsonObject{{"userId", 42}, {"userName", "旧名字"}} << "42" << true;
        QTest::newRow("another id under the user's name")
            << QJsonObject{{"userId", 43}, {"userName", "我"}} << "42" << false;
        QTest::newRow("a name and no id") << QJsonObject{{"userName", "我"}} << "42" << false;
        QTest::newRow("signed out: no own id") << QJsonObject{{"userId", 42}} << "" << false;
        // Truncating to an integer would turn 42.5 into 42 and wrongly match.
        QTest::newRow("a fraction") << QJsonObject{{"userId", 42.5}} << "42" << false;
        // The own id here has the same text as the number, so only a rule against negative ids
        // makes this false. The next row works the same way for huge numbers.
        QTest::newRow("negative") << QJsonObject{{"userId", -42}} << "-42" << false;
        QTest::newRow("beyond exact numbers")
            << QJsonObject{{"userId", 1e300}} << "1e+300" << false;
        QTest::newRow("text with a blank") << QJsonObject{{"userId", " 42"}} << "42" << false;
        // Two empty texts are equal, but equality is not enough: an empty id belongs to nobody.
        QTest::newRow("empty text") << QJsonObject{{"userId", ""}} << "" << false;
        QTest::newRow("true") << QJsonObject{{"userId", true}} << "1" << false;
        QTest::newRow("an array") << QJsonObject{{"userId", QJsonArray{42}}} << "42" << false;
    }
    void ownPosts()
    {
        QFETCH(QJsonObject, post);
        QFETCH(QString, ownUserId);
        QTEST(aicirclerules::isOwnPost(post, ownUserId), "own");
    }

    void replyLines()
    {
        // Four replies give three lines, because the one with empty content is dropped. A missing
        // nickname still leaves the colon. In the last nickname the direction override U+202E
        // vanishes and the line break becomes a blank, while the content keeps its own line break
        // and its literal %1.
        const QJsonArray replies{
            QJsonObject{{"nickName", "小林"}, {"content", "好看"}},
            QJsonObject{{"nickName", "王老师"}, {"content", ""}},
            QJsonObject{{"content", "没有名字"}},
            QJsonObject{{"nickName", "a\u202Eb\nc"}, {"content", "%1 第二行\n"}},
        };
        QCOMPARE(aicirclerules::replyLines(replies),
                 QStringList({"小林：好看", "：没有名字", "ab c：%1 第二行\n"}));
    }

    void postTimes_data()
    {
        QTest::addColumn<QString>("createTime");
        QTest::addColumn<QString>("shown");
        // The text is cut to 16 characters, which drops the seconds, and the T becomes a blank.
        QTest::newRow("long") << "2024-05-02T18:20:30"
                              << "2024-05-02 18:20";
        QTest::newRow("sixteen") << "2024-05-02T18:20"
                                 << "2024-05-02 18:20";
        // The T is replaced even in a short text, and the blank left at the end is not trimmed.
        QTest::newRow("short") << "2024T"
                               << "2024 ";
        QTest::newRow("empty") << ""
                               << "";
    }
    void postTimes()
    {
        QFETCH(QString, createTime);
        QTEST(aicirclerules::postTimeText(createTime), "shown");
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the .moc include has to follow its definition.
NUVARIN_TEST_MAIN(TestAiCircleRules)
#include "tst_aicirclerules.moc"
