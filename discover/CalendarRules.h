#pragma once

#include "discover/CalendarStore.h"

#include <QDate>
#include <QString>

// What the calendar page shows, without widgets: grid geometry, view titles, the task list's
// header and the multi-day chip. Weeks run from Sunday to Saturday.
namespace calendarrules {

enum ViewMode { YearView = 0, MonthView = 1, WeekView = 2 };

QDate firstOfMonth(const QDate &day);
// Empty grid places before the 1st: Sunday 0 … Saturday 6.
int leadDays(const QDate &monthStart);
// Rows of the Sunday-first grid of the month: 4 to 6.
int monthRows(const QDate &monthStart);
// Height of a year view's small month: a 14 px title band and 14 px per row.
int miniMonthHeight(const QDate &monthStart);
// Row of the day in its month's grid; the 1st is always in week 1.
int weekOfMonth(const QDate &day);
// The Sunday on or before the day.
QDate weekStart(const QDate &day);

QString yearTitle(int year);              // "2025年"
QString monthTitle(const QDate &anchor);  // "2025年03月"
QString weekTitle(const QDate &selected); // "2025年03月 第2周"

// The task list's header: "3月8日 周六（今天）" and "1/3 已完成".
QString listTitle(const QDate &day, const QDate &today);
QString doneCounter(int done, int total);

// The line under the header: lunar day, festival, "放假" or "补班"; red for a festival or a day off.
struct SubLine
{
    QString text;
    bool alert = false;
};
SubLine subLine(const QString &lunarDay, const QString &festival, const QString &holidayMark);

// Which day of a multi-day task the list's date is: "第2/3天".
struct SpanDay
{
    int day = 1;
    int total = 1;
};
SpanDay spanDay(const CalendarTask &task, const QDate &listDate);
QString spanText(const SpanDay &span);

} // namespace calendarrules
