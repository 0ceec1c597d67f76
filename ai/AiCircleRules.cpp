/*
 * Derives what the page shows from the board's raw JSON: month groups, times, names, badges,
 * thumbnails, reply lines and whether a post is the user's own. The functions keep no state and
 * work on their arguments alone. Missing or mistyped fields turn into empty values, for which each
 * function has its own outcome.
 */
#include "ai/AiCircleRules.h"

#include "core/ServerText.h"

#include <QMap>

#include <algorithm>
#include <cmath>

namespace aicirclerules {

namespace {

// Past 2^53 a JSON number no longer names one id.
constexpr double kLargestExactId = 9007199254740992.0;

// The author id as digits; empty when the post names none that is a whole, non-negative number.
QString authorIdText(const QJsonValue &id)
{
    if (id.isDouble()) {
        const double number = id.toDouble();
        // Written as a negation so that NaN is refused too. 42.0 gives "42", while -1 and 42.5
        // give an empty text; the upper bound also keeps the cast to qint64 in range.
        if (!(number >= 0 && number <= kLargestExactId) || number != std::floor(number))
            return QString();
        return QString::number(qint64(number));
    }
    const QString text = id.toString();
    const bool digits = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    return digits ? text : QString();
}

constexpr int kShownTimeChars = 16;
constexpr int kShortestDatedTime = 7;

} // namespace

QString monthKey(const QString &createTime)
{
    if (createTime.size() < kShortestDatedTime)
        return QStringLiteral("其他");
    // "2024-05-01T08:30:15" gives "2024年05月"; position 4, the separator, is skipped without being
    // checked.
    return createTime.left(4) + QStringLiteral("年") + createTime.mid(5, 2) + QStringLiteral("月");
}

QList<MonthGroup> groupByMonth(const QJsonArray &posts)
{
    QMap<QString, QList<QJsonObject>> byKey;
    for (const QJsonValue &value : posts) {
        const QJsonObject post = value.toObject();
        byKey[monthKey(post.value(QLatin1String("createTime")).toString())].append(post);
    }
    QList<MonthGroup> groups;
    // QMap orders by QString's operator<, which compares UTF-16 code units.
    for (auto it = byKey.constEnd(); it != byKey.constBegin();) {
        // constEnd() lies past the last entry, so the step back comes before the read. The keys
        // "2024年04月", "2024年05月" and "其他" come out in reverse.
        --it;
        groups.append(MonthGroup{it.key(), it.value()});
    }
    return groups;
}

QString postTimeText(const QString &createTime)
{
    // "2024-05-01T08:30:15" becomes "2024-05-01 08:30"; a shorter text is kept whole.
    return createTime.left(kShownTimeChars).replace(QLatin1Char('T'), QLatin1Char(' '));
}

QString authorName(const QString &userName)
{
    const QString name = servertext::name(userName);
    return name.isEmpty() ? QStringLiteral("匿名用户") : name;
}

QString badgeText(const QString &name)
{
    if (name.isEmpty())
        return QString();
    // An emoji can take two UTF-16 units, and cutting after the first would leave half a
    // character.
    return name.left(name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1);
}

Thumbnails thumbnailsOf(const QJsonArray &imgPathList)
{
    Thumbnails shown;
    for (const QJsonValue &value : imgPathList) {
        if (shown.urls.size() == kMaxThumbnails)
            break;
        const QString url = value.toString();
        if (!url.isEmpty())
            shown.urls.append(url);
    }
    // Counted from the array, not from the URLs kept: "a", "", "b", "c", "d" shows a, b, c and
    // gives 5 - 3 = 2. With two elements the difference is -1, hence the floor of 0.
    shown.more = std::max<int>(0, imgPathList.size() - kMaxThumbnails);
    return shown;
}

bool isOwnPost(const QJsonObject &post, const QString &ownUserId)
{
    // Without the first test, a post lacking an author id would match an empty own id, as both
    // texts are empty.
    return !ownUserId.isEmpty() && authorIdText(post.value(QLatin1String("userId"))) == ownUserId;
}

QStringList replyLines(const QJsonArray &replies)
{
    QStringList lines;
    for (const QJsonValue &value : replies) {
        const QJsonObject reply = value.toObject();
        const QString content = reply.value(QLatin1String("content")).toString();
        if (content.isEmpty())
            continue;
        // The two-argument arg() fills both places in one pass, so a "%2" inside a nickname stays
        // as it is.
        lines.append(QStringLiteral("%1：%2").arg(
            servertext::name(reply.value(QLatin1String("nickName")).toString()), content));
    }
    return lines;
}

} // namespace aicirclerules
