/*
 * Turns a Gregorian date into a Chinese lunar one by counting days from 31 January 1900 and
 * walking the packed table, first by year and then by month. lunarDayText and lunarLabel build on
 * that conversion and map its month and day to names from lists made on first use. Festivals are
 * looked up by lunar date first and by solar date second, and New Year's Eve is found by
 * converting the following day as well. Nothing is remembered between calls except these constant
 * tables and lists.
 */
#include "discover/LunarCalendar.h"

#include <QStringList>

#include <cstdint>

namespace {

// One entry per lunar year from 1900. Bits 0-3: the leap month (0 for none); bits 15 down to 4:
// months 1 to 12, 30 days when set and 29 when clear; bit 16: the leap month has 30 days.
// clang-format off
const std::uint32_t lunarYearInfo[] = {
    0x04BD8, 0x04AE0, 0x0A570, 0x054D5, 0x0D260, 0x0D950, 0x16554, 0x056A0, 0x09AD0, 0x055D2,
    0x04AE0, 0x0A5B6, 0x0A4D0, 0x0D250, 0x1D255, 0x0B540, 0x0D6A0, 0x0ADA2, 0x095B0, 0x14977,
    0x04970, 0x0A4B0, 0x0B4B5, 0x06A50, 0x06D40, 0x1AB54, 0x02B60, 0x09570, 0x052F2, 0x04970,
    0x06566, 0x0D4A0, 0x0EA50, 0x06E95, 0x05AD0, 0x02B60, 0x186E3, 0x092E0, 0x1C8D7, 0x0C950,
    0x0D4A0, 0x1D8A6, 0x0B550, 0x056A0, 0x1A5B4, 0x025D0, 0x092D0, 0x0D2B2, 0x0A950, 0x0B557,
    0x06CA0, 0x0B550, 0x15355, 0x04DA0, 0x0A5B0, 0x14573, 0x052B0, 0x0A9A8, 0x0E950, 0x06AA0,
    0x0AEA6, 0x0AB50, 0x04B60, 0x0AAE4, 0x0A570, 0x05260, 0x0F263, 0x0D950, 0x05B57, 0x056A0,
    0x096D0, 0x04DD5, 0x04AD0, 0x0A4D0, 0x0D4D4, 0x0D250, 0x0D558, 0x0B540, 0x0B6A0, 0x195A6,
    0x095B0, 0x049B0, 0x0A974, 0x0A4B0, 0x0B27A, 0x06A50, 0x06D40, 0x0AF46, 0x0AB60, 0x09570,
    0x04AF5, 0x04970, 0x064B0, 0x074A3, 0x0EA50, 0x06B58, 0x05AC0, 0x0AB60, 0x096D5, 0x092E0,
    0x0C960, 0x0D954, 0x0D4A0, 0x0DA50, 0x07552, 0x056A0, 0x0ABB7, 0x025D0, 0x092D0, 0x0CAB5,
    0x0A950, 0x0B4A0, 0x0BAA4, 0x0AD50, 0x055D9, 0x04BA0, 0x0A5B0, 0x15176, 0x052B0, 0x0A930,
    0x07954, 0x06AA0, 0x0AD50, 0x05B52, 0x04B60, 0x0A6E6, 0x0A4E0, 0x0D260, 0x0EA65, 0x0D530,
    0x05AA0, 0x076A3, 0x096D0, 0x04AFB, 0x04AD0, 0x0A4D0, 0x1D0B6, 0x0D250, 0x0D520, 0x0DD45,
    0x0B5A0, 0x056D0, 0x055B2, 0x049B0, 0x0A577, 0x0A4B0, 0x0AA50, 0x1B255, 0x06D20, 0x0ADA0,
    0x14B63, 0x09370, 0x049F8, 0x04970, 0x064B0, 0x168A6, 0x0EA50, 0x06B20, 0x1A6C4, 0x0AAE0,
    0x092E0, 0x0D2E3, 0x0C960, 0x0D557, 0x0D4A0, 0x0DA50, 0x05D55, 0x056A0, 0x0A6D0, 0x055D4,
    0x052D0, 0x0A9B8, 0x0A950, 0x0B4A0, 0x0B6A6, 0x0AD50, 0x055A0, 0x0ABA4, 0x0A5B0, 0x052B0,
    0x0B273, 0x06930, 0x07337, 0x06AA0, 0x0AD50, 0x14B55, 0x04B60, 0x0A570, 0x054E4, 0x0D160,
    0x0E968, 0x0D520, 0x0DAA0, 0x16AA6, 0x056D0, 0x04AE0, 0x0A9D4, 0x0A4D0, 0x0D150, 0x0F252,
    0x0D520,
};
// clang-format on
constexpr int kFirstLunarYear = 1900;
constexpr int kLunarYearCount = int(sizeof(lunarYearInfo) / sizeof(lunarYearInfo[0]));
// Index 0 is lunar 1900 and index 200 is lunar 2100. A row lost or added in an edit would shift
// the years after it, so the build stops instead.
static_assert(kLunarYearCount == 201, "one entry per lunar year 1900-2100");

const QDate &rangeFirst()
{
    // Day 1 of month 1 in the first table entry. Offsets are counted from here, so this date and
    // the start of the table must change together.
    static const QDate first(1900, 1, 31);
    return first;
}

const QDate &rangeLast()
{
    static const QDate last(2100, 12, 31);
    return last;
}

int leapMonthOf(std::uint32_t info)
{
    return int(info & 0xF);
}

int monthLength(std::uint32_t info, int month)
{
    // Month 1 reads bit 15 and month 12 reads bit 4, so month must be 1 to 12. In 0x04BD8 the bit
    // of month 1 is clear, giving 29 days, and that of month 2 is set, giving 30.
    return (info >> (16 - month)) & 1 ? 30 : 29;
}

int leapMonthLength(std::uint32_t info)
{
    // Means something only when leapMonthOf is not 0; a year without a leap month still gives 29
    // here.
    return (info >> 16) & 1 ? 30 : 29;
}

int yearLength(std::uint32_t info)
{
    // For 0x04BD8 seven of the twelve month bits are set: 12 * 29 + 7 = 355 days, and its leap
    // month 8 adds 29, which makes 384.
    int days = 0;
    for (int month = 1; month <= 12; ++month)
        days += monthLength(info, month);
    if (leapMonthOf(info) != 0)
        days += leapMonthLength(info);
    return days;
}

const QStringList &monthNames()
{
    static const QStringList names{
        QStringLiteral("正月"), QStringLiteral("二月"), QStringLiteral("三月"),
        QStringLiteral("四月"), QStringLiteral("五月"), QStringLiteral("六月"),
        QStringLiteral("七月"), QStringLiteral("八月"), QStringLiteral("九月"),
        QStringLiteral("十月"), QStringLiteral("冬月"), QStringLiteral("腊月")};
    return names;
}

const QStringList &dayNames()
{
    static const QStringList names = [] {
        const QStringList digits{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"),
                                 QStringLiteral("四"), QStringLiteral("五"), QStringLiteral("六"),
                                 QStringLiteral("七"), QStringLiteral("八"), QStringLiteral("九"),
                                 QStringLiteral("十")};
        // The order makes the index equal to the day minus 1: ten names, nine, 二十, nine more and
        // 三十, 30 in all. The tenth digit serves only 初十, so the later loops stop at nine.
        QStringList list;
        for (const QString &digit : digits)
            list.append(QStringLiteral("初") + digit);
        for (int i = 0; i < 9; ++i)
            list.append(QStringLiteral("十") + digits.at(i));
        list.append(QStringLiteral("二十"));
        for (int i = 0; i < 9; ++i)
            list.append(QStringLiteral("廿") + digits.at(i));
        list.append(QStringLiteral("三十"));
        return list;
    }();
    return names;
}

struct FestivalDay
{
    int month;
    int day;
    const char *name;
};

const FestivalDay lunarFestivals[] = {
    {1, 1, "春节"},    {1, 15, "元宵节"}, {2, 2, "龙抬头"}, {5, 5, "端午节"},  {7, 7, "七夕"},
    {7, 15, "中元节"}, {8, 15, "中秋节"}, {9, 9, "重阳节"}, {12, 8, "腊八节"}, {12, 23, "小年"},
};

// "清明" is kept on 4 April rather than computed from the solar terms.
const FestivalDay solarFestivals[] = {
    {1, 1, "元旦"},    {2, 14, "情人节"}, {3, 8, "妇女节"},   {3, 12, "植树节"}, {4, 4, "清明"},
    {5, 1, "劳动节"},  {5, 4, "青年节"},  {6, 1, "儿童节"},   {7, 1, "建党节"},  {8, 1, "建军节"},
    {9, 10, "教师节"}, {10, 1, "国庆节"}, {12, 25, "圣诞节"},
};

template<size_t N>
QString festivalOn(const FestivalDay (&table)[N], int month, int day)
{
    // The array size is deduced, so a row can be added to either table without updating a count.
    for (const FestivalDay &entry : table) {
        if (entry.month == month && entry.day == day)
            return QString::fromUtf8(entry.name);
    }
    return QString();
}

QString lunarOnlyFestival(const QDate &date, const LunarDate &lunar)
{
    // A leap month carries the number of the month before it, so without this test a festival such
    // as 5/5 could be named twice in one year.
    if (!lunar.valid || lunar.isLeap)
        return QString();
    const QString named = festivalOn(lunarFestivals, lunar.month, lunar.day);
    if (!named.isEmpty())
        return named;
    // Month 12 ends on day 29 or 30 depending on the year, so New Year's Eve cannot stand in the
    // table. Only on those two days is the next date converted, and it must be 1/1.
    if (lunar.month == 12 && lunar.day > 28) {
        const LunarDate next = solarToLunar(date.addDays(1));
        if (next.valid && !next.isLeap && next.month == 1 && next.day == 1)
            return QStringLiteral("除夕");
    }
    return QString();
}

} // namespace

bool isInLunarRange(const QDate &date)
{
    return date.isValid() && date >= rangeFirst() && date <= rangeLast();
}

LunarDate solarToLunar(const QDate &date)
{
    if (!isInLunarRange(date))
        return LunarDate();
    // Zero-based: 31 January 1900 gives 0 and ends as month 1, day 1. 19 February 1901 gives 384,
    // which uses up the first year and leaves 0 for the second.
    qint64 offset = rangeFirst().daysTo(date);
    int index = 0;
    // An offset equal to the year's length is already the first day of the next year, hence >=.
    // The bound on index keeps the walk on the last entry at the latest.
    while (index < kLunarYearCount - 1 && offset >= yearLength(lunarYearInfo[index])) {
        offset -= yearLength(lunarYearInfo[index]);
        ++index;
    }
    const std::uint32_t info = lunarYearInfo[index];
    const int leap = leapMonthOf(info);
    LunarDate result;
    result.valid = true;
    for (int month = 1; month <= 12; ++month) {
        result.month = month;
        // Clears the flag left set by a leap month that the walk has already passed.
        result.isLeap = false;
        if (offset < monthLength(info, month))
            break;
        offset -= monthLength(info, month);
        // The leap month follows the ordinary month of the same number. In lunar 1900, months 1 to
        // 8 take 236 days, so offset 236 drops to 0 here and becomes day 1 of leap month 8.
        if (month == leap) {
            result.isLeap = true;
            if (offset < leapMonthLength(info))
                break;
            offset -= leapMonthLength(info);
        }
    }
    result.day = int(offset) + 1;
    return result;
}

QString lunarFestival(const QDate &date)
{
    // Outside the lunar range this is empty and the solar table still answers. When both would
    // match, as when 1 October is also 8/15, the lunar name wins.
    const QString lunar = lunarOnlyFestival(date, solarToLunar(date));
    if (!lunar.isEmpty())
        return lunar;
    return festivalOn(solarFestivals, date.month(), date.day());
}

QString lunarDayText(const QDate &date)
{
    const LunarDate lunar = solarToLunar(date);
    if (!lunar.valid)
        return QString();
    if (lunar.day == 1) {
        const QString month = monthNames().at(qBound(1, lunar.month, 12) - 1);
        return lunar.isLeap ? QStringLiteral("闰") + month : month;
    }
    return dayNames().at(qBound(1, lunar.day, 30) - 1);
}

QString lunarLabel(const QDate &date)
{
    const LunarDate lunar = solarToLunar(date);
    // Empty outside the lunar range, even on a date for which lunarFestival would give a solar
    // festival.
    if (!lunar.valid)
        return QString();
    QString label = QStringLiteral("农历");
    if (lunar.isLeap)
        label += QStringLiteral("闰");
    label += monthNames().at(qBound(1, lunar.month, 12) - 1);
    label += dayNames().at(qBound(1, lunar.day, 30) - 1);
    // Lunar 1/1 ends up as "农历正月初一 · 春节".
    const QString festival = lunarFestival(date);
    if (!festival.isEmpty())
        label += QStringLiteral(" · ") + festival;
    return label;
}
