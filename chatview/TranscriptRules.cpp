/*
 * Works out separators, the button's place, the scroll value and the background crop from its
 * arguments alone; even today's date is passed in.
 */
#include "chatview/TranscriptRules.h"

#include <algorithm>

namespace transcript {

bool needsTimeSeparator(const QDateTime &lastMessageTime, const QDateTime &time, bool showTime)
{
    if (!showTime)
        return false;
    // A gap of exactly 300 s gets none, 301 s does; an older time gives a negative gap.
    return lastMessageTime.isNull() || lastMessageTime.secsTo(time) > kSeparatorGapSecs;
}

QString timeSeparatorText(const QDateTime &time, const QDate &today)
{
    if (!time.isValid())
        return QString();
    const QString hhmm = time.toString(QStringLiteral("HH:mm"));
    const QDate date = time.date();
    if (date == today)
        return hhmm;
    if (date == today.addDays(-1))
        return QStringLiteral("昨天 ") + hhmm;
    if (date == today.addDays(-2))
        return QStringLiteral("前天 ") + hhmm;
    return QStringLiteral("%1月%2日 %3").arg(date.month()).arg(date.day()).arg(hhmm);
}

QPoint newMessageButtonPos(const QSize &view, const QSize &button)
{
    const int room = view.width() - button.width();
    // A button wider than the view starts at the left edge.
    const int x = room > 1 ? room / 2 : 0;
    const int y = std::max(0, view.height() - button.height() - kButtonBottomGap);
    return {x, y};
}

int restoredScrollValue(int maximum, int savedDistanceFromBottom)
{
    // With 300 px saved, a maximum grown from 1000 to 1800 gives 1500.
    return std::max(0, maximum - savedDistanceFromBottom);
}

QSize backgroundScaledSize(const QSize &picture, const QSize &column)
{
    // A 400x300 picture for a 300x600 column becomes 800x600, and the source rectangle then starts
    // at x 250, y 0.
    return picture.scaled(column, Qt::KeepAspectRatioByExpanding);
}

QRect backgroundSourceRect(const QSize &scaled, const QSize &column)
{
    return QRect(
        QPoint((scaled.width() - column.width()) / 2, (scaled.height() - column.height()) / 2),
        column);
}

} // namespace transcript
