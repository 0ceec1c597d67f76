#pragma once

#include <QDate>
#include <QString>

// Chinese lunar dates and festival names for the day cells of the calendar and the week strip.
// Table-driven over the Gregorian dates 1900-01-31 to 2100-12-31; outside that range only the
// solar festivals are named.

struct LunarDate
{
    int month = 0; // 1-12; for a leap month, the ordinary month it follows
    int day = 0;   // 1-30
    bool isLeap = false;
    bool valid = false;
};

bool isInLunarRange(const QDate &date);
LunarDate solarToLunar(const QDate &date);
// The lunar festival of the date, else its solar festival, else an empty string.
QString lunarFestival(const QDate &date);
// The day's name ("初八"), or the month's name on the first day of a month ("正月", "闰二月").
QString lunarDayText(const QDate &date);
// "农历" + month + day, then " · " + festival when there is one.
QString lunarLabel(const QDate &date);
