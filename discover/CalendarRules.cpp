/*
 * Works out the calendar's grid sizes, week numbers and display texts from dates and tasks alone,
 * keeping no state. The grid functions build on leadDays, the count of empty places before the
 * 1st, so a change to the first day of the week has to be made there and in weekStart together.
 */
#include "discover/CalendarRules.h"

#include "discover/DiscoverRules.h"

#include <QStringList>

#include <algorithm>

namespace calendarrules {

namespace {

constexpr int kMiniTitleBand = 20;
constexpr int kMiniRowHeight = 14;
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

} // namespace

QDate firstOfMonth(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

int leadDays(const QDate &monthStart)
{
    // Qt counts Monday as 1 and Sunday as 7; the remainder turns Sunday into 0 and leaves the
    // other days as they are.
    return monthStart.dayOfWeek() % 7;
}

int monthRows(const QDate &monthStart)
{
    // Adding 6 rounds the division up: March 2025 starts on a Saturday, so (6 + 31 + 6) / 7 gives
    // 6 rows.
    return (leadDays(monthStart) + monthStart.daysInMonth() + 6) / 7;
}

int miniMonthHeight(const QDate &monthStart)
{
    return monthRows(monthStart) * kMiniRowHeight + kMiniTitleBand;
}

int weekOfMonth(const QDate &day)
{
    // For 8 March 2025 this is (8 + 6 - 1) / 7 + 1 = 2.
    return (day.day() + leadDays(firstOfMonth(day)) - 1) / 7 + 1;
}

QDate weekStart(const QDate &day)
{
    return day.addDays(-(day.dayOfWeek() % 7));
}

QString yearTitle(int year)
{
    return QStringLiteral("%1年").arg(year);
}

QString monthTitle(const QDate &anchor)
{
    return QStringLiteral("%1年%2月").arg(anchor.year()).arg(anchor.month(), 2, 10, QLatin1Char('0'));
}

QString weekTitle(const QDate &selected)
{
    return QStringLiteral("%1 第%2周").arg(monthTitle(selected)).arg(weekOfMonth(selected));
}

QString listTitle(const QDate &day, const QDate &today)
{
    return QStringLiteral("%1月%2日 %3%4")
        .arg(day.month())
        .arg(day.day())
        .arg(discoverrules::weekdayName(day),
             day == today ? QStringLiteral("（今天）") : QString());
}

QString doneCounter(int done, int total)
{
    return QStringLiteral("%1/%2 已完成").arg(done).arg(total);
}

SubLine subLine(const QString &lunarDay, const QString &festival, const QString &holidayMark)
{
    QStringList parts{QStringLiteral("农历") + lunarDay};
    if (!festival.isEmpty())
        parts.append(festival);
    const bool offDay = holidayMark == QStringLiteral("休");
    if (offDay)
        parts.append(QStringLiteral("放假"));
    else if (holidayMark == QStringLiteral("班"))
        parts.append(QStringLiteral("补班"));
    // A make-up working day adds its word but does not turn the line red by itself.
    return {parts.join(QStringLiteral(" · ")), !festival.isEmpty() || offDay};
}

SpanDay spanDay(const CalendarTask &task, const QDate &listDate)
{
    const QDate start = QDate::fromString(task.dateKey, kDateFormat);
    QDate end = QDate::fromString(task.endDateKey, kDateFormat);
    if (!end.isValid())
        end = start;
    SpanDay span;
    // Both ends count: 7 to 9 March is 3 days, and 8 March is day 2. An end before the start still
    // gives one day, and a list date outside the span is moved to its nearest end.
    span.total = std::max<qint64>(start.daysTo(end) + 1, 1);
    span.day = std::clamp<qint64>(start.daysTo(listDate) + 1, 1, span.total);
    return span;
}

QString spanText(const SpanDay &span)
{
    return QStringLiteral("第%1/%2天").arg(span.day).arg(span.total);
}

} // namespace calendarrules
