/*
 * Checks the pure layout and wording rules of the transcript: separator text, separator gap,
 * button position, restored scroll value and background fit. Qt Test pairs each check with the
 * slot of the same name plus _data, which fills a table, and then runs the check once per row.
 * Inputs and expected results both stand in the table, so a check only fetches them and compares.
 * The current day is passed in as a column instead of being read from the clock, so the results do
 * not depend on when the tests run.
 */
#include "support/TestMain.h"

#include "chatview/TranscriptRules.h"

class TestTranscriptRules : public QObject
{
    Q_OBJECT

private slots:
    void separatorTexts_data();
    void separatorTexts();
    void separatorGap_data();
    void separatorGap();
    void newMessageButtonPlace_data();
    void newMessageButtonPlace();
    void restoredScrollValue_data();
    void restoredScrollValue();
    void backgroundCoversTheColumnAndPaintsItsMiddle_data();
    void backgroundCoversTheColumnAndPaintsItsMiddle();
};

void TestTranscriptRules::separatorTexts_data()
{
    // Column names must match the QFETCH variables in separatorTexts() exactly, in name and in
    // type, or the fetch aborts the test.
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("text");

    const QDate today(2026, 3, 12);
    QTest::newRow("today") << QDateTime(today, QTime(14, 3)) << today << "14:03";
    QTest::newRow("today just after midnight") << QDateTime(today, QTime(0, 0)) << today << "00:00";
    QTest::newRow("yesterday") << QDateTime(today.addDays(-1), QTime(9, 5)) << today
                               << "昨天 09:05";
    QTest::newRow("the day before yesterday")
        << QDateTime(today.addDays(-2), QTime(23, 59)) << today << "前天 23:59";
    QTest::newRow("three days ago")
        << QDateTime(QDate(2026, 3, 7), QTime(9, 5)) << today << "3月7日 09:05";
    QTest::newRow("no leading zeros, another year")
        << QDateTime(QDate(2025, 1, 2), QTime(8, 0)) << today << "1月2日 08:00";
    // 28 February 2026 is the day before 1 March, so the rule has to count calendar days and not
    // compare day numbers.
    QTest::newRow("yesterday across a month")
        << QDateTime(QDate(2026, 2, 28), QTime(21, 30)) << QDate(2026, 3, 1) << "昨天 21:30";
    // A day ahead of today falls through to the plain month and day form, here 3月13日.
    QTest::newRow("a future day") << QDateTime(today.addDays(1), QTime(7, 0)) << today
                                  << "3月13日 07:00";
    // A default QDateTime is invalid and has to give an empty text, not a formatted one.
    QTest::newRow("invalid time") << QDateTime() << today << "";
}

void TestTranscriptRules::separatorTexts()
{
    QFETCH(QDateTime, time);
    QFETCH(QDate, today);
    QFETCH(QString, text);
    QCOMPARE(transcript::timeSeparatorText(time, today), text);
}

void TestTranscriptRules::separatorGap_data()
{
    QTest::addColumn<QDateTime>("last");
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("showTime");
    QTest::addColumn<bool>("separator");

    const QDateTime base(QDate(2026, 3, 12), QTime(10, 0));
    // An invalid last time stands for "no message before this one": the separator then depends on
    // showTime alone.
    QTest::newRow("first message") << QDateTime() << 0 << true << true;
    QTest::newRow("first message, time not shown") << QDateTime() << 0 << false << false;
    // The limit is exclusive: 300 seconds still belong together, and 301 are the first gap that
    // gets a separator.
    QTest::newRow("300 s later") << base << 300 << true << false;
    QTest::newRow("301 s later") << base << 301 << true << true;
    QTest::newRow("301 s later, time not shown") << base << 301 << false << false;
    QTest::newRow("same second") << base << 0 << true << false;
    // The difference is -3600 here, which does not count as a gap, although its size is far above
    // 300.
    QTest::newRow("an older message") << base << -3600 << true << false;
}

void TestTranscriptRules::separatorGap()
{
    QFETCH(QDateTime, last);
    QFETCH(int, secondsLater);
    QFETCH(bool, showTime);
    QFETCH(bool, separator);
    // With no valid last time there is nothing to add the seconds to, so a fixed valid time is
    // used and secondsLater is ignored.
    const QDateTime time =
        last.isValid() ? last.addSecs(secondsLater) : QDateTime(QDate(2026, 3, 12), QTime(10, 0));
    QCOMPARE(transcript::needsTimeSeparator(last, time, showTime), separator);
}

void TestTranscriptRules::newMessageButtonPlace_data()
{
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("button");
    QTest::addColumn<QPoint>("pos");

    // Across: (600 - 120) / 2 = 240. Down: 400 - 28 - 16 = 356.
    QTest::newRow("centred, 16 px above the bottom")
        << QSize(600, 400) << QSize(120, 28) << QPoint(240, 356);
    // 601 - 120 leaves 481, and half of it, 240.5, becomes 240.
    QTest::newRow("odd room rounds down") << QSize(601, 400) << QSize(120, 28) << QPoint(240, 356);
    QTest::newRow("one pixel of room") << QSize(121, 400) << QSize(120, 28) << QPoint(0, 356);
    // (100 - 120) / 2 would be -10; x is held at 0 so that the button's left edge stays in view.
    QTest::newRow("wider than the view") << QSize(100, 400) << QSize(120, 28) << QPoint(0, 356);
    // 30 - 28 - 16 would be -14, so y is held at 0 in the same way.
    QTest::newRow("lower than the view") << QSize(600, 30) << QSize(120, 28) << QPoint(240, 0);
}

void TestTranscriptRules::newMessageButtonPlace()
{
    QFETCH(QSize, view);
    QFETCH(QSize, button);
    QFETCH(QPoint, pos);
    QCOMPARE(transcript::newMessageButtonPos(view, button), pos);
}

void TestTranscriptRules::restoredScrollValue_data()
{
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("distance");
    QTest::addColumn<int>("value");

    // The distance is measured up from the maximum: 2400 - 900 = 1500.
    QTest::newRow("same distance from the bottom") << 2400 << 900 << 1500;
    QTest::newRow("at the bottom") << 2400 << 0 << 2400;
    // 300 - 900 = -600, which is held at 0, the top.
    QTest::newRow("never below zero") << 300 << 900 << 0;
}

void TestTranscriptRules::restoredScrollValue()
{
    QFETCH(int, maximum);
    QFETCH(int, distance);
    QFETCH(int, value);
    QCOMPARE(transcript::restoredScrollValue(maximum, distance), value);
}

void TestTranscriptRules::backgroundCoversTheColumnAndPaintsItsMiddle_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("column");
    QTest::addColumn<QSize>("scaled");
    QTest::addColumn<QRect>("source");

    // The larger of the two factors wins, so that no part of the column stays bare. The height
    // needs 1600 / 500 = 3.2 and the width only 0.4, which gives 3200 × 1600. Of the 2800 px left
    // over in width, half is skipped on the left: 1400.
    QTest::newRow("wide picture, tall column")
        << QSize(1000, 500) << QSize(400, 1600) << QSize(3200, 1600) << QRect(1400, 0, 400, 1600);
    // Here the width decides: 800 / 500 = 1.6 gives 800 × 1600, and (1600 - 600) / 2 = 500 is
    // skipped at the top.
    QTest::newRow("tall picture, wide column")
        << QSize(500, 1000) << QSize(800, 600) << QSize(800, 1600) << QRect(0, 500, 800, 600);
    QTest::newRow("same shape") << QSize(200, 100) << QSize(400, 200) << QSize(400, 200)
                                << QRect(0, 0, 400, 200);
}

void TestTranscriptRules::backgroundCoversTheColumnAndPaintsItsMiddle()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, column);
    QFETCH(QSize, scaled);
    QFETCH(QRect, source);
    QCOMPARE(transcript::backgroundScaledSize(picture, column), scaled);
    // The source rectangle is in the coordinates of the scaled picture, not of the original one.
    QCOMPARE(transcript::backgroundSourceRect(scaled, column), source);
}

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included at the end of
// that same file.
NUVARIN_TEST_MAIN(TestTranscriptRules)
#include "tst_transcriptrules.moc"
