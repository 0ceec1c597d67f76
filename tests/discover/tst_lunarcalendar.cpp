// Lunar dates against a reference table from an independent source (data/lunar_years.tsv, made by
// data/make_lunar_years.py), the festival rules, and invariants over the whole range.
#include "discover/LunarCalendar.h"
#include "support/TestMain.h"

#include <QFile>

namespace {

// Lunar 1/1 of 1900, the first day that converts: the day before is already out of range, as a row
// below checks. Both whole-range walks start here.
const QDate kFirst(1900, 1, 31);
// This day is lunar 12/1, so the range ends inside lunar year 2100 and the walk of that year stops
// here, not on its eve.
const QDate kLast(2100, 12, 31);

// One line of the table: the lunar year, the solar date of its month 1 day 1, and the number of
// the month that is repeated as a leap month.
struct ReferenceYear
{
    int year = 0;
    QDate springFestival;
    // 0 stands for a year without a leap month.
    int leapMonth = 0;
};

// Reads the tab-separated table in file order. It reports no error of its own: an unopened file
// and a malformed line both give an empty list, which the caller's row count turns into a failure.
QList<ReferenceYear> readReference(const QString &path)
{
    QList<ReferenceYear> rows;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return rows;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Trimming also strips a trailing tab, so a row whose last field is empty splits into two
        // fields and is refused below.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        // One bad line discards all rows read so far, so a damaged table can't pass as a shorter
        // one.
        if (fields.size() != 3)
            return {};
        // Unreadable text does not stop the read: toInt gives 0 and fromString an invalid date.
        // The test catches these through its checks of the year and of the first day.
        rows.append({fields.at(0).toInt(), QDate::fromString(fields.at(1), Qt::ISODate),
                     fields.at(2).toInt()});
    }
    return rows;
}

} // namespace

// The reference test fixes where each year starts and which month is leap, the table of known
// dates fixes texts and festivals, and the last test checks the steps between neighbouring days.
// Together they catch both a wrong year and a slip inside one.
class TestLunarCalendar : public QObject
{
    Q_OBJECT

private slots:
    // Every lunar year: its first day, the eve before it, and its leap month, seen by walking
    // every day of the year.
    void matchesReferenceYears()
    {
        // The macro must expand to a string literal, since QStringLiteral takes nothing else.
        const QList<ReferenceYear> rows = readReference(QStringLiteral(LUNAR_REFERENCE_FILE));
        // 1900 to 2100 inclusive is 201 years. Without this check an empty list would skip the
        // loop and pass.
        QCOMPARE(rows.size(), 201);
        for (int i = 0; i < rows.size(); ++i) {
            const ReferenceYear &row = rows.at(i);
            // The rows must be in order and without gaps, because the end of each year is taken
            // from the row after it.
            QCOMPARE(row.year, 1900 + i);
            // Checked before converting, and reported by year, because an invalid date has no text
            // to show in the message.
            QVERIFY2(row.springFestival.isValid(), qPrintable(QString::number(row.year)));
            const LunarDate first = solarToLunar(row.springFestival);
            QVERIFY2(first.valid && first.month == 1 && first.day == 1 && !first.isLeap,
                     qPrintable(row.springFestival.toString(Qt::ISODate)));
            QCOMPARE(lunarFestival(row.springFestival), QStringLiteral("春节"));
            // The eve of 1900 is 30 January 1900, before the range, where the month would be 0 and
            // not 12.
            if (row.year > 1900) {
                const QDate eve = row.springFestival.addDays(-1);
                QCOMPARE(solarToLunar(eve).month, 12);
                QCOMPARE(lunarFestival(eve), QStringLiteral("除夕"));
            }
            // A year ends the day before the next first day. The last row has no successor and
            // ends with the range.
            const QDate end =
                i + 1 < rows.size() ? rows.at(i + 1).springFestival.addDays(-1) : kLast;
            // A set counts the many days of one leap month once, while a second leap month in the
            // same year would add an element and fail the comparison.
            QSet<int> leapMonths;
            for (QDate day = row.springFestival; day <= end; day = day.addDays(1)) {
                const LunarDate lunar = solarToLunar(day);
                if (lunar.isLeap)
                    leapMonths.insert(lunar.month);
            }
            // 0 becomes an empty set, not a set holding 0. A row with leap month 2 expects exactly
            // {2}.
            const QSet<int> expected = row.leapMonth == 0 ? QSet<int>() : QSet<int>{row.leapMonth};
            QVERIFY2(leapMonths == expected,
                     qPrintable(QStringLiteral("leap month of %1").arg(row.year)));
        }
    }

    // Each row gives a solar date and all that the calendar functions must return for it. Dates
    // that don't convert expect zeros and empty texts. The day text is the month's name on day 1
    // and the day's name otherwise; the label holds both, plus the festival if there is one.
    void knownDates_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<bool>("isLeap");
        QTest::addColumn<QString>("dayText");
        QTest::addColumn<QString>("festival");
        QTest::addColumn<QString>("label");

        QTest::newRow("day before the range") << QDate(1900, 1, 30) << false << 0 << 0 << false
                                              << QString() << QString() << QString();
        QTest::newRow("first day of the range") << kFirst << true << 1 << 1 << false << "正月"
                                                << "春节"
                                                << "农历正月初一 · 春节";
        QTest::newRow("last day of the range")
            << kLast << true << 12 << 1 << false << "腊月" << QString() << "农历腊月初一";
        // A solar festival needs no lunar date, so its name is returned even here, while the label
        // stays empty.
        QTest::newRow("after the range, solar festival still named")
            << QDate(2101, 1, 1) << false << 0 << 0 << false << QString() << "元旦" << QString();
        QTest::newRow("after the range")
            << QDate(2101, 1, 2) << false << 0 << 0 << false << QString() << QString() << QString();
        QTest::newRow("invalid date")
            << QDate() << false << 0 << 0 << false << QString() << QString() << QString();
        QTest::newRow("new year 2024") << QDate(2024, 2, 10) << true << 1 << 1 << false << "正月"
                                       << "春节"
                                       << "农历正月初一 · 春节";
        // The eve is the last day of the twelfth month, whatever its length: day 30 here, day 29
        // in the next row. The row after that has day 29 with one more day to come, so it must
        // have no festival.
        QTest::newRow("eve on day 30") << QDate(2024, 2, 9) << true << 12 << 30 << false << "三十"
                                       << "除夕"
                                       << "农历腊月三十 · 除夕";
        QTest::newRow("eve on day 29") << QDate(2025, 1, 28) << true << 12 << 29 << false << "廿九"
                                       << "除夕"
                                       << "农历腊月廿九 · 除夕";
        QTest::newRow("day 29 of a 30-day twelfth month")
            << QDate(2024, 2, 8) << true << 12 << 29 << false << "廿九" << QString()
            << "农历腊月廿九";
        // A leap month repeats the number before it: 21 March 2023 is 2/30 and 22 March is 2/1
        // again, told apart only by the leap flag and the prefix in the text.
        QTest::newRow("first day of a leap month") << QDate(2023, 3, 22) << true << 2 << 1 << true
                                                   << "闰二月" << QString() << "农历闰二月初一";
        QTest::newRow("last day before the leap month")
            << QDate(2023, 3, 21) << true << 2 << 30 << false << "三十" << QString()
            << "农历二月三十";
        // Lunar festivals belong to the ordinary month only, or they would fall twice in such a
        // year.
        QTest::newRow("leap 5-5 is no dragon-boat day")
            << QDate(2009, 6, 27) << true << 5 << 5 << true << "初五" << QString()
            << "农历闰五月初五";
        // Solar festivals go by the solar date, so the leap flag must not suppress them.
        QTest::newRow("leap month keeps a solar festival")
            << QDate(2017, 8, 1) << true << 6 << 10 << true << "初十"
            << "建军节"
            << "农历闰六月初十 · 建军节";
        QTest::newRow("lunar festival wins over a solar one")
            << QDate(2010, 2, 14) << true << 1 << 1 << false << "正月"
            << "春节"
            << "农历正月初一 · 春节";
        QTest::newRow("lantern festival")
            << QDate(2024, 2, 24) << true << 1 << 15 << false << "十五"
            << "元宵节"
            << "农历正月十五 · 元宵节";
        QTest::newRow("laba") << QDate(2024, 1, 18) << true << 12 << 8 << false << "初八"
                              << "腊八节"
                              << "农历腊月初八 · 腊八节";
        QTest::newRow("little new year") << QDate(2024, 2, 2) << true << 12 << 23 << false << "廿三"
                                         << "小年"
                                         << "农历腊月廿三 · 小年";
        QTest::newRow("mid-autumn") << QDate(2024, 9, 17) << true << 8 << 15 << false << "十五"
                                    << "中秋节"
                                    << "农历八月十五 · 中秋节";
        // Qingming has no fixed solar date. The next row takes 5 April 2024, when it had already
        // passed the day before, so a rule that always names 5 April fails there.
        QTest::newRow("qingming on 4 April")
            << QDate(2025, 4, 4) << true << 3 << 7 << false << "初七"
            << "清明"
            << "农历三月初七 · 清明";
        QTest::newRow("ordinary day") << QDate(2024, 4, 5) << true << 2 << 27 << false << "廿七"
                                      << QString() << "农历二月廿七";
    }

    // The range check and the conversion are compared with the same column, so they must agree.
    // Month, day and leap flag are compared for invalid dates too, which must come back as zeros.
    void knownDates()
    {
        QFETCH(QDate, date);
        QFETCH(bool, valid);
        QFETCH(int, month);
        QFETCH(int, day);
        QFETCH(bool, isLeap);
        QFETCH(QString, dayText);
        QFETCH(QString, festival);
        QFETCH(QString, label);

        QCOMPARE(isInLunarRange(date), valid);
        const LunarDate lunar = solarToLunar(date);
        QCOMPARE(lunar.valid, valid);
        QCOMPARE(lunar.month, month);
        QCOMPARE(lunar.day, day);
        QCOMPARE(lunar.isLeap, isLeap);
        QCOMPARE(lunarDayText(date), dayText);
        QCOMPARE(lunarFestival(date), festival);
        QCOMPARE(lunarLabel(date), label);
    }

    // Each next day continues the month or opens the next one in order (ordinary month, its leap
    // month, the following month; the twelfth month leads to the first), and every day has text.
    void wholeRangeIsContinuous()
    {
        // The first day only seeds the comparison, so the walk starts one day later.
        LunarDate previous = solarToLunar(kFirst);
        for (QDate date = kFirst.addDays(1); date <= kLast; date = date.addDays(1)) {
            const LunarDate lunar = solarToLunar(date);
            const QByteArray where = date.toString(Qt::ISODate).toLatin1();
            QVERIFY2(lunar.valid, where);
            QVERIFY2(!lunarDayText(date).isEmpty(), where);
            // Inside a month only the day may change, and by exactly one.
            if (lunar.day != 1) {
                QVERIFY2(lunar.day == previous.day + 1 && lunar.month == previous.month &&
                             lunar.isLeap == previous.isLeap,
                         where);
            } else {
                // A lunar month has 29 or 30 days, so day 1 may follow no other day.
                QVERIFY2(previous.day == 29 || previous.day == 30, where);
                // Entering a leap month keeps the number, as from 2/30 to leap 2/1.
                const bool intoLeap =
                    lunar.isLeap && !previous.isLeap && lunar.month == previous.month;
                // The remainder takes 12 to 1 and 2 to 3. The previous leap flag is left out on
                // purpose of the test: month 3 follows both month 2 and leap month 2.
                const bool intoNext = !lunar.isLeap && lunar.month == previous.month % 12 + 1;
                QVERIFY2(intoLeap || intoNext, where);
            }
            previous = lunar;
        }
    }
};

// The moc include has to follow, as the Q_OBJECT class is defined in this source file and not in a
// header.
NUVARIN_TEST_MAIN(TestLunarCalendar)
#include "tst_lunarcalendar.moc"
