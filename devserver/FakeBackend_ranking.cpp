/*
 * Answers ranking requests from prepared replies, keyed by a short call name taken from the
 * request path. A reply is either queued, used once and in order, or standing, given again each
 * time. Tests can set both kinds and read back the logged requests of a call, while
 * installDemoRanking fills in a full set of standing replies. The user lookup goes through
 * chatAccountsByUserId first and falls back on the accounts held here, and unlike the ranking
 * calls it needs a session.
 */
#include "devserver/FakeBackend.h"

#include <QDateTime>
#include <QJsonArray>

// The ranking service: public, read-only, answering in the back end's envelope; and the user
// lookup that turns a ranking user id into a chat account.

namespace {

const QString kDemoActivity = QStringLiteral("act-2026");

// Drops the activity id so that replies need not name it: board/act-2026 gives board,
// board/act-2026/top gives top, me/act-2026 gives me. Other paths, such as activities or config,
// are their own call name.
QString callOf(const QString &path)
{
    const QString rest = path.mid(FakeBackend::rankingPrefix().size());
    if (rest.startsWith(QLatin1String("board/")))
        return rest.endsWith(QLatin1String("/top")) ? QStringLiteral("top") : QStringLiteral("board");
    if (rest.startsWith(QLatin1String("me/")))
        return QStringLiteral("me");
    return rest;
}

// Each row has 400 recharged and 100 other coins fewer than the one above, so the total falls by
// 500 and stays their sum: row 3 has 4200 + 1000 = 5200. Up to 13 rows keep the coins from going
// negative. The first three prizes are 300, 200 and 100, the rest empty, and names repeat after
// eight rows.
QJsonArray demoRows(int count)
{
    static const char *const kNames[] = {"星河", "晚风", "小鹿", "阿青", "木子", "橘猫", "远山", "白桃"};
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        rows.append(QJsonObject{{"rank", i + 1},
                                {"nickname", QString::fromUtf8(kNames[i % 8])},
                                {"userId", QString::number(20001 + i)},
                                {"rechargeCoins", 5000 - 400 * i},
                                {"nonrechargeCoins", 1200 - 100 * i},
                                {"totalCoins", 6200 - 500 * i},
                                {"prize", i < 3 ? QStringLiteral("%1 元").arg(300 - 100 * i)
                                                : QString()}});
    }
    return rows;
}

} // namespace

QString FakeBackend::rankingPrefix()
{
    return QStringLiteral("/paihangbang/api/public/");
}

// Replaces the standing reply of this call. A key with a period, such as board:month, applies to
// requests for that period alone.
void FakeBackend::setRankingReply(const QString &call, const FakeReply &reply)
{
    rankingReplies.insert(call, reply);
}

// Queued replies come before standing ones, those of a period included, so a test can script a
// passing failure and let the normal answer return after it.
void FakeBackend::queueRankingReply(const QString &call, const FakeReply &reply)
{
    queuedRankingReplies[call].append(reply);
}

// Filters the log by call name, so requests for different activities or periods of the same call
// come back together, in logged order.
QList<RecordedRequest> FakeBackend::rankingRequests(const QString &call) const
{
    QList<RecordedRequest> found;
    for (const RecordedRequest &request : log) {
        if (request.path.startsWith(rankingPrefix()) && callOf(request.path) == call)
            found.append(request);
    }
    return found;
}

FakeReply FakeBackend::rankingAnswer(const QString &call)
{
    // Taken by reference, because takeFirst must use up the entry in the map itself; a call not
    // seen before gets an empty queue here.
    QList<FakeReply> &queued = queuedRankingReplies[call];
    if (!queued.isEmpty())
        return queued.takeFirst();
    return rankingReplies.value(call, FakeReply::envelope(404, QStringLiteral("not found")));
}

void FakeBackend::installRankingRoutes()
{
    routePrefix("GET", rankingPrefix(), [this](const RecordedRequest &request) {
        const QString call = callOf(request.path);
        // The order is queued reply, standing reply of the period, standing reply of the call,
        // then 404. With periodType=month the board call looks for board:month, and a request
        // without a period skips that step.
        const QString period = request.query.queryItemValue(QStringLiteral("periodType"),
                                                             QUrl::FullyDecoded);
        // A standing reply of one period ("board:month") comes before the call's own.
        if (!period.isEmpty() && queuedRankingReplies.value(call).isEmpty() &&
            rankingReplies.contains(call + QLatin1Char(':') + period))
            return rankingReplies.value(call + QLatin1Char(':') + period);
        return rankingAnswer(call);
    });
    routePrefix("GET", QStringLiteral("/user/details/userid/"),
                signedIn([this](FakeAccount *, const RecordedRequest &request) {
                    const QString userId = request.path.section(QLatin1Char('/'), -1);
                    // An entry in the map wins over the accounts: the loop below assigns only
                    // while accid is empty, which also makes the first matching account the one
                    // used.
                    QString accid = chatAccountsByUserId.value(userId);
                    // Accounts of the stand-in answer for themselves.
                    for (const FakeAccount &account : accounts) {
                        if (accid.isEmpty() && QString::number(account.userId) == userId)
                            accid = account.accid;
                    }
                    if (accid.isEmpty())
                        return FakeReply::envelope(404, QStringLiteral("用户不存在"));
                    return FakeReply::ok(QJsonObject{{"userId", userId}, {"nimAccount", accid}});
                }));
}

void FakeBackend::installDemoRanking()
{
    // Times are fixed once, when the demo is installed. The activity runs from 10 days before to
    // 20 days after that moment, so it is under way.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString start = now.addDays(-10).toString(Qt::ISODate);
    const QString end = now.addDays(20).toString(Qt::ISODate);
    setRankingReply(QStringLiteral("activities"),
                    FakeReply::ok(QJsonArray{QJsonObject{{"id", kDemoActivity},
                                                         {"name", QStringLiteral("冬日金币冲榜")},
                                                         {"startAt", start},
                                                         {"endAt", end},
                                                         {"periodTypes", QJsonArray{"day", "week", "month"}},
                                                         {"rankSize", 8}}}));
    setRankingReply(QStringLiteral("config"),
                    FakeReply::ok(QJsonObject{{"timezone", "Asia/Shanghai"},
                                              {"ui", QJsonObject{{"boardTitle", QStringLiteral("金币冲榜")},
                                                                 {"showAvatar", true},
                                                                 {"showRechargeSplit", true}}}}));
    // Builds one board answer. An empty opensAt keeps the activity's own start, and an empty
    // emptyReason leaves that key out of meta altogether.
    const auto board = [&](const QString &period, const QJsonArray &rows,
                           const QString &emptyReason, const QString &opensAt) {
        QJsonObject meta{{"activityId", kDemoActivity},
                         {"activityName", QStringLiteral("冬日金币冲榜")},
                         {"periodType", period},
                         {"periodKey", period + QStringLiteral("-demo")},
                         {"computedAt", now.toString(Qt::ISODate)},
                         {"rankSize", 8},
                         {"timezone", "Asia/Shanghai"},
                         {"activityStartAt", opensAt.isEmpty() ? start : opensAt},
                         {"activityEndAt", end}};
        if (!emptyReason.isEmpty())
            meta.insert("emptyReason", emptyReason);
        return FakeReply::ok(QJsonObject{{"meta", meta}, {"list", rows}});
    };
    // The three periods show different states: a full board of 8 rows matching rankSize, a short
    // one of 5, and an empty one that gives a reason and opens in two days. They are stored per
    // period, so no plain board reply is set here.
    setRankingReply(QStringLiteral("board:day"), board(QStringLiteral("day"), demoRows(8), {}, {}));
    setRankingReply(QStringLiteral("board:week"), board(QStringLiteral("week"), demoRows(5), {}, {}));
    setRankingReply(QStringLiteral("board:month"),
                    board(QStringLiteral("month"), {}, QStringLiteral("月榜尚未开始，敬请期待"),
                          now.addDays(2).toString(Qt::ISODate)));
    setRankingReply(QStringLiteral("top"), FakeReply::ok(QJsonObject{{"list", demoRows(3)}}));
    setRankingReply(QStringLiteral("me"),
                    FakeReply::ok(QJsonObject{{"ranked", false}, {"totalCoins", 120}}));
    // Covers ids 20001 to 20008, the same ones demoRows gives its eight rows, so each demo row
    // leads to a chat account. Keep the two ranges in step.
    for (int i = 0; i < 8; ++i)
        chatAccountsByUserId.insert(QString::number(20001 + i), QStringLiteral("demo_friend_a"));
}
