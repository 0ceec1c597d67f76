// The schedule reminder over a calendar store of the test's own, with a chosen clock and a tray
// that records its messages.
#include "app/NimService.h"
#include "core/Clock.h"
#include "discover/CalendarStore.h"
#include "discover/ScheduleReminder.h"
#include "support/TestMain.h"

#include <QFile>

namespace {

// Tasks and check times are both counted from this date, so no case depends on the real day.
const QDate kToday(2024, 5, 20);

// Builds a one-day task that asks for a reminder. The id is given by hand because the reminder's
// record is keyed by it. The calendar and the end date stay at their defaults, and a test that
// needs them sets them afterwards.
CalendarTask task(const QString &id, const QString &time, const QString &title = "晨会")
{
    CalendarTask made;
    made.id = id;
    made.dateKey = CalendarStore::dateKey(kToday);
    made.title = title;
    made.time = time;
    made.remind = true;
    return made;
}

} // namespace

// Each test sets the clock, calls check() by hand and reads what the tray callback collected, so
// no timer or real waiting is involved. Store and reminder are built anew for each test and each
// data row, which keeps a remembered reminder from silencing the next case.
class TestScheduleReminder : public QObject
{
    Q_OBJECT

    std::unique_ptr<CalendarStore> store;
    // Holds the plain pointer it gets from the store above. Being declared after the store, it is
    // also destroyed before it.
    std::unique_ptr<ScheduleReminder> reminder;
    // Read through a callback, so a test can change it after the reminder was built.
    bool trayReady = true;
    QStringList messages; // "title|text|ms"

    // The clock has to be set first: check() judges lateness by the time it finds there.
    void checkAt(const QTime &time)
    {
        clock::setNow(QDateTime(kToday, time));
        reminder->check();
    }

private slots:
    void init()
    {
        // A fresh calendar: the store reads the guest account's file.
        store = std::make_unique<CalendarStore>(NimService::instance()->session(),
                                                NimService::instance()->backend());
        // A calendar that is already visible must be skipped, since toggling would hide it and its
        // tasks would no longer remind.
        for (const CalendarSource &source : store->mySources()) {
            if (!source.isVisible)
                store->toggleSourceVisible(source.id);
        }
        // A task left on this date would add its own message and break the exact comparisons.
        for (const CalendarTask &old : store->tasksForDate(kToday))
            store->removeTask(old.id);
        trayReady = true;
        messages.clear();
        reminder = std::make_unique<ScheduleReminder>(
            store.get(), [this] { return trayReady; },
            [this](const QString &title, const QString &text, int ms) {
                messages.append(QStringLiteral("%1|%2|%3").arg(title, text).arg(ms));
            });
    }
    void cleanup()
    {
        // The reminder goes before the store it points to.
        reminder.reset();
        store.reset();
        clock::reset();
    }

    void oneCheck_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QTime>("checkedAt");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("remind");
        QTest::addColumn<int>("startDay"); // days from today
        QTest::addColumn<int>("endDay");   // days from today; 0: one day
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<bool>("reminds");
        const QString none;
        QTest::newRow("eight minutes late")
            << "09:30" << QTime(9, 38) << false << true << 0 << 0 << none << true;
        QTest::newRow("on the minute")
            << "09:30" << QTime(9, 30) << false << true << 0 << 0 << none << true;
        // The window includes both ends: a 09:30 task reminds from 09:30:00 up to 09:40:00, and
        // the next row, at 09:40:01, is too late.
        QTest::newRow("ten minutes late")
            << "09:30" << QTime(9, 40) << false << true << 0 << 0 << none << true;
        QTest::newRow("a second more")
            << "09:30" << QTime(9, 40, 1) << false << true << 0 << 0 << none << false;
        QTest::newRow("fifteen minutes late")
            << "09:30" << QTime(9, 45) << false << true << 0 << 0 << none << false;
        QTest::newRow("still ahead")
            << "09:30" << QTime(9, 29, 59) << false << true << 0 << 0 << none << false;
        QTest::newRow("done") << "09:30" << QTime(9, 38) << true << true << 0 << 0 << none << false;
        QTest::newRow("no reminder")
            << "09:30" << QTime(9, 38) << false << false << 0 << 0 << none << false;
        // A task of several days reminds on its first day alone. This one began yesterday, so
        // 09:38 today is silent although today lies within it; the next row starts today and
        // reminds.
        QTest::newRow("begun yesterday, ends tomorrow")
            << "09:30" << QTime(9, 38) << false << true << -1 << 1 << none << false;
        QTest::newRow("first day of three")
            << "09:30" << QTime(9, 38) << false << true << 0 << 2 << none << true;
        // Were an empty time read as midnight, a check at 00:05 would be five minutes late and
        // would remind.
        QTest::newRow("all day") << "" << QTime(0, 5) << false << true << 0 << 0 << none << false;
        // The check is eight minutes after half past nine, so silence here can come only from the
        // form of the time: the hour needs two digits.
        QTest::newRow("one-digit hour")
            << "9:30" << QTime(9, 38) << false << true << 0 << 0 << none << false;
        // Read as 09:03 this would be two minutes late at 09:05, inside the window, so the row
        // shows that a short minute is refused.
        QTest::newRow("one-digit minute")
            << "09:3" << QTime(9, 5) << false << true << 0 << 0 << none << false;
        // The check at 00:05 would catch 24:00 if it were taken as midnight.
        QTest::newRow("hour above 23")
            << "24:00" << QTime(0, 5) << false << true << 0 << 0 << none << false;
        QTest::newRow("seconds") << "09:30:00" << QTime(9, 38) << false << true << 0 << 0 << none
                                 << false;
        // A task whose calendar id matches no source is treated as visible.
        QTest::newRow("a calendar no longer there")
            << "09:30" << QTime(9, 38) << false << true << 0 << 0 << "cal_gone" << true;
    }
    void oneCheck()
    {
        QFETCH(QString, time);
        QFETCH(QTime, checkedAt);
        QFETCH(bool, done);
        QFETCH(bool, remind);
        QFETCH(int, startDay);
        QFETCH(int, endDay);
        QFETCH(QString, calendar);
        QFETCH(bool, reminds);
        CalendarTask added = task("t1", time);
        added.isDone = done;
        added.remind = remind;
        added.dateKey = CalendarStore::dateKey(kToday.addDays(startDay));
        // The end date stays unset for 0, which makes a plain one-day task.
        if (endDay != 0)
            added.endDateKey = CalendarStore::dateKey(kToday.addDays(endDay));
        added.calendarId = calendar;
        store->addTask(added);
        checkAt(checkedAt);
        // The message repeats the task's time and title, with 8000 as its duration. Comparing the
        // whole list also catches a second message.
        QCOMPARE(messages,
                 reminds ? QStringList{"日程提醒|" + time + " · 晨会|8000"} : QStringList());
    }

    // Reminded at the first check in its ten minutes, and not again that day.
    void onceADay()
    {
        store->addTask(task("t1", "09:30"));
        checkAt(QTime(9, 29));
        QVERIFY(messages.isEmpty());
        // Three checks fall inside the window; the first one sends the message and the two after
        // it must stay silent.
        checkAt(QTime(9, 38));
        checkAt(QTime(9, 39));
        checkAt(QTime(9, 40));
        QCOMPARE(messages, QStringList{"日程提醒|09:30 · 晨会|8000"});
        // The record joins date and task id.
        QCOMPARE(reminder->remindedKeys(), QSet<QString>{"2024-05-20|t1"});
    }

    void sameMinuteInCalendarOrder()
    {
        // Added out of time order. 09:30 must come first, and the two tasks at 09:31 keep the
        // order in which they were added, b before c.
        store->addTask(task("b", "09:31", "周报"));
        store->addTask(task("a", "09:30", "晨会"));
        store->addTask(task("c", "09:31", "评审"));
        checkAt(QTime(9, 32));
        QCOMPARE(messages, (QStringList{"日程提醒|09:30 · 晨会|8000", "日程提醒|09:31 · 周报|8000",
                                        "日程提醒|09:31 · 评审|8000"}));
    }

    // A hidden default calendar hides the tasks without a calendar, not those of an unknown one.
    void hiddenDefaultCalendar()
    {
        // init() left this calendar visible, so the toggle hides it.
        store->toggleSourceVisible(CalendarStore::kDefaultCalendarId);
        store->addTask(task("plain", "09:30", "无日历"));
        CalendarTask orphan = task("orphan", "09:30", "旧日历");
        orphan.calendarId = QStringLiteral("cal_gone");
        store->addTask(orphan);
        checkAt(QTime(9, 31));
        QCOMPARE(messages, QStringList{"日程提醒|09:30 · 旧日历|8000"});
    }

    // Without a tray nothing is recorded: the task reminds once the tray is there, within its
    // ten minutes.
    void trayComesLater()
    {
        store->addTask(task("t1", "09:30"));
        trayReady = false;
        checkAt(QTime(9, 31));
        QVERIFY(messages.isEmpty());
        // A key recorded now would suppress the reminder at 09:39, when the tray is there.
        QVERIFY(reminder->remindedKeys().isEmpty());
        trayReady = true;
        checkAt(QTime(9, 39));
        QCOMPARE(messages, QStringList{"日程提醒|09:30 · 晨会|8000"});
    }
};

NUVARIN_TEST_MAIN(TestScheduleReminder)
#include "tst_schedulereminder.moc"
