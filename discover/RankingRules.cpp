/*
 * Turns loosely typed JSON replies into plain records and folds a board load into a BoardState.
 * The value readers at the bottom of the chain accept a number or its text form and report absence
 * through a flag, an empty string or an untouched output. The parsers build on them and fill gaps
 * with defaults. applyBoard joins the board, top-three and own-rank replies in a fixed order:
 * parse the rows, merge ids, clear the user's own id, then publish. The functions hold no state
 * between calls; the countdown also depends on the current clock.
 */
#include "discover/RankingRules.h"

#include "core/Clock.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace rankingrules {

namespace {

const QString kStaleNotice = QStringLiteral("最新数据没拉到，当前是上次结果 · 下拉可重试");
const QString kUnnamedEntry = QStringLiteral("上榜用户");
const QString kDefaultZone = QStringLiteral("Asia/Shanghai");
constexpr qint64 kDayMs = 86400000;

const QStringList kNameKeys = {QStringLiteral("nickname"), QStringLiteral("nickName"),
                               QStringLiteral("name")};
const QStringList kUserIdKeys = {QStringLiteral("userId"), QStringLiteral("uid")};

// Drops the fraction towards zero, so 12.9 gives 12 and -12.9 gives -12. The limit lies just
// inside the qint64 range, which keeps the cast defined for huge JSON numbers.
qint64 truncated(double value)
{
    // Out-of-range values saturate rather than overflow.
    constexpr double kLimit = 9.2e18;
    return qint64(std::trunc(qBound(-kLimit, value, kLimit)));
}

// The low 32 bits, sign-extended.
int low32(qint64 value)
{
    // The detour through unsigned types makes the wrap explicit: 4294967297 becomes 1, and
    // 2147483648 becomes -2147483648.
    return int(quint32(quint64(value)));
}

// A missing or unreadable value gives 0, the same as a real 0; callers that must tell them apart
// pass found.
int readLow32(const QJsonObject &o, const QString &key, bool *found = nullptr)
{
    qint64 value = 0;
    const bool ok = readInt64(o, key, value);
    if (found)
        *found = ok;
    return ok ? low32(value) : 0;
}

// Keys are tried in order of preference. A blank string, null or other type moves on to the next
// key, while a number ends the search even when it is 0. Text is returned untrimmed; trimming only
// decides whether it is blank.
QString pick(const QJsonObject &o, const QStringList &keys, bool wholeNumbers)
{
    for (const QString &key : keys) {
        const QJsonValue value = o.value(key);
        if (value.isString() && !value.toString().trimmed().isEmpty())
            return value.toString();
        // The number 1234567 becomes "1234567" as a whole number but "1.23457e+06" with six
        // digits, which is why identifiers have to go through pickText.
        if (value.isDouble()) {
            return wholeNumbers ? QString::number(truncated(value.toDouble()))
                                : QString::number(value.toDouble(), 'g', 6);
        }
    }
    return QString();
}

// An id of 0, sent as a number or as text, means no user and becomes empty, so such a row opens no
// profile.
QString userIdOf(const QJsonObject &o)
{
    const QString id = pickText(o, kUserIdKeys);
    return id == QLatin1String("0") ? QString() : id;
}

// Only ISO text counts as an instant. A numeric value also comes out of pickString as text, but it
// fails the date pattern and leaves has false.
qint64 readInstant(const QJsonObject &o, const QStringList &keys, bool &has)
{
    return parseIsoDateTime(pickString(o, keys), &has);
}

RankEntry parseEntry(const QJsonObject &o)
{
    RankEntry entry;
    entry.rank = readLow32(o, QStringLiteral("rank"));
    entry.nickname = pickString(o, kNameKeys);
    // The placeholder is set before mergeTopThree compares names. A row without a name therefore
    // takes an id from a named top entry only if that name equals the placeholder.
    if (entry.nickname.isEmpty())
        entry.nickname = kUnnamedEntry;
    entry.avatarUrl = secureUrl(pickString(o, {QStringLiteral("avatar"), QStringLiteral("icon")}));
    entry.rechargeCoins = readLow32(o, QStringLiteral("rechargeCoins"));
    entry.nonrechargeCoins = readLow32(o, QStringLiteral("nonrechargeCoins"));
    entry.totalCoins = readLow32(o, QStringLiteral("totalCoins"));
    entry.prize = pickString(o, {QStringLiteral("prize")});
    entry.userId = userIdOf(o);
    return entry;
}

// A missing or non-array "list" yields no objects. Items that are not objects convert to empty
// ones and are dropped here, so parseEntry isn't called for them.
QList<QJsonObject> listObjects(const QJsonObject &data)
{
    QList<QJsonObject> objects;
    for (const QJsonValue &value : data.value(QLatin1String("list")).toArray()) {
        const QJsonObject object = value.toObject();
        if (!object.isEmpty())
            objects.append(object);
    }
    return objects;
}

// The top-three reply supplies or corrects the user ids of the podium rows.
void mergeTopThree(QList<RankEntry> &rows, const QJsonObject &top)
{
    struct TopEntry
    {
        QString nickname;
        QString userId;
    };
    QHash<int, TopEntry> byRank;
    // If two entries carry the same rank, the later one replaces the earlier. Entries without a
    // readable rank land under 0.
    for (const QJsonObject &o : listObjects(dataValue(top).toObject()))
        byRank.insert(readLow32(o, QStringLiteral("rank")), {pickString(o, kNameKeys), userIdOf(o)});
    for (RankEntry &row : rows) {
        const auto it = byRank.constFind(row.rank);
        if (it == byRank.constEnd() || it->userId.isEmpty())
            continue;
        // Board and top three come from separate requests, so rank alone could join two different
        // people. The id is taken only when the names agree or the top entry has none: rank 1 "A"
        // on the board and rank 1 "B" in the top three leaves the row unchanged.
        if (it->nickname.isEmpty() || it->nickname == row.nickname)
            row.userId = it->userId;
    }
}

} // namespace

// Leaves out untouched on failure, so callers can preset a default. The number 12.5 reads as 12,
// but the text "12.5" fails because text must be a whole decimal number.
bool readInt64(const QJsonObject &o, const QString &key, qint64 &out)
{
    const QJsonValue value = o.value(key);
    if (value.isDouble()) {
        out = truncated(value.toDouble());
        return true;
    }
    if (!value.isString())
        return false;
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok, 10);
    if (ok)
        out = number;
    return ok;
}

// A reply without a readable code counts as failed even if it carries data. The empty object that
// stands for a broken or unrequested reply is therefore a failure too.
bool readApiCode(const QJsonObject &body, int *code)
{
    qint64 value = 0;
    const bool read = readInt64(body, QStringLiteral("code"), value);
    const int result = read ? int(value) : -1;
    if (code)
        *code = result;
    return read && (result == 200 || result == 0);
}

QString pickString(const QJsonObject &o, const QStringList &keys)
{
    return pick(o, keys, false);
}

QString pickText(const QJsonObject &o, const QStringList &keys)
{
    return pick(o, keys, true);
}

QJsonValue dataValue(const QJsonObject &body)
{
    return body.value(QLatin1String("data"));
}

// Numbers are true unless 0, and text is true only as "true" or "1" in any case, with outer blanks
// ignored. A missing key, null, array or object is false.
bool readBool(const QJsonObject &o, const QString &key)
{
    const QJsonValue value = o.value(key);
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1");
    }
    return false;
}

// An absent key keeps the caller's default, whereas a present null overwrites it with false.
bool readBoolIfPresent(const QJsonObject &o, const QString &key, bool &out)
{
    if (!o.contains(key))
        return false;
    out = readBool(o, key);
    return true;
}

// Looks for the most specific text first: "message", then "msg", then a text chosen by status. A
// null body leaves only httpStatus to go by.
QString errorMessage(const QJsonObject *body, int httpStatus)
{
    if (body) {
        const QString message = pickString(*body, {QStringLiteral("message")});
        if (!message.isEmpty())
            return message;
        const QString msg = pickString(*body, {QStringLiteral("msg")});
        // An underscore marks msg as a symbolic code rather than a sentence for the user. With
        // code 429 and msg "RATE_LIMIT" the msg is skipped and the 429 text below is returned.
        if (!msg.isEmpty() && !msg.contains(QLatin1Char('_')))
            return msg;
        qint64 code = 0;
        // A non-negative code in the body replaces the HTTP status; callers that pass 0 as the
        // status rely on this for a specific text.
        if (readInt64(*body, QStringLiteral("code"), code) && int(code) >= 0)
            httpStatus = int(code);
    }
    if (httpStatus == 422)
        return QStringLiteral("请求参数有误，请稍后再试");
    if (httpStatus == 429)
        return QStringLiteral("操作太频繁，请稍后再试");
    if (httpStatus == 404)
        return QStringLiteral("排行榜服务暂不可用（接口未部署），请稍后再试");
    if (httpStatus >= 500 && httpStatus <= 599)
        return QStringLiteral("排行榜服务异常，请稍后再试");
    return QStringLiteral("网络异常，请稍后重试");
}

QString secureUrl(const QString &url)
{
    QString text = url.trimmed();
    if (text.startsWith(QLatin1String("http://")))
        text.replace(0, 7, QStringLiteral("https://"));
    return text;
}

// Values that are absent or blank leave the RankConfig defaults in place. The top-level timezone
// wins over the one in "ui", and the two show flags are read from "ui" alone.
RankConfig parseConfig(const QJsonObject &data)
{
    RankConfig config;
    const QJsonObject ui = data.value(QLatin1String("ui")).toObject();
    QString zone = pickString(data, {QStringLiteral("timezone")});
    if (zone.isEmpty())
        zone = pickString(ui, {QStringLiteral("timezone")});
    if (!zone.isEmpty())
        config.timezone = zone;
    // A non-empty "ui" hides a top-level title.
    const QString title = pickString(ui.isEmpty() ? data : ui, {QStringLiteral("boardTitle")});
    if (!title.isEmpty())
        config.boardTitle = title;
    readBoolIfPresent(ui, QStringLiteral("showAvatar"), config.showAvatar);
    readBoolIfPresent(ui, QStringLiteral("showRechargeSplit"), config.showRechargeSplit);
    return config;
}

// An activity without an id is rejected, as the board requests are built from it. The record is
// filled locally and copied at the end, so out is unchanged when this returns false.
bool parseActivity(const QJsonObject &o, RankActivity &out)
{
    RankActivity activity;
    activity.id = pickText(o, {QStringLiteral("id"), QStringLiteral("activityId")});
    if (activity.id.isEmpty())
        return false;
    activity.name = pickString(o, {QStringLiteral("name"), QStringLiteral("activityName")});
    activity.startAt = readInstant(o, {QStringLiteral("startAt"), QStringLiteral("activityStartAt")},
                                   activity.hasStartAt);
    activity.endAt = readInstant(o, {QStringLiteral("endAt"), QStringLiteral("activityEndAt")},
                                 activity.hasEndAt);
    for (const QJsonValue &type : o.value(QLatin1String("periodTypes")).toArray()) {
        const QString text = type.toString().trimmed();
        if (!text.isEmpty())
            activity.periodTypes.append(text);
    }
    // The bootstrap code takes the first period without checking for an empty list, so this
    // default must stay.
    if (activity.periodTypes.isEmpty())
        activity.periodTypes = {QStringLiteral("day")};
    activity.rankSize = readLow32(o, QStringLiteral("rankSize"), &activity.hasRankSize);
    activity.snapshotAt = readInstant(o, {QStringLiteral("snapshotAt")}, activity.hasSnapshotAt);
    out = activity;
    return true;
}

// Skips activities without an id and keeps the order of the reply, which matters because the page
// uses the first one.
QList<RankActivity> parseActivities(const QJsonArray &a)
{
    QList<RankActivity> activities;
    for (const QJsonValue &value : a) {
        RankActivity activity;
        if (parseActivity(value.toObject(), activity))
            activities.append(activity);
    }
    return activities;
}

// A null meta gives the default record with its has flags false, so the display helpers fall back
// to the activity or the configuration.
BoardMeta parseBoardMeta(const QJsonObject *meta)
{
    BoardMeta m;
    if (!meta)
        return m;
    const QJsonObject &o = *meta;
    const auto text = [&o](const char *key) { return pickString(o, {QLatin1String(key)}); };
    m.activityId = text("activityId");
    m.activityName = text("activityName");
    m.periodType = text("periodType");
    m.periodKey = text("periodKey");
    m.periodLabel = text("periodLabel");
    m.coinScope = text("coinScope");
    m.emptyReason = text("emptyReason");
    m.timezone = text("timezone");
    m.dataSource = text("dataSource");
    m.note = text("note");
    m.rankSize = readLow32(o, QStringLiteral("rankSize"), &m.hasRankSize);
    m.fromSnapshot = readBool(o, QStringLiteral("fromSnapshot"));
    // The flag keeps an explicit false apart from a key that was not sent.
    m.hasWindowClipped = readBoolIfPresent(o, QStringLiteral("windowClipped"), m.windowClipped);
    m.computedAt = readInstant(o, {QStringLiteral("computedAt")}, m.hasComputedAt);
    m.activityStartAt = readInstant(o, {QStringLiteral("activityStartAt")}, m.hasActivityStartAt);
    m.activityEndAt = readInstant(o, {QStringLiteral("activityEndAt")}, m.hasActivityEndAt);
    return m;
}

MyRank parseMyRank(const QJsonObject &data)
{
    MyRank mine;
    mine.ranked = readBool(data, QStringLiteral("ranked"));
    mine.rank = readLow32(data, QStringLiteral("rankNo"), &mine.hasRank);
    // "rank" is consulted only when "rankNo" is unreadable; a rankNo of 0 counts as read and stops
    // the fallback.
    if (!mine.hasRank)
        mine.rank = readLow32(data, QStringLiteral("rank"), &mine.hasRank);
    // Coins keep their full 64 bits here, and the preset 0 stays when the value can't be read.
    readInt64(data, QStringLiteral("totalCoins"), mine.totalCoins);
    return mine;
}

// Accepts a date and time with optional milliseconds and an optional zone; text without a zone is
// taken as UTC. Failure returns 0, which is also the valid epoch instant, so callers should look
// at ok.
qint64 parseIsoDateTime(const QString &text, bool *ok)
{
    if (ok)
        *ok = false;
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,3}))?"
        "(Z|z|[+-]\\d{2}:?\\d{2})?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return 0;
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    // Padding on the right gives the fraction its decimal weight: ".5" becomes 500 ms and ".05"
    // becomes 50 ms. A missing fraction becomes "000", hence 0.
    const int ms = match.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6), ms);
    // The pattern checks only the digit layout. Dates such as 2024-02-30 or an hour of 25 pass it
    // and are rejected here.
    if (!date.isValid() || !time.isValid())
        return 0;
    QDateTime instant(date, time, Qt::UTC);
    const QString zone = match.captured(8);
    // An empty zone and a lone "Z" have at most one character and need no shift.
    if (zone.size() > 1) {
        const QString digits = zone.mid(1).remove(QLatin1Char(':'));
        const int offset = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
        // The fields were read as if in UTC, so the offset is taken off again. For 08:00:00+08:00
        // the offset is 28800 seconds, giving 00:00:00 UTC; a negative offset is added instead.
        // "+0800" works alike once the colon is removed.
        instant = instant.addSecs(zone.startsWith(QLatin1Char('+')) ? -offset : offset);
    }
    if (ok)
        *ok = true;
    return instant.toMSecsSinceEpoch();
}

// An unknown or empty zone id falls back to the default zone, and then to UTC if the system has no
// data for that one either, so a valid zone is used for formatting.
QString formatInZone(qint64 ms, const QString &zoneId, const QString &format)
{
    QTimeZone zone(zoneId.toUtf8());
    if (!zone.isValid())
        zone = QTimeZone(kDefaultZone.toUtf8());
    if (!zone.isValid())
        zone = QTimeZone::utc();
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(format);
}

QString countdownText(qint64 targetMs)
{
    const qint64 left = targetMs - clock::now().toMSecsSinceEpoch();
    if (left <= 999)
        return QString();
    // Seconds within the current day; whole days are worked out separately below. With 93784000 ms
    // left, 93784 % 86400 is 7384, which splits into 2 hours, 3 minutes and 4 seconds, and one day
    // remains.
    const qint64 s = (left / 1000) % 86400;
    const qint64 h = s / 3600;
    const qint64 m = (s % 3600) / 60;
    const qint64 sec = s % 60;
    // Seconds are dropped once a full day is left. Exactly 86400000 ms already takes this form,
    // with 0 hours and 0 minutes.
    if (left >= kDayMs)
        return QStringLiteral("%1 天 %2 时 %3 分").arg(left / 1000 / 86400).arg(h).arg(m);
    if (s >= 3600)
        return QStringLiteral("%1 时 %2 分 %3 秒").arg(h).arg(m).arg(sec);
    return QStringLiteral("%1 分 %2 秒").arg(m).arg(sec);
}

// Board, top three and own rank succeed or fail independently, and only a good board reply
// replaces the rows.
void applyBoard(BoardState &state, const QJsonObject &board, const QJsonObject &top,
                const QJsonObject &me, bool keep, const QString &myUserId)
{
    // Cleared before looking at the replies, so a failed load ends the waiting state as well.
    state.boardLoading = false;
    if (readApiCode(board)) {
        const QJsonObject d = dataValue(board).toObject();
        const QJsonObject m = d.value(QLatin1String("meta")).toObject();
        state.meta = parseBoardMeta(m.isEmpty() ? nullptr : &m);
        state.hasBoard = true;
        QList<RankEntry> rows;
        for (const QJsonObject &o : listObjects(d))
            rows.append(parseEntry(o));
        if (readApiCode(top))
            mergeTopThree(rows, top);
        // This has to follow the merge, which may itself supply the user's own id. Clearing it
        // first would let the merge put it back and make the row open a profile.
        if (!myUserId.isEmpty()) {
            for (RankEntry &row : rows) {
                if (row.userId == myUserId)
                    row.userId.clear();
            }
        }
        state.entries = rows;
        state.errorText.clear();
        state.staleNotice.clear();
    } else if (keep) {
        // Rows, meta and hasBoard stay as they were; only the notice tells that they are from an
        // earlier load.
        state.staleNotice = kStaleNotice;
    } else {
        // There is no HTTP status at this point, so the text depends on the body alone.
        state.errorText = errorMessage(&board, 0);
    }
    // The own rank is reset even when the old board is kept. A failed or unrequested reply thus
    // shows the user as unranked rather than with an old place.
    state.myRank = MyRank();
    if (readApiCode(me))
        state.myRank = parseMyRank(dataValue(me).toObject());
}

// Joins the displayed values into one string in a fixed order. Loading and stale states enter as
// flags, so their wording does not matter.
QString contentSignature(const QString &periodType, const BoardState &state,
                         const RankConfig &config)
{
    const BoardMeta &meta = state.meta;
    const bool has = state.hasBoard;
    // Without a board the meta parts are empty strings instead of being left out, so each later
    // part keeps its position.
    QStringList parts{periodType,
                      has ? meta.periodKey : QString(),
                      has ? QString::number(meta.computedAt) : QString(),
                      has ? meta.emptyReason : QString(),
                      has ? QString::fromLatin1(meta.fromSnapshot ? "snap" : "live") : QString(),
                      has ? QString::number(meta.rankSize) : QString(),
                      has ? meta.note : QString(),
                      config.boardTitle,
                      QString::fromLatin1(config.showAvatar ? "av" : "-"),
                      QString::fromLatin1(config.showRechargeSplit ? "sp" : "-"),
                      QString::fromLatin1(state.boardLoading ? "bl" : "-"),
                      QString::fromLatin1(state.staleNotice.isEmpty() ? "-" : "stale"),
                      QStringLiteral("me:%1:%2:%3")
                          .arg(state.myRank.ranked ? 1 : 0)
                          .arg(state.myRank.rank)
                          .arg(state.myRank.totalCoins)};
    for (const RankEntry &row : state.entries) {
        // The arg overload with several strings fills all places in one pass, so a nickname
        // containing "%3" is not itself substituted.
        parts.append(QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(QString::number(row.rank), row.nickname,
                              QString::number(row.totalCoins), row.prize, row.userId));
    }
    return parts.join(QLatin1Char('#'));
}

} // namespace rankingrules
