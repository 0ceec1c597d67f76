/*
 * Compares the texts, sizes and positions returned by the roomrules functions with fixed expected
 * values, without creating a widget. QTest runs a test that has a matching _data function once per
 * row of that table, and QFETCH picks the columns by name and type, so the two must agree. Many
 * rows sit right at or next to a limit, so a shifted comparison fails under a row name that tells
 * which one. The tests share no state, and the current time is passed in as a value.
 */
#include "lanroom/RoomRules.h"
#include "support/TestMain.h"

#include <QTest>

// What the LAN-room page shows, from its rule functions.
class TestRoomRules : public QObject
{
    Q_OBJECT

private slots:
    void separatorText_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("expected");
        // Now is Wednesday 2026-12-16 15:30 local time.
        const QDate today(2026, 12, 16);
        const QTime time(9, 5);
        QTest::newRow("today") << QDateTime(today, time) << "09:05";
        QTest::newRow("yesterday") << QDateTime(today.addDays(-1), time) << "昨天 09:05";
        QTest::newRow("three days ago") << QDateTime(today.addDays(-3), time) << "周日 09:05";
        // Seven days back still gets a weekday, though it is the same weekday as now; eight days
        // back, 8 December, switches to month and day.
        QTest::newRow("seven days ago") << QDateTime(today.addDays(-7), time) << "周三 09:05";
        QTest::newRow("eight days ago") << QDateTime(today.addDays(-8), time) << "12-08 09:05";
        QTest::newRow("last year") << QDateTime(QDate(2025, 12, 30), time)
                                   << "2025-12-30 09:05";
        // A time ahead of now gets its weekday too, here Thursday, and not a word for a past day.
        QTest::newRow("tomorrow") << QDateTime(today.addDays(1), time) << "周四 09:05";
    }
    void separatorText()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, expected);
        const QDateTime now(QDate(2026, 12, 16), QTime(15, 30));
        QCOMPARE(roomrules::separatorText(at.toMSecsSinceEpoch(), now), expected);
    }

    void separatorGap_data()
    {
        QTest::addColumn<qint64>("previous");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<bool>("separator");
        // A previous time of 0 is the case of no earlier row, which needs a separator.
        QTest::newRow("first row") << qint64(0) << qint64(1700000000000) << true;
        // The gap is exactly 300000 ms, and only a larger one separates, as the next row shows
        // with 300001.
        QTest::newRow("exactly five minutes") << qint64(1700000000000) << qint64(1700000300000)
                                              << false;
        QTest::newRow("one ms more") << qint64(1700000000000) << qint64(1700000300001) << true;
    }
    void separatorGap()
    {
        QFETCH(qint64, previous);
        QFETCH(qint64, at);
        QFETCH(bool, separator);
        QCOMPARE(roomrules::needsSeparator(previous, at), separator);
    }

    void textBubble_data()
    {
        QTest::addColumn<QList<int>>("advances");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QSize>("size");
        // Font height 19, leading 1.
        QTest::newRow("short own") << QList<int>{100} << true << QSize(128, 37);
        // Own bubbles add 28 to the text width and others add 30, so 100 gives 128 and 130. One
        // line of 19 plus 18 makes the height 37.
        QTest::newRow("short other") << QList<int>{100} << false << QSize(130, 37);
        // 332 + 28 fills the 360 limit exactly. One more pixel wraps to a second line, and the
        // height becomes 2 * 19 + 1 + 18 = 57.
        QTest::newRow("own at the limit") << QList<int>{332} << true << QSize(360, 37);
        QTest::newRow("own one past") << QList<int>{333} << true << QSize(360, 57);
        // Others have 360 - 30 = 330 for text, so 1000 takes four lines: 4 * 19 + 3 * 1 + 18 = 97.
        QTest::newRow("other 1000 wide") << QList<int>{1000} << false << QSize(360, 97);
        // Paragraphs wrap separately: 50 takes one line and 400 takes two, and 3 * 19 + 2 * 1 + 18
        // = 77.
        QTest::newRow("two paragraphs") << QList<int>{50, 400} << false << QSize(360, 77);
    }
    void textBubble()
    {
        QFETCH(QList<int>, advances);
        QFETCH(bool, mine);
        QFETCH(QSize, size);
        QCOMPARE(roomrules::textBubbleSize(advances, 19, 1, mine), size);
    }

    void pictureBox_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("shown");
        // The width limit of 240 decides here (scale 0.24) and the height limit of 320 in the tall
        // row (scale 0.4). The small picture is not enlarged.
        QTest::newRow("wide") << QSize(1000, 500) << QSize(240, 120);
        QTest::newRow("small kept") << QSize(100, 100) << QSize(100, 100);
        QTest::newRow("tall") << QSize(200, 800) << QSize(80, 320);
    }
    void pictureBox()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, shown);
        QCOMPARE(roomrules::pictureBox(picture), shown);
    }

    void status_data()
    {
        QTest::addColumn<bool>("account");
        QTest::addColumn<bool>("running");
        QTest::addColumn<int>("team");
        QTest::addColumn<int>("lan");
        QTest::addColumn<QString>("text");
        // The missing account wins even though the service is running.
        QTest::newRow("no account") << false << true << 0 << 2 << "需登录账号";
        QTest::newRow("not running") << true << false << 0 << 2 << "启动中…";
        QTest::newRow("alone") << true << true << 0 << 0 << "1 人在线";
        QTest::newRow("two peers") << true << true << 0 << 2 << "3 人在线";
        // A team count above zero replaces the LAN count and is not added to it: 5 + 1 for the
        // user gives 6. With team 0 the LAN peers count, as in the row before.
        QTest::newRow("team wins") << true << true << 5 << 2 << "6 人在线";
    }
    void status()
    {
        QFETCH(bool, account);
        QFETCH(bool, running);
        QFETCH(int, team);
        QFETCH(int, lan);
        QFETCH(QString, text);
        QCOMPARE(roomrules::statusText(account, running, team, lan), text);
    }

    void names()
    {
        QCOMPARE(roomrules::rowName(QString(), true), QStringLiteral("我"));
        QCOMPARE(roomrules::rowName(QString(), false), QStringLiteral("?"));
        // Both calls pass the same name, so the flag alone hides the line.
        QVERIFY(!roomrules::showsNameLine(QStringLiteral("我"), true));
        QVERIFY(roomrules::showsNameLine(QStringLiteral("我"), false));
        // The emoji takes two UTF-16 units, so cutting after one QChar would leave half a
        // character.
        QCOMPARE(roomrules::avatarLetter(QStringLiteral("😀x")), QStringLiteral("😀"));
        QCOMPARE(roomrules::ownMenuRow(QString()), QStringLiteral("我（未命名）"));
        QCOMPARE(roomrules::memberRow(QString(), QStringLiteral("acc_1")), QStringLiteral("acc_1"));
    }

    void menuPosition_data()
    {
        QTest::addColumn<int>("screenRight");
        QTest::addColumn<int>("x");
        QTest::newRow("room to the right") << 1919 << 1500;
        QTest::newRow("exactly fits") << 1700 << 1500;
        // The menu's right edge would be 1500 + 200 = 1700, one past the screen, so x moves to
        // 1491, which leaves 8 free on the right.
        QTest::newRow("past the edge") << 1699 << 1699 - 200 - 8;
    }
    void menuPosition()
    {
        QFETCH(int, screenRight);
        QFETCH(int, x);
        QCOMPARE(roomrules::menuPosition(QPoint(1500, 60), 200, screenRight), QPoint(x, 60));
    }
};

NUVARIN_TEST_MAIN(TestRoomRules)
#include "tst_roomrules.moc"
