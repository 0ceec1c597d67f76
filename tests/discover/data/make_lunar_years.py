#!/usr/bin/python3
"""Writes lunar_years.tsv: for every lunar year 1900-2100, the Gregorian date of its first day
(Spring Festival) and its leap month (0 when it has none).

Run once by hand; the tests read only the file it writes. The dates come from the lunar-date
library by yetist and redwooods (Debian packages liblunar-date-3.0-1 and gir1.2-lunardate-3.0),
read day by day; the years 1900-2099 are checked against the python3-lunardate package (derived
from the `lunar` program by Fung F. Lee and Ricky Yeung) and the script stops on any
disagreement.

    apt-get install gir1.2-lunardate-3.0 python3-gi python3-lunardate
    /usr/bin/python3 make_lunar_years.py > lunar_years.tsv
"""
import datetime
import sys

import gi

gi.require_version('LunarDate', '3.0')
from gi.repository import LunarDate  # noqa: E402
import lunardate  # noqa: E402

FIRST_YEAR, LAST_YEAR = 1900, 2100


def from_lunar_date_library():
    """lunar-date starts at 1900-02-01 (lunar 1900-01-02), so a year's first day is the first day
    seen in it, less its day number."""
    cal = LunarDate.Date.new()
    years = {}
    day = datetime.date(1900, 2, 1)
    while True:
        try:
            cal.set_solar_date(day.year, day.month, day.day, 0)
        except gi.repository.GLib.Error:
            break
        year = int(cal.strftime('%(nian)'))
        month = cal.strftime('%(yue)')
        mday = int(cal.strftime('%(ri)'))
        entry = years.setdefault(year, {'first': None, 'leap': 0})
        if entry['first'] is None:
            if month != '1':
                sys.exit('lunar-date: year %d starts in month %s' % (year, month))
            entry['first'] = day - datetime.timedelta(days=mday - 1)
        if month.startswith('*'):
            entry['leap'] = int(month[1:])
        day += datetime.timedelta(days=1)
    return years


def from_python_lunardate(year):
    first = lunardate.LunarDate(year, 1, 1).toSolarDate()
    leap = 0
    for month in range(1, 13):
        try:
            lunardate.LunarDate(year, month, 1, True).toSolarDate()
            leap = month
        except ValueError:
            pass
    return first, leap


def main():
    years = from_lunar_date_library()
    missing = [y for y in range(FIRST_YEAR, LAST_YEAR + 1) if y not in years]
    if missing:
        sys.exit('lunar-date: no data for %s' % missing)
    for year in range(FIRST_YEAR, LAST_YEAR):
        first, leap = from_python_lunardate(year)
        if (first, leap) != (years[year]['first'], years[year]['leap']):
            sys.exit('year %d: lunar-date %s leap %d, python3-lunardate %s leap %d' % (
                year, years[year]['first'], years[year]['leap'], first, leap))
    print('# Lunar years %d-%d: Gregorian date of the first day (Spring Festival), leap month'
          % (FIRST_YEAR, LAST_YEAR))
    print('# (0 = none). Source: the lunar-date 3.0.1 library by yetist and redwooods (Debian')
    print('# liblunar-date-3.0-1); the years 1900-2099 agree with python3-lunardate 0.2.0 (derived')
    print('# from the `lunar` program by Fung F. Lee and Ricky Yeung). Written by make_lunar_years.py')
    print('# beside this file.')
    for year in range(FIRST_YEAR, LAST_YEAR + 1):
        print('%d\t%s\t%d' % (year, years[year]['first'].isoformat(), years[year]['leap']))


if __name__ == '__main__':
    main()
