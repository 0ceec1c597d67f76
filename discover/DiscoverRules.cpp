/*
 * Turns stored settings, dates, forecasts and tasks into the lists and texts the widgets show,
 * keeping no state besides the constant app table. That table decides which tags count as known:
 * appByTag searches it, and parseMyAppTags passes its numbers through sanitizeMyAppTags, which
 * drops whatever appByTag does not find. For a day's tooltip, dayTooltip builds the plain lines
 * from a DayFacts and dayTooltipHtml converts them to rich text.
 */
#include "discover/DiscoverRules.h"

#include <QSet>
#include <QTextDocument>

namespace discoverrules {

namespace {

// The tag of an app that became AI圈; values stored with it read as the new one.
constexpr int kRetiredTestsTag = 14;
constexpr int kAiCircleTag = 20;
constexpr int kMaxDots = 3;

// Monday first, in the order of QDate::dayOfWeek, which counts from 1.
const char *const kWeekdays[] = {"周一", "周二", "周三", "周四", "周五", "周六", "周日"};

} // namespace

const QList<AppInfo> &appTable()
{
    // Built on the first call and kept until the program ends, so the pointers appByTag returns
    // into it stay valid and are not the caller's to delete.
    static const QList<AppInfo> table = {
        {QStringLiteral("排行榜"), QStringLiteral("榜"), QStringLiteral("F59E0B"), 13},
        {QStringLiteral("广场"), QStringLiteral("场"), QStringLiteral("FF2442"), 9},
        {QStringLiteral("心愿"), QStringLiteral("愿"), QStringLiteral("F472B6"), 8},
        {QStringLiteral("聊聊"), QStringLiteral("聊"), QStringLiteral("6366F1"), 2},
        {QStringLiteral("测测"), QStringLiteral("测"), QStringLiteral("EC4899"), 14},
        {QStringLiteral("咨询"), QStringLiteral("询"), QStringLiteral("0EA5E9"), 15},
        {QStringLiteral("日记"), QStringLiteral("记"), QStringLiteral("EF4444"), 0},
        {QStringLiteral("备忘录"), QStringLiteral("忆"), QStringLiteral("3B82F6"), 1},
        {QStringLiteral("日程"), QStringLiteral("程"), QStringLiteral("10B981"), 3},
        {QStringLiteral("赚金币"), QStringLiteral("币"), QStringLiteral("F97316"), 6},
        {QStringLiteral("我的AI"), QStringLiteral("我"), QStringLiteral("8B5CF6"), 16},
        {QStringLiteral("语音陪伴"), QStringLiteral("声"), QStringLiteral("0EA5E9"), 17},
        {QStringLiteral("人生分割"), QStringLiteral("分"), QStringLiteral("FF9A5A"), 18},
        {QStringLiteral("Corva"), QStringLiteral("C"), QStringLiteral("14B8A6"), 19},
        {QStringLiteral("Tuppo"), QStringLiteral("T"), QStringLiteral("4A9EFF"), 5},
        {QStringLiteral("AI圈"), QStringLiteral("圈"), QStringLiteral("4D7CFF"), kAiCircleTag},
    };
    return table;
}

const AppInfo *appByTag(int tag)
{
    for (const AppInfo &app : appTable()) {
        if (app.tag == tag)
            return &app;
    }
    return nullptr;
}

QList<int> defaultMyAppTags()
{
    return {3, 1, 2, kAiCircleTag};
}

QList<int> sanitizeMyAppTags(const QList<int> &tags)
{
    QList<int> clean;
    for (const int tag : tags) {
        // Only accepted tags count towards the limit, so unknown or repeated ones take no place
        // from those after them.
        if (clean.size() >= kMaxMyApps)
            break;
        if (appByTag(tag) && !clean.contains(tag))
            clean.append(tag);
    }
    return clean;
}

// Parts that are not decimal numbers are dropped, then the list is sanitized: "3, x,1,3,99" reads
// as 3, 1, 3, 99 and ends as 3, 1. An empty value gives an empty list, not defaultMyAppTags.
QList<int> parseMyAppTags(const QString &value)
{
    QList<int> tags;
    const QStringList parts = value.trimmed().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const int tag = part.trimmed().toInt(&ok, 10);
        if (ok)
            tags.append(tag == kRetiredTestsTag ? kAiCircleTag : tag);
    }
    return sanitizeMyAppTags(tags);
}

// Writes the tags as given, without filtering; the cleaning happens on reading.
QString joinMyAppTags(const QList<int> &tags)
{
    QStringList parts;
    for (const int tag : tags)
        parts.append(QString::number(tag));
    return parts.join(QLatin1Char(','));
}

QString weekdayName(const QDate &day)
{
    // An invalid date has day of week 0, which gives index -1 and so an empty name.
    const int index = day.dayOfWeek() - 1;
    return index >= 0 && index < 7 ? QString::fromUtf8(kWeekdays[index]) : QString();
}

QString columnLabel(const QDate &day, const QDate &today)
{
    return day == today ? QStringLiteral("今天") : weekdayName(day);
}

QString liveWeatherText(const QString &city, const QString &weather, const QString &temperature)
{
    if (weather.isEmpty())
        return QString();
    // One arg call fills all the places in a single pass, so a "%1" inside the city name stays
    // plain text.
    return QStringLiteral("%1 %2 %3°")
        .arg(city, WeatherService::weatherCategory(weather), temperature);
}

QString dayWeatherText(const DailyForecast &forecast)
{
    const QString category = WeatherService::weatherCategory(forecast.dayWeather);
    // Tests the category rather than the raw weather, so weather that maps to no category also
    // gives no text.
    if (category.isEmpty() || forecast.dayTemp.isEmpty())
        return QString();
    return QStringLiteral("%1%2°").arg(category, forecast.dayTemp);
}

QStringList taskDotColours(const QList<CalendarTask> &tasks,
                           const std::function<QString(const QString &)> &colourOf)
{
    QStringList colours;
    QSet<QString> seen;
    for (const CalendarTask &task : tasks) {
        // The default id is filled in before the duplicate check, so tasks without a calendar
        // share one dot with tasks that name the default one.
        const QString id =
            task.calendarId.isEmpty() ? CalendarStore::kDefaultCalendarId : task.calendarId;
        if (seen.contains(id))
            continue;
        // Calendars are told apart by id, not colour, so two with the same colour get two dots.
        // For ids a, b, a, c, d the lookup runs for a, b and c, then the loop stops.
        seen.insert(id);
        colours.append(colourOf(id));
        if (colours.size() >= kMaxDots)
            break;
    }
    return colours;
}

QString dayTooltip(const DayFacts &facts)
{
    QString tip = QStringLiteral("%1 %2").arg(facts.day.toString(QStringLiteral("yyyy-MM-dd")),
                                              weekdayName(facts.day));
    // Later lines bring their own leading newline, so a fact that is left out leaves no blank
    // line.
    tip += QLatin1Char('\n') + facts.lunarDay;
    if (!facts.festival.isEmpty())
        tip += QStringLiteral(" · ") + facts.festival;
    if (!facts.holidayMark.isEmpty())
        tip += QStringLiteral("  %1 %2").arg(facts.holidayMark, facts.holidayName);
    const DailyForecast &f = facts.forecast;
    if (!f.dayWeather.isEmpty())
        tip += QStringLiteral("\n%1 %2~%3°").arg(f.dayWeather, f.dayTemp, f.nightTemp);
    // Every task is listed, unlike the dots, which stop at three; one without a time reads as
    // all-day.
    for (const CalendarTask &task : facts.tasks) {
        const QString time = task.time.isEmpty() ? QStringLiteral("全天") : task.time;
        tip += QStringLiteral("\n· %1 %2").arg(time, task.title);
        if (facts.markDone && task.isDone)
            tip += QStringLiteral("（已完成）");
    }
    return tip;
}

QString dayTooltipHtml(const DayFacts &facts)
{
    // Only the first blank of a run may break: the others keep the run's width.
    QString tip = dayTooltip(facts);
    tip.replace(QStringLiteral("  "), QString(QChar::Nbsp) + QLatin1Char(' '));
    // The conversion escapes markup characters, so a task title containing "<b>" shows as typed,
    // and it turns the newlines into rich-text breaks.
    return Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
}

} // namespace discoverrules
