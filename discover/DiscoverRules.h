#pragma once

#include "discover/CalendarStore.h"
#include "discover/WeatherService.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// What the Discover page shows, without widgets: the app table, the user's app list as stored,
// and the texts and dots of the week strip.
namespace discoverrules {

// One app of the page's tiles.
struct AppInfo
{
    QString name;
    QString glyph;  // the one character drawn on the tile
    QString colour; // RRGGBB without "#"
    int tag = -1;   // what DiscoverWidget::appActivated carries
};

constexpr int kMaxMyApps = 4;

// The sixteen apps in the order of the recommended card.
const QList<AppInfo> &appTable();
// The table's row of the tag, or null when no row carries it.
const AppInfo *appByTag(int tag);
// My apps when the settings store holds no value: 日程, 备忘录, 聊聊, AI圈.
QList<int> defaultMyAppTags();
// Known tags only, each once, at most kMaxMyApps, in input order.
QList<int> sanitizeMyAppTags(const QList<int> &tags);
// The stored value ("3,1,2,20") as a clean list; the retired tag 14 reads as 20.
QList<int> parseMyAppTags(const QString &value);
QString joinMyAppTags(const QList<int> &tags);

// "周一" … "周日".
QString weekdayName(const QDate &day);
// The strip's column label: "今天" for today, else the weekday name.
QString columnLabel(const QDate &day, const QDate &today);
// "<city> <category> <temperature>°"; empty without live weather.
QString liveWeatherText(const QString &city, const QString &weather, const QString &temperature);
// "<category><dayTemp>°" under a day; empty when either part is missing.
QString dayWeatherText(const DailyForecast &forecast);
// The colours (RRGGBB) of the calendars among the tasks, in first-occurrence order, at most three;
// a task without a calendar counts as the default one.
QStringList taskDotColours(const QList<CalendarTask> &tasks,
                           const std::function<QString(const QString &)> &colourOf);

// What a column's tooltip tells about its day.
struct DayFacts
{
    QDate day;
    QString lunarDay;
    QString festival;
    QString holidayMark; // "休", "班" or empty
    QString holidayName;
    DailyForecast forecast;
    QList<CalendarTask> tasks;
    bool markDone = false; // the calendar page adds "（已完成）" to done tasks
};
// Plain text, one fact per line.
QString dayTooltip(const DayFacts &facts);
// dayTooltip as a tool tip's rich text: a line too long for the tip breaks between words, and a
// double blank stays two blanks wide.
QString dayTooltipHtml(const DayFacts &facts);

} // namespace discoverrules
