/*
 * Turns the raw values of voice and call records into what their pills show: lengths, widths,
 * status texts and icons. It also reads a voice's source and names its cache file; apart from
 * fillIcon, which fills a label, the functions just compute values.
 */
#include "chatview/MediaRules.h"

#include "core/Paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>
#include <QRegularExpression>

#include <algorithm>

namespace voicepill {

// 360 stays 360 seconds, 361 to 1499 give 1, and above that milliseconds are rounded: 2499 gives
// 2, 2500 gives 3.
int secondsOf(int duration)
{
    if (duration <= kMillisecondsAbove)
        return duration;
    if (duration < 1500)
        return 1;
    return (duration + 500) / 1000;
}

int width(int seconds)
{
    // Up to 5 seconds the minimum of 80 holds (60 + 4 × 5); 6 seconds give 84.
    return std::max(kMinWidth, kBaseWidth + kWidthPerSecond * seconds);
}

QString lengthText(int seconds)
{
    return QStringLiteral("%1\"").arg(std::max(1, seconds));
}

Source parseSource(const QString &source)
{
    Source parsed;
    // The leading brace alone decides. JSON that does not parse still counts as an attachment,
    // with an empty url and the default extension.
    if (!source.startsWith(QLatin1Char('{'))) {
        parsed.path = source;
        return parsed;
    }
    const QJsonObject attachment = QJsonDocument::fromJson(source.toUtf8()).object();
    parsed.isAttachment = true;
    parsed.url = attachment.value(QStringLiteral("url")).toString();
    parsed.ext = attachment.value(QStringLiteral("ext")).toString();
    // The extension comes with the message and ends a path in the cache: letters and digits only.
    static const QRegularExpression plainExt(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    if (!plainExt.match(parsed.ext).hasMatch())
        parsed.ext = kDefaultExt;
    return parsed;
}

QString cacheFile(const QString &url, const QString &ext)
{
    return paths::voiceCacheDir() + QLatin1Char('/') + paths::urlCacheName(url) + QLatin1Char('.') +
           ext;
}

} // namespace voicepill

namespace callpill {

// The duration is used for status 1 only, and a status not listed reads as a plain end of call.
QString statusText(int status, int duration, bool isSelf)
{
    switch (status) {
    case 1:
        return QStringLiteral("通话时长 ") + durationText(duration);
    case 2:
        return isSelf ? QStringLiteral("已取消") : QStringLiteral("对方已取消");
    case 3:
        return isSelf ? QStringLiteral("对方已拒绝") : QStringLiteral("已拒绝");
    case 4:
        return isSelf ? QStringLiteral("对方未接听") : QStringLiteral("未接听");
    case 5:
        return QStringLiteral("忙线中");
    case 8:
        return QStringLiteral("余额不足");
    case 9:
        return QStringLiteral("未认证");
    default:
        return QStringLiteral("通话结束");
    }
}

QString durationText(int seconds)
{
    const int s = std::max(0, seconds);
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    // 3599 gives "59:59", 3661 gives "01:01:01".
    if (s < 3600)
        return two(s / 60) + QLatin1Char(':') + two(s % 60);
    return two(s / 3600) + QLatin1Char(':') + two(s % 3600 / 60) + QLatin1Char(':') + two(s % 60);
}

QString iconFileName(bool isVideo)
{
    return isVideo ? QStringLiteral("icon_video.png") : QStringLiteral("icon_phone.png");
}

void fillIcon(QLabel *label, bool isVideo, const QString &iconFile)
{
    const QPixmap icon(iconFile);
    if (icon.isNull()) {
        label->setText(isVideo ? QStringLiteral("📹") : QStringLiteral("📞"));
        return;
    }
    // Scaled to the label's present size, so the label must be sized before the call.
    label->setPixmap(icon.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace callpill
