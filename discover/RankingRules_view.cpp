/*
 * Derives texts and choices from the parsed records without changing them or keeping state. Values
 * that exist at several levels follow one precedence: the board's meta first, then the activity or
 * configuration. boardChips combines these helpers with formatInZone, and both own-place texts
 * depend on onBoard, so they agree on who is ranked.
 */
#include "discover/RankingRules.h"

// What the ranking page shows of its records: the state page, tab and chip texts, the user's own
// place, and the colour and initial helpers of its cards.

namespace rankingrules {

int statePage(bool loading, const QString &errorText, bool noActivity, bool hasEntries,
              bool hasBoard)
{
    // A board that arrived with no rows still counts as shown, so a background failure doesn't
    // replace it with the error page.
    const bool nothingShown = !hasEntries && !hasBoard;
    if (loading && nothingShown)
        return 0;
    if (!errorText.isEmpty() && nothingShown)
        return 1;
    // Checked after loading and error but regardless of rows, so having no activity wins over an
    // old board.
    if (noActivity)
        return 2;
    return 3;
}

QString periodLabel(const QString &periodType)
{
    if (periodType == QLatin1String("day"))
        return QStringLiteral("日榜");
    if (periodType == QLatin1String("week"))
        return QStringLiteral("周榜");
    if (periodType == QLatin1String("month"))
        return QStringLiteral("月榜");
    return periodType;
}

int topSize(const BoardMeta &meta, const RankActivity &activity, bool hasActivity)
{
    if (meta.hasRankSize)
        return meta.rankSize;
    // hasActivity is tested too because the caller may still hold the record of an earlier
    // activity after a reply that lists none.
    if (hasActivity && activity.hasRankSize)
        return activity.rankSize;
    return 0;
}

QString boardZone(const BoardMeta &meta, const RankConfig &config)
{
    return meta.timezone.isEmpty() ? config.timezone : meta.timezone;
}

qint64 openingInstant(const BoardMeta &meta, const RankActivity &activity, bool hasActivity)
{
    if (meta.hasActivityStartAt)
        return meta.activityStartAt;
    if (hasActivity && activity.hasStartAt)
        return activity.startAt;
    return 0;
}

QStringList boardChips(const BoardState &state, const RankActivity &activity, bool hasActivity,
                       const RankConfig &config)
{
    QStringList chips;
    const int n = topSize(state.meta, activity, hasActivity);
    if (n > 0)
        chips.append(QStringLiteral("前 %1 名").arg(n));
    // Before the first board there is no time to show, only the size taken from the activity.
    if (!state.hasBoard)
        return chips;
    const BoardMeta &meta = state.meta;
    const QString zone = boardZone(meta, config);
    // A snapshot may be from another day and gets its date; a live board shows only hours and
    // minutes.
    if (meta.hasComputedAt) {
        chips.append(meta.fromSnapshot
                         ? QStringLiteral("快照于 ") +
                               formatInZone(meta.computedAt, zone, QStringLiteral("MM-dd HH:mm"))
                         : QStringLiteral("更新于 ") +
                               formatInZone(meta.computedAt, zone, QStringLiteral("HH:mm")));
    } else if (meta.fromSnapshot) {
        chips.append(QStringLiteral("快照"));
    }
    return chips;
}

bool onBoard(const MyRank &myRank)
{
    return myRank.ranked && myRank.totalCoins > 0;
}

QString myPlaceText(const MyRank &myRank)
{
    if (!onBoard(myRank))
        return QStringLiteral("未上榜");
    return myRank.hasRank ? QStringLiteral("第 %1 名").arg(myRank.rank) : QStringLiteral("已上榜");
}

QString gapText(const MyRank &myRank, int topN)
{
    // Needs a known rank outside a known limit. With topN 10, rank 13 gives a gap of 3, while rank
    // 10 is inside and gives no text.
    if (!onBoard(myRank) || topN <= 0 || !myRank.hasRank || myRank.rank <= topN)
        return QString();
    return QStringLiteral("距上榜还差 %1 位，继续冲").arg(myRank.rank - topN);
}

QColor parseColor(const QString &text)
{
    // Text that is no hex colour yields an invalid QColor, which translucentColor turns into black
    // components.
    return QColor::fromString(text.startsWith(QLatin1Char('#')) ? text : QLatin1Char('#') + text);
}

QString translucentColor(const QString &color)
{
    // "#F5D06B" gives "rgba(245,208,107,0.1)".
    const QColor c = parseColor(color);
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(0.1, 0, 'g');
}

QString initialOf(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    // Characters outside the basic plane, such as many emoji, take two code units, and cutting
    // between them would leave half a character. The size test covers a lone surrogate at the end.
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length);
}

} // namespace rankingrules
