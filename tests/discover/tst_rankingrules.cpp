// The ranking board's readers, error texts, parsers, time helpers, board application and content
// fingerprint.
#include "core/Clock.h"
#include "discover/RankingRules.h"
#include "support/TestMain.h"

#include <QJsonDocument>

using namespace rankingrules;

namespace {

// Text that does not parse, or whose top level is not an object, yields an empty object instead of
// an error. A typo in a raw literal therefore shows up as a "missing" or "absent" result, not as a
// parse failure.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The success envelope the board rules unwrap: a numeric code 200 with the payload under "data".
QJsonObject ok(const QJsonValue &data)
{
    return {{"code", 200}, {"data", data}};
}

// Coins follow the rank, so row 2 has 200. An undefined userId leaves the key out altogether,
// while a null one would be stored as JSON null; an empty prize also leaves its key out.
QJsonObject row(int rank, const QString &name, const QJsonValue &userId,
                const QString &prize = QString())
{
    QJsonObject o{{"rank", rank}, {"nickname", name}, {"totalCoins", 100 * rank}};
    if (!userId.isUndefined())
        o.insert("userId", userId);
    if (!prize.isEmpty())
        o.insert("prize", prize);
    return o;
}

// The period key is fixed, and boardRows checks that it reaches state.meta.
QJsonObject boardOf(const QJsonArray &rows)
{
    return ok(QJsonObject{{"meta", QJsonObject{{"periodKey", "2026-06-10"}}}, {"list", rows}});
}

// Same envelope as boardOf but without "meta", for the top-three reply.
QJsonObject topOf(const QJsonArray &rows)
{
    return ok(QJsonObject{{"list", rows}});
}

QStringList ids(const BoardState &state)
{
    QStringList list;
    for (const RankEntry &entry : state.entries)
        list.append(entry.userId);
    return list;
}

} // namespace

// Each private slot is a test. Where a slot has a _data partner, Qt Test runs it once per table
// row; QFETCH and QTEST find the columns by name, and the C++ type fetched must match the column's
// type. Several slots share the name of the function they test, and inside the class that name
// finds the slot, so those calls need the rankingrules:: prefix. The board tests drive everything
// through applyBoard on a local BoardState, so no state passes from one test to the next.
class TestRankingRules : public QObject
{
    Q_OBJECT

private slots:
    void readApiCode_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<int>("code");
        QTest::newRow("text 200") << R"({"code":"200"})" << true << 200;
        // The fraction is cut before the comparison, so 200.9 counts as 200 and succeeds. Code 0
        // is the other success value; 201 is not one.
        QTest::newRow("200.9") << R"({"code":200.9})" << true << 200;
        QTest::newRow("0") << R"({"code":0})" << true << 0;
        QTest::newRow("201") << R"({"code":201})" << false << 201;
        // When no number can be read, the code is overwritten with -1, the same for bad text, a
        // missing key and null.
        QTest::newRow("not a number") << R"({"code":"OK"})" << false << -1;
        QTest::newRow("missing") << R"({"data":{}})" << false << -1;
        QTest::newRow("null") << R"({"code":null})" << false << -1;
    }
    void readApiCode()
    {
        QFETCH(QString, body);
        // No row expects 12345, so a reader that forgets to write the code fails on every row.
        int code = 12345;
        QTEST(rankingrules::readApiCode(json(body.toUtf8()), &code), "success");
        QTEST(code, "code");
    }

    void readInt64_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("read");
        QTest::addColumn<qint64>("value"); // 7 when unchanged
        QTest::newRow("number") << R"({"v":12})" << true << qint64(12);
        // Cut towards zero: -2.7 becomes -2, not -3.
        QTest::newRow("negative fraction") << R"({"v":-2.7})" << true << qint64(-2);
        // 9000000000 does not fit in 32 bits, so this row fails if the text is read through an
        // int.
        QTest::newRow("text") << R"({"v":"9000000000"})" << true << qint64(9000000000);
        // The whole text must be a number; the leading 12 is not accepted on its own.
        QTest::newRow("bad text") << R"({"v":"12a"})" << false << qint64(7);
        QTest::newRow("bool") << R"({"v":true})" << false << qint64(7);
        QTest::newRow("absent") << R"({})" << false << qint64(7);
    }
    void readInt64()
    {
        QFETCH(QString, body);
        // No successful row expects 7, so an untouched value can be told from one that was read.
        qint64 value = 7;
        QTEST(rankingrules::readInt64(json(body.toUtf8()), "v", value), "read");
        QTEST(value, "value");
    }

    void pickStringAndText_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("string");
        QTest::addColumn<QString>("text");
        // Keys are tried in list order. A value of only spaces counts as empty and is passed over,
        // but the value finally chosen keeps its surrounding spaces.
        QTest::newRow("blank and empty skipped")
            << R"({"nickname":"  ","nickName":"","name":" 小明 "})" << " 小明 " << " 小明 ";
        // The two readers differ on numbers. pickString formats with six significant digits, which
        // ruins an eight-digit id; pickText writes out the whole digits, so ids have to go through
        // it.
        QTest::newRow("eight-digit id") << R"({"nickname":12345678})" << "1.23457e+07"
                                        << "12345678";
        // pickText drops the fraction, giving 1250000, where pickString gives 1.25e+06.
        QTest::newRow("a million and a quarter") << R"({"name":1250000.25})" << "1.25e+06"
                                                 << "1250000";
        QTest::newRow("12.5") << R"({"name":12.5})" << "12.5" << "12";
        // Booleans, arrays and null are skipped like blanks, and with no key left the result is
        // empty.
        QTest::newRow("other types pass") << R"({"nickname":true,"nickName":[1],"name":null})"
                                          << "" << "";
    }
    void pickStringAndText()
    {
        QFETCH(QString, body);
        const QStringList keys{"nickname", "nickName", "name"};
        QTEST(pickString(json(body.toUtf8()), keys), "string");
        QTEST(pickText(json(body.toUtf8()), keys), "text");
    }

    void readBools_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("value");
        QTest::addColumn<bool>("present");
        // Text is trimmed and compared without regard to case.
        QTest::newRow("TRUE and a space") << R"({"v":"TRUE "})" << true << true;
        QTest::newRow("text 1") << R"({"v":"1"})" << true << true;
        // Text that is not recognised is false, yet the key still counts as present.
        QTest::newRow("yes") << R"({"v":"yes"})" << false << true;
        QTest::newRow("0.0") << R"({"v":0.0})" << false << true;
        QTest::newRow("2") << R"({"v":2})" << true << true;
        // A null value also counts as present, so readBoolIfPresent overwrites the target with
        // false. Only a missing key leaves it alone.
        QTest::newRow("null") << R"({"v":null})" << false << true;
        QTest::newRow("bool") << R"({"v":true})" << true << true;
        QTest::newRow("absent") << R"({})" << false << false;
    }
    void readBools()
    {
        QFETCH(QString, body);
        QFETCH(bool, present);
        const QJsonObject o = json(body.toUtf8());
        QTEST(readBool(o, "v"), "value");
        // Starting from true shows both effects: a present false value must change it, and an
        // absent key must not. In the absent row the "value" column applies to readBool alone.
        bool out = true;
        QCOMPARE(readBoolIfPresent(o, "v", out), present);
        if (present)
            QTEST(out, "value");
        else
            QVERIFY(out); // left as it was
    }

    void secureUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("secured");
        QTest::newRow("padded http") << "  http://a.test/x.png " << "https://a.test/x.png";
        // The scheme is matched case-sensitively, so an upper-case HTTP address comes back
        // unchanged.
        QTest::newRow("upper-case HTTP") << "HTTP://a.test/x.png" << "HTTP://a.test/x.png";
        QTest::newRow("https") << "https://a.test/x.png" << "https://a.test/x.png";
        QTest::newRow("empty") << "" << "";
    }
    void secureUrl()
    {
        QFETCH(QString, url);
        QTEST(rankingrules::secureUrl(url), "secured");
    }

    void errorMessage_data()
    {
        QTest::addColumn<QString>("body"); // "null": no body
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        // "message" is taken before "msg" and shown untrimmed.
        QTest::newRow("message as stored") << R"({"message":"  稍后 ","msg":"x"})" << 0 << "  稍后 ";
        // A "msg" with an underscore is not shown to the user; the text is chosen from code 404
        // instead.
        QTest::newRow("underscore msg skipped") << R"({"msg":"NOT_FOUND","code":404})" << 0
                                                << "排行榜服务暂不可用（接口未部署），请稍后再试";
        QTest::newRow("plain msg") << R"({"msg":"活动已结束"})" << 0 << "活动已结束";
        QTest::newRow("empty body") << "{}" << 0 << "网络异常，请稍后重试";
        QTest::newRow("503") << R"({"code":503})" << 0 << "排行榜服务异常，请稍后再试";
        // The body's -2 does not replace the status passed in, so the text for 429 is used. In the
        // 503 row above, the body's code does decide.
        QTest::newRow("-2 keeps 429") << R"({"code":-2})" << 429 << "操作太频繁，请稍后再试";
        QTest::newRow("422") << R"({"code":"422"})" << 0 << "请求参数有误，请稍后再试";
        QTest::newRow("no body, 500") << "null" << 500 << "排行榜服务异常，请稍后再试";
        QTest::newRow("no body, -1") << "null" << -1 << "网络异常，请稍后重试";
    }
    void errorMessage()
    {
        QFETCH(QString, body);
        QFETCH(int, status);
        const QJsonObject o = json(body.toUtf8());
        // A null pointer means no body at all, which differs from the empty object in the "{}"
        // row. json("null") also gives an empty object, so the pointer has to be chosen here from
        // the text.
        QTEST(rankingrules::errorMessage(body == "null" ? nullptr : &o, status), "text");
    }

    void parseIsoDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("msAfter"); // after 2024-05-01T00:00:00Z
        // 08:00 at +08:00 is midnight UTC, hence 0 ms after the base.
        QTest::newRow("plus eight") << "2024-05-01T08:00:00+08:00" << true << qint64(0);
        QTest::newRow("space and Z") << " 2024-05-01 00:00:00Z " << true << qint64(0);
        // A time without a zone is read as UTC, not as local time.
        QTest::newRow("no zone") << "2024-05-01T00:00:00" << true << qint64(0);
        // The offset is subtracted: 22:30 minus (-1:30) is 24:00 on 30 April, which is the base.
        QTest::newRow("minus, no colon") << "2024-04-30T22:30:00-0130" << true << qint64(0);
        // The digits after the point are a decimal fraction, not a count of milliseconds: .5 is
        // 500 ms and .05 is 50 ms.
        QTest::newRow("fraction 5") << "2024-05-01T00:00:00.5Z" << true << qint64(500);
        QTest::newRow("fraction 05") << "2024-05-01T00:00:00.05z" << true << qint64(50);
        QTest::newRow("fraction 123") << "2024-05-01T00:00:00.123" << true << qint64(123);
        QTest::newRow("no seconds") << "2024-05-01T00:00Z" << false << qint64(0);
        QTest::newRow("one-digit month") << "2024-5-01T00:00:00Z" << false << qint64(0);
        QTest::newRow("blank in the zone") << "2024-05-01T08:00:00+08: 00" << false << qint64(0);
        // The shape is right but the day does not exist; it is refused, not rolled over into
        // March. Hour 24 is refused in the same way.
        QTest::newRow("30 February") << "2024-02-30T00:00:00Z" << false << qint64(0);
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z" << false << qint64(0);
        QTest::newRow("empty") << "  " << false << qint64(0);
    }
    void parseIsoDateTime()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, msAfter);
        const qint64 base = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        // Starts as the opposite of the expected flag, so the parser must write it on success and
        // on failure.
        bool ok = !valid;
        const qint64 ms = rankingrules::parseIsoDateTime(text, &ok);
        QCOMPARE(ok, valid);
        // A failure returns 0, which is also the valid time 1970-01-01T00:00:00Z, so only the flag
        // tells the two apart.
        QCOMPARE(ms, valid ? base + msAfter : 0);
    }

    void formatInZone()
    {
        const qint64 ms = QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
        QCOMPARE(rankingrules::formatInZone(ms, "Asia/Tokyo", "MM-dd HH:mm"), "05-01 09:00");
        // An unknown zone falls back to eight hours ahead of UTC, so midnight shows as 08:00.
        QCOMPARE(rankingrules::formatInZone(ms, "Nowhere/City", "M月d日 HH:mm"), "5月1日 08:00");
    }

    void countdownText_data()
    {
        QTest::addColumn<qint64>("leftMs");
        QTest::addColumn<QString>("text");
        // Less than one whole second gives an empty text, as does a time already past.
        QTest::newRow("999 ms") << qint64(999) << "";
        QTest::newRow("past") << qint64(-5000) << "";
        QTest::newRow("1000 ms") << qint64(1000) << "0 分 1 秒";
        QTest::newRow("5 min 7 s") << qint64(307000) << "5 分 7 秒";
        QTest::newRow("3599 s") << qint64(3599000) << "59 分 59 秒";
        // From 3600 s on, an hours part is added; one second earlier the text is still minutes and
        // seconds.
        QTest::newRow("3600 s") << qint64(3600000) << "1 时 0 分 0 秒";
        QTest::newRow("a day less a second") << qint64(86399000) << "23 时 59 分 59 秒";
        // From a full day on, the seconds are dropped and minutes become the last part.
        QTest::newRow("a day") << qint64(86400000) << "1 天 0 时 0 分";
        // 3723 s is 1 h 2 min 3 s; the 3 s do not appear.
        QTest::newRow("two days and a bit") << qint64(2 * 86400000LL + 3723000) << "2 天 1 时 2 分";
    }
    void countdownText()
    {
        QFETCH(qint64, leftMs);
        const QDateTime now(QDate(2026, 6, 10), QTime(12, 0), Qt::UTC);
        // countdownText takes an end time and measures it against the clock, so the clock is fixed
        // to make the remaining time exactly leftMs.
        clock::setNow(now);
        const QString text = rankingrules::countdownText(now.toMSecsSinceEpoch() + leftMs);
        // Reset before the check: a failing QTEST returns from the slot at once, and the fixed
        // time would then leak into later tests.
        clock::reset();
        QTEST(text, "text");
    }

    void parseConfig_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("avatar");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("zone");
        QTest::newRow("defaults") << "{}" << "金币冲榜" << true << true << "Asia/Shanghai";
        QTest::newRow("ui showAvatar text 0")
            << R"({"ui":{"showAvatar":"0"}})" << "金币冲榜" << false << true << "Asia/Shanghai";
        // An empty "ui" is treated as if it were not there, so the title is read from the top
        // level.
        QTest::newRow("empty ui, top-level title")
            << R"({"ui":{},"boardTitle":"周榜"})" << "周榜" << true << true << "Asia/Shanghai";
        // Once "ui" holds something, the title is read from it alone. With no title there the
        // default is used, not the top-level 周榜.
        QTest::newRow("ui without title hides the top-level one")
            << R"({"ui":{"showRechargeSplit":false},"boardTitle":"周榜"})" << "金币冲榜" << true
            << false << "Asia/Shanghai";
        // The top-level showAvatar is ignored, so the flag keeps its default true, although "ui"
        // does not set it.
        QTest::newRow("top-level flags ignored, ui zone")
            << R"({"showAvatar":false,"ui":{"timezone":"Asia/Tokyo","boardTitle":"榜"}})" << "榜"
            << true << true << "Asia/Tokyo";
        // The zone goes the other way round from the title: the top level wins, and "ui" is only
        // the fallback.
        QTest::newRow("top-level zone first")
            << R"({"timezone":"UTC","ui":{"timezone":"Asia/Tokyo"}})" << "金币冲榜" << true << true
            << "UTC";
    }
    void parseConfig()
    {
        QFETCH(QString, data);
        const RankConfig config = rankingrules::parseConfig(json(data.toUtf8()));
        QTEST(config.boardTitle, "title");
        QTEST(config.showAvatar, "avatar");
        QTEST(config.showRechargeSplit, "split");
        QTEST(config.timezone, "zone");
    }

    void parseActivities()
    {
        // Of the four elements, the one without an id and the one that is not an object are
        // dropped. The other two use different key names for the id and the name, and both
        // spellings must be read.
        const QJsonArray list = QJsonDocument::fromJson(R"([
            {"activityId":1250000,"name":"冲榜","periodTypes":[" week ","",7],
             "startAt":"2024-05-01T00:00:00Z","rankSize":"20"},
            {"name":"没有编号"},
            {"id":"a2","activityName":"第二","periodTypes":[]},
            "not an object"
        ])").array();
        const QList<RankActivity> activities = rankingrules::parseActivities(list);
        // Checked before any indexing, since a failed QCOMPARE leaves the slot and so prevents an
        // out-of-range access below.
        QCOMPARE(activities.size(), 2);
        // The numeric id keeps its plain digits, not 1.25e+06.
        QCOMPARE(activities[0].id, "1250000");
        // " week " is trimmed, while the empty text and the number 7 are dropped.
        QCOMPARE(activities[0].periodTypes, QStringList{"week"});
        QVERIFY(activities[0].hasStartAt);
        QVERIFY(!activities[0].hasEndAt);
        QVERIFY(activities[0].hasRankSize);
        QCOMPARE(activities[0].rankSize, 20);
        QCOMPARE(activities[1].name, "第二");
        // An empty period list falls back to "day", so an activity always has a period to ask for.
        QCOMPARE(activities[1].periodTypes, QStringList{"day"});
    }

    void parseMyRankAndMeta()
    {
        const MyRank mine = parseMyRank(json(R"({"ranked":"true","rank":"5","totalCoins":9000000000})"));
        QVERIFY(mine.ranked);
        QVERIFY(mine.hasRank);
        QCOMPARE(mine.rank, 5);
        QCOMPARE(mine.totalCoins, qint64(9000000000));
        // rankNo is preferred over rank when both are there.
        QCOMPARE(parseMyRank(json(R"({"rankNo":2,"rank":5})")).rank, 2);
        QVERIFY(!parseMyRank(json("{}")).hasRank);

        const QJsonObject o = json(R"({"periodKey":"w23","windowClipped":null,"rankSize":4294967297,
                                      "computedAt":"2024-05-01T00:00:00Z"})");
        const BoardMeta meta = parseBoardMeta(&o);
        QCOMPARE(meta.periodKey, "w23");
        // As in readBools, null counts as present and false.
        QVERIFY(meta.hasWindowClipped);
        QVERIFY(!meta.windowClipped);
        QCOMPARE(meta.rankSize, 1); // the low 32 bits
        QVERIFY(meta.hasComputedAt);
        QVERIFY(!meta.fromSnapshot);
        // A null pointer is accepted and gives a meta with nothing marked as present.
        QVERIFY(!parseBoardMeta(nullptr).hasRankSize);
    }

    void boardRows()
    {
        BoardState state;
        // The first row has no nickname, a uid of 0, a padded http avatar and more coins than 32
        // bits hold. The empty second row must be dropped, so two entries remain.
        const QJsonArray rows{
            QJsonObject{{"rank", 1}, {"uid", 0}, {"avatar", " http://a.test/1.png"},
                        {"totalCoins", 4294967296.0 + 5}},
            QJsonObject{},
            QJsonObject{{"rank", 2}, {"nickName", "二"}, {"userId", 12345678}},
        };
        // The arguments after the state are the board reply, the top-three reply, the "me" reply,
        // the keep flag and the user's own id. An empty object stands for a reply that did not
        // come.
        rankingrules::applyBoard(state, boardOf(rows), {}, {}, false, QString());
        QCOMPARE(state.entries.size(), 2);
        QCOMPARE(state.entries[0].nickname, "上榜用户");
        // A uid of 0 means no user, so the id stays empty instead of becoming "0".
        QCOMPARE(state.entries[0].userId, "");
        QCOMPARE(state.entries[0].avatarUrl, "https://a.test/1.png");
        // Only the low 32 bits are kept: 4294967296 + 5 becomes 5.
        QCOMPARE(state.entries[0].totalCoins, 5);
        QCOMPARE(state.entries[1].userId, "12345678");
        QVERIFY(state.hasBoard);
        QCOMPARE(state.meta.periodKey, "2026-06-10");
    }

    // The top-three reply supplies a podium row's id when the names agree (or it has none); the
    // user's own row is left without id.
    void topThreeMerge_data()
    {
        QTest::addColumn<QJsonValue>("rowId"); // undefined: none
        QTest::addColumn<QString>("topName");
        QTest::addColumn<QString>("myUserId");
        QTest::addColumn<QString>("id");
        QTest::newRow("same name") << QJsonValue() << "甲" << "" << "u1";
        QTest::newRow("other name") << QJsonValue() << "乙" << "" << "";
        // A top entry without a name cannot disagree, so its u1 replaces even the row's own u9.
        QTest::newRow("top without name") << QJsonValue("u9") << "" << "" << "u1";
        // The names agree, so the id would be u1, but that is the user's own id and is cleared.
        QTest::newRow("own row") << QJsonValue() << "甲" << "u1" << "";
        // The own id is cleared also when it came with the row itself and the top-three names
        // disagree.
        QTest::newRow("own row, own id") << QJsonValue("u1") << "乙" << "u1" << "";
    }
    void topThreeMerge()
    {
        QFETCH(QJsonValue, rowId);
        QFETCH(QString, topName);
        QFETCH(QString, myUserId);
        BoardState state;
        // QJsonValue() is null, not undefined. Without this step row() would insert a null userId
        // instead of leaving the key out.
        const QJsonValue id = rowId.isNull() ? QJsonValue(QJsonValue::Undefined) : rowId;
        const QJsonObject board = boardOf({row(1, "甲", id), row(2, "丙", QJsonValue("u2"))});
        QJsonObject top{{"rank", 1}, {"userId", "u1"}};
        if (!topName.isEmpty())
            top.insert("nickname", topName);
        // The second top entry has a rank but neither name nor id, and it must not wipe the u2
        // that row 2 already has.
        rankingrules::applyBoard(state, board, topOf({top, QJsonObject{{"rank", 2}}}), {}, false,
                                 myUserId);
        QTEST(state.entries[0].userId, "id");
        QCOMPARE(state.entries[1].userId, "u2");
    }

    // What a failed board keeps, and how "me" is read on every result.
    void failedBoards()
    {
        BoardState state;
        rankingrules::applyBoard(state, boardOf({row(1, "甲", QJsonValue("u1"))}), {},
                                 ok(QJsonObject{{"ranked", true}, {"rankNo", 3}, {"totalCoins", 7}}),
                                 false, QString());
        QCOMPARE(state.myRank.rank, 3);
        // Set by hand so that the next call has something to clear; a failed board must end the
        // loading state too.
        state.boardLoading = true;
        // With keep: the rows stay under the stale notice; a failed "me" makes the user unranked.
        rankingrules::applyBoard(state, json(R"({"code":500})"), {}, json(R"({"code":1})"), true,
                                 QString());
        QVERIFY(!state.boardLoading);
        QCOMPARE(state.staleNotice, "最新数据没拉到，当前是上次结果 · 下拉可重试");
        QCOMPARE(state.errorText, "");
        QCOMPARE(state.entries.size(), 1);
        QVERIFY(!state.myRank.ranked);
        QCOMPARE(state.myRank.rank, 0);
        // Without keep: the error text of the body, with status 0.
        rankingrules::applyBoard(state, json(R"({"code":429})"), {}, {}, false, QString());
        QCOMPARE(state.errorText, "操作太频繁，请稍后再试");
        // The rows survive without keep as well; the flag only decides between the stale notice
        // and the error text.
        QCOMPARE(state.entries.size(), 1);
        // A good result clears both.
        rankingrules::applyBoard(state, boardOf({}), {}, {}, false, QString());
        QCOMPARE(state.errorText, "");
        QCOMPARE(state.staleNotice, "");
        // A successful reply with an empty list does empty the board, unlike a failed one.
        QVERIFY(state.entries.isEmpty());
    }

    void fingerprint()
    {
        const RankConfig config;
        const QJsonObject board = boardOf({row(1, "甲", QJsonValue("u1"), "100 元")});
        // Two separate states filled from the same reply must give the same signature, so it
        // depends on content alone.
        BoardState a;
        BoardState b;
        rankingrules::applyBoard(a, board, {}, {}, false, QString());
        rankingrules::applyBoard(b, board, {}, {}, false, QString());
        const QString signature = contentSignature("day", a, config);
        QCOMPARE(contentSignature("day", b, config), signature);
        // The avatar address is not part of the signature, so a change of picture alone does not
        // count as new content; the prize below does.
        b.entries[0].avatarUrl = "https://a.test/other.png";
        QCOMPARE(contentSignature("day", b, config), signature);
        b.entries[0].prize = "200 元";
        QVERIFY(contentSignature("day", b, config) != signature);
        // a has not been changed since its signature was taken, so the notice alone causes the
        // difference.
        a.staleNotice = "x";
        QVERIFY(contentSignature("day", a, config) != signature);
        // The period counts even when both boards are empty.
        QVERIFY(contentSignature("week", BoardState(), config) !=
                contentSignature("day", BoardState(), config));
    }
    // Rows or a board once shown win over the loading and error pages.
    void statePage_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("noActivity");
        QTest::addColumn<bool>("entries");
        QTest::addColumn<bool>("hasBoard");
        // As the rows show, 0 is the loading page, 1 the error page, 2 the no-activity page and 3
        // the board.
        QTest::addColumn<int>("page");
        QTest::newRow("first load") << true << "" << false << false << false << 0;
        // Loading wins over an error left from an earlier try, so a retry shows the loading page.
        QTest::newRow("loading over an old error") << true << "x" << false << false << false << 0;
        QTest::newRow("loading with a board") << true << "" << false << false << true << 3;
        QTest::newRow("loading with rows") << true << "" << false << true << false << 3;
        QTest::newRow("error") << false << "x" << false << false << false << 1;
        QTest::newRow("error with a board") << false << "x" << false << false << true << 3;
        QTest::newRow("no activity") << false << "" << true << false << false << 2;
        // Having no activity wins even over rows and a board already shown, which loading and
        // errors do not.
        QTest::newRow("no activity with a board") << false << "" << true << true << true << 2;
        QTest::newRow("board") << false << "" << false << true << true << 3;
        // With nothing set at all, the board page is the default.
        QTest::newRow("activity, no board yet") << false << "" << false << false << false << 3;
    }
    void statePage()
    {
        QFETCH(bool, loading);
        QFETCH(QString, error);
        QFETCH(bool, noActivity);
        QFETCH(bool, entries);
        QFETCH(bool, hasBoard);
        QTEST(rankingrules::statePage(loading, error, noActivity, entries, hasBoard), "page");
    }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included after
// the class; without that include the program does not link.
NUVARIN_TEST_MAIN(TestRankingRules)
#include "tst_rankingrules.moc"
