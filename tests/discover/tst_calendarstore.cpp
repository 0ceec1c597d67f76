// The calendar store: what a day lists and in which order, which calendars hide tasks, the
// per-account file (round trip, defaults, damaged files, failed writes) and account changes.
#include "app/NimService.h"
#include "core/Paths.h"
#include "discover/CalendarStore.h"
#include "support/TestMain.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The program's session and back end, which a store built here reads.
Session *programSession()
{
    return NimService::instance()->session();
}

BackendClient *programBackend()
{
    return NimService::instance()->backend();
}

// Changes the account id on the shared NimService instance and tells no store about it. A store
// that is already built keeps its lists until ensureLoaded() or a change to its data makes it look
// at the id again. The id outlives the test that set it, so init() sets it back.
void signIn(const QString &accid)
{
    NimService::instance()->currentUser.accid = accid;
}

// The id is fresh on each call, so two tasks with equal text stay distinct. Arguments left out
// stay empty strings: no time means an all-day task, no end date a single day, no calendar id the
// default calendar.
CalendarTask makeTask(const QString &title, const QString &dateKey, const QString &time = QString(),
                      const QString &endDateKey = QString(), const QString &calendarId = QString())
{
    CalendarTask task;
    task.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    task.title = title;
    task.dateKey = dateKey;
    task.time = time;
    task.endDateKey = endDateKey;
    task.calendarId = calendarId;
    return task;
}

// Keeps the order of the list, so comparing the result checks both which tasks are listed and how
// they are sorted.
QStringList titles(const QList<CalendarTask> &tasks)
{
    QStringList list;
    for (const CalendarTask &task : tasks)
        list.append(task.title);
    return list;
}

// A file that cannot be opened and an empty file both give an empty array, so a test that must
// tell them apart has to check for the file itself.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing file, broken JSON or a top-level array gives an empty object. Looking up a member then
// yields an empty array of size 0, so the comparisons fail normally instead of crashing.
QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readBytes(path)).object();
}

// Creates the folder first, because init() has deleted it and no store may have been built yet.
// The function returns void because QVERIFY leaves with a plain return. The bytes are flushed when
// the QFile goes out of scope, before the caller builds its store.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QByteArray fileWith(const QJsonArray &tasks, const QJsonValue &sources)
{
    QJsonObject root{{QStringLiteral("tasks"), tasks}};
    // An undefined value leaves the member out altogether, while null or an empty array is written
    // as given. The loading tests need a missing list and an empty one as separate cases.
    if (!sources.isUndefined())
        root.insert(QStringLiteral("sources"), sources);
    return QJsonDocument(root).toJson();
}

// Needed because the ids of 工作 and 个人 are generated anew for each new account, so tests can refer
// to them only by name. An empty result means no calendar has that name, which the removal test
// relies on.
QString idOfSource(const CalendarStore &store, const QString &name)
{
    for (const CalendarSource &source : store.mySources() + store.subscribedSources()) {
        if (source.name == name)
            return source.id;
    }
    return QString();
}

// Makes every file write past `bytes` fail while it lives, as a full disk would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Writing past the limit raises SIGXFSZ, whose default action ends the process. With the
        // signal ignored, the write call returns an error instead, which is what the store has to
        // handle. The signal stays ignored after the object is gone.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        // Lowers just the soft limit. The hard limit stays as it was, so the destructor may raise
        // the soft one again without special rights.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit holds for the whole process, test log files included, so the object should live no
    // longer than the write under test.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }

private:
    rlimit saved{};
};

} // namespace

class TestCalendarStore : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and again before each data row. With the folder
    // gone, a store built next finds no calendar file and starts from the defaults, and whatever
    // account an earlier test signed in is replaced.
    void init()
    {
        QDir(paths::appDataDir()).removeRecursively();
        signIn(QStringLiteral("acc_1"));
    }

    void spanInclusion_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QStringList>("listed");
        const QStringList fourDays{QStringLiteral("four days")};
        QTest::newRow("day before") << QDate(2024, 1, 29) << QStringList();
        QTest::newRow("first day") << QDate(2024, 1, 30) << fourDays;
        // 31 January lies between 30 January and 2 February although its day number is larger than
        // that of the end, so comparing days without months would lose it.
        QTest::newRow("across the month end") << QDate(2024, 1, 31) << fourDays;
        QTest::newRow("inside") << QDate(2024, 2, 1) << fourDays;
        QTest::newRow("last day") << QDate(2024, 2, 2) << fourDays;
        QTest::newRow("day after") << QDate(2024, 2, 3) << QStringList();
        // The task runs from 5 March back to 1 March. No date is both on or after its start and on
        // or before its end, so it is listed nowhere, not even on its own start day.
        QTest::newRow("start of a task that ends before it") << QDate(2024, 3, 5) << QStringList();
        QTest::newRow("between its end and start") << QDate(2024, 3, 3) << QStringList();
        QTest::newRow("end of a task that ends before it") << QDate(2024, 3, 1) << QStringList();
    }

    // Both tasks are in the store for each row, so a row also shows that the other task does not
    // slip in.
    void spanInclusion()
    {
        QFETCH(QDate, date);
        QFETCH(QStringList, listed);
        CalendarStore store(programSession(), programBackend());
        store.addTask(makeTask(QStringLiteral("four days"), QStringLiteral("2024-01-30"), QString(),
                               QStringLiteral("2024-02-02")));
        store.addTask(makeTask(QStringLiteral("reversed"), QStringLiteral("2024-03-05"), QString(),
                               QStringLiteral("2024-03-01")));
        QCOMPARE(titles(store.tasksForDate(date)), listed);
    }

    void order_data()
    {
        QTest::addColumn<QStringList>("times"); // one task per time, titled by its position
        QTest::addColumn<QStringList>("expected");
        // Task 0 is at 08:30, task 1 has no time and task 2 is at 07:00. The timed ones come first
        // in time order, 2 then 0, and the all-day task 1 goes last.
        QTest::newRow("timed before all-day")
            << QStringList{"08:30", "", "07:00"} << QStringList{"2", "0", "1"};
        // Task 2 at 08:00 leads, and the three tasks at 09:00 follow as 0, 1, 3, the order they
        // were added in. An unstable sort could mix them.
        QTest::newRow("equal times keep list order")
            << QStringList{"09:00", "09:00", "08:00", "09:00"} << QStringList{"2", "0", "1", "3"};
        QTest::newRow("all-day tasks keep list order")
            << QStringList{"", "", "12:00"} << QStringList{"2", "0", "1"};
        // The character 9 sorts after 1, so "9:30" lands behind "10:00". Times need two-digit
        // hours to sort by the clock.
        QTest::newRow("times compare as text")
            << QStringList{"9:30", "10:00"} << QStringList{"1", "0"};
    }

    void order()
    {
        QFETCH(QStringList, times);
        QFETCH(QStringList, expected);
        CalendarStore store(programSession(), programBackend());
        for (int i = 0; i < times.size(); ++i)
            store.addTask(makeTask(QString::number(i), QStringLiteral("2024-06-01"), times.at(i)));
        QCOMPARE(titles(store.tasksForDate(QDate(2024, 6, 1))), expected);
    }

    // Tasks of every kind of calendar id, and which of them one hidden calendar takes away.
    void hiddenCalendars_data()
    {
        QTest::addColumn<QString>("hide"); // a source name, or empty for none
        QTest::addColumn<QStringList>("shown");
        // None of these tasks has a time, so they are expected in the order they are added below.
        const QStringList all{"no id", "default", "work", "unknown", "holiday id"};
        QTest::newRow("nothing hidden") << QString() << all;
        // A task without a calendar id belongs to the default calendar and disappears with it. The
        // task with the unknown id "gone" stays, although it borrows the default calendar's look.
        QTest::newRow("default hides empty ids too")
            << QStringLiteral("默认") << QStringList{"work", "unknown", "holiday id"};
        QTest::newRow("own calendar")
            << QStringLiteral("工作") << QStringList{"no id", "default", "unknown", "holiday id"};
        // Even the task that carries the subscription's own id stays listed when that subscription
        // is hidden.
        QTest::newRow("subscription hides no task") << QStringLiteral("中国节假日") << all;
    }

    void hiddenCalendars()
    {
        QFETCH(QString, hide);
        QFETCH(QStringList, shown);
        CalendarStore store(programSession(), programBackend());
        const QString day = QStringLiteral("2024-06-01");
        store.addTask(makeTask(QStringLiteral("no id"), day));
        store.addTask(
            makeTask(QStringLiteral("default"), day, {}, {}, QStringLiteral("cal_default")));
        store.addTask(makeTask(QStringLiteral("work"), day, {}, {}, idOfSource(store, "工作")));
        store.addTask(makeTask(QStringLiteral("unknown"), day, {}, {}, QStringLiteral("gone")));
        store.addTask(
            makeTask(QStringLiteral("holiday id"), day, {}, {}, QStringLiteral("cal_cn_holidays")));
        // Calendars of a new account start visible, so a single toggle hides one. The row with an
        // empty name skips the toggle and shows the unfiltered list.
        if (!hide.isEmpty())
            store.toggleSourceVisible(idOfSource(store, hide));
        QCOMPARE(titles(store.tasksForDate(QDate(2024, 6, 1))), shown);
    }

    // An id that matches no calendar keeps the id asked for but takes the default's name and
    // colour. An empty id is different: it resolves to the default calendar itself.
    void unknownCalendarGetsTheDefaultLook()
    {
        CalendarStore store(programSession(), programBackend());
        const CalendarSource source = store.sourceById(QStringLiteral("gone"));
        QCOMPARE(source.id, QStringLiteral("gone"));
        QCOMPARE(source.name, QStringLiteral("默认"));
        QCOMPARE(store.sourceColor(QStringLiteral("gone")), QStringLiteral("6366F1"));
        QCOMPARE(store.sourceById(QString()).id, QStringLiteral("cal_default"));
        QCOMPARE(store.sourceColor(idOfSource(store, "个人")), QStringLiteral("F59E0B"));
        QCOMPARE(store.mySources().size(), 3); // the synthesised source was not added
    }

    void defaultsForANewAccount()
    {
        CalendarStore store(programSession(), programBackend());
        // Own calendars come first and subscribed ones last, so the fixed positions below hold: 0
        // to 2 are the account's own, 3 is the subscription.
        const QList<CalendarSource> sources = store.mySources() + store.subscribedSources();
        QCOMPARE(sources.size(), 4);
        QCOMPARE(sources.at(0).id, QStringLiteral("cal_default"));
        QCOMPARE(sources.at(0).name, QStringLiteral("默认"));
        QVERIFY(sources.at(0).isSystem && !sources.at(0).isSubscription);
        QCOMPARE(sources.at(1).name, QStringLiteral("工作"));
        QCOMPARE(sources.at(1).colorHex, QStringLiteral("10B981"));
        QCOMPARE(sources.at(2).name, QStringLiteral("个人"));
        for (int i : {1, 2}) {
            QVERIFY(!QUuid::fromString(sources.at(i).id).isNull());
            // QUuid::fromString also accepts the form with braces, so the check above would not
            // notice them.
            QVERIFY(!sources.at(i).id.startsWith(QLatin1Char('{')));
            QVERIFY(!sources.at(i).isSystem);
        }
        QVERIFY(sources.at(1).id != sources.at(2).id);
        QCOMPARE(sources.at(3).id, QStringLiteral("cal_cn_holidays"));
        QCOMPARE(sources.at(3).colorHex, QStringLiteral("EF4444"));
        QVERIFY(sources.at(3).isSystem && sources.at(3).isSubscription);
        // Written at once.
        QCOMPARE(readJson(paths::calendarFile(QStringLiteral("acc_1")))
                     .value(QLatin1String("sources"))
                     .toArray()
                     .size(),
                 4);
    }

    void guestWhenNobodyIsSignedIn_data()
    {
        QTest::addColumn<QString>("accid");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("  ");
    }

    // Building the store is enough to create the file, because a new account's defaults are saved
    // straight away. An id of blanks alone has to end up in the same guest file as an empty one.
    void guestWhenNobodyIsSignedIn()
    {
        QFETCH(QString, accid);
        signIn(accid);
        CalendarStore store(programSession(), programBackend());
        QVERIFY(QFileInfo(paths::calendarFile(QStringLiteral("guest"))).isFile());
        QVERIFY(paths::calendarFile(QStringLiteral("guest")).endsWith("/calendar_guest.json"));
    }

    void accountIdCannotLeaveTheFolder()
    {
        signIn(QStringLiteral("../../escaped/x"));
        CalendarStore store(programSession(), programBackend());
        const QStringList files =
            QDir(paths::appDataDir()).entryList({QStringLiteral("calendar_*")}, QDir::Files);
        // Each slash becomes %2F while the dots stay. Without a separator the dots are ordinary
        // characters, so the whole id remains one file name inside the data folder.
        QCOMPARE(files, QStringList{"calendar_..%2F..%2Fescaped%2Fx.json"});
        // Checks the path itself as well as the file on disk. The "/x" is a dummy name that lets
        // QFileInfo work out the folder the same way on both sides.
        QCOMPARE(QFileInfo(paths::calendarFile(QStringLiteral("../../escaped/x"))).absolutePath(),
                 QFileInfo(paths::appDataDir() + QStringLiteral("/x")).absolutePath());
    }

    void roundTripKeepsEveryField()
    {
        CalendarTask task =
            makeTask(QStringLiteral("体检"), QStringLiteral("2024-05-01"), QStringLiteral("08:15"),
                     QStringLiteral("2024-05-02"), QStringLiteral("some-calendar"));
        task.note = QStringLiteral("空腹");
        task.isDone = true;
        task.remind = true;
        // The half second would be lost if the value were stored as a whole number.
        task.createdAt = 1714521600.5;
        {
            // This store is destroyed at the end of the block, so the second one can get the data
            // only from the file.
            CalendarStore store(programSession(), programBackend());
            store.addTask(task);
            store.addSource(QStringLiteral("读书"), QStringLiteral("123ABC"));
        }
        CalendarStore again(programSession(), programBackend());
        // Asks for the task's last day rather than its first, so the task is found only if its end
        // date came back too.
        const QList<CalendarTask> tasks = again.tasksForDate(QDate(2024, 5, 2));
        QCOMPARE(tasks.size(), 1);
        const CalendarTask &back = tasks.first();
        QCOMPARE(back.id, task.id);
        QCOMPARE(back.dateKey, task.dateKey);
        QCOMPARE(back.title, task.title);
        QCOMPARE(back.time, task.time);
        QCOMPARE(back.note, task.note);
        QCOMPARE(back.endDateKey, task.endDateKey);
        QCOMPARE(back.calendarId, task.calendarId);
        QCOMPARE(back.isDone, true);
        QCOMPARE(back.remind, true);
        QCOMPARE(back.createdAt, task.createdAt);
        const QList<CalendarSource> mine = again.mySources();
        // The three own calendars each account starts with, plus the added one, which is expected
        // at the end.
        QCOMPARE(mine.size(), 4);
        QCOMPARE(mine.last().name, QStringLiteral("读书"));
        QCOMPARE(mine.last().colorHex, QStringLiteral("123ABC"));
    }

    // Optional texts are written only when they hold something, whereas false flags and the
    // creation time are always written.
    void emptyTextsAreLeftOutOfTheFile()
    {
        CalendarStore store(programSession(), programBackend());
        store.addTask(makeTask(QStringLiteral("午饭"), QStringLiteral("2024-05-01")));
        const QJsonObject written = readJson(paths::calendarFile(QStringLiteral("acc_1")))
                                        .value(QLatin1String("tasks"))
                                        .toArray()
                                        .first()
                                        .toObject();
        for (const char *key : {"time", "note", "endDateKey", "calendarId"})
            QVERIFY2(!written.contains(QLatin1String(key)), key);
        for (const char *key : {"id", "dateKey", "title", "isDone", "remind", "createdAt"})
            QVERIFY2(written.contains(QLatin1String(key)), key);
    }

    // What loading makes of a hand-written file: dropped, cut and completed entries, and the
    // defaults when the file names no source.
    void loadingAFile_data()
    {
        QTest::addColumn<QJsonValue>("sources"); // undefined: member missing
        QTest::addColumn<int>("sourceCount");
        // Just the first entry survives: the second has an empty id and the third has no name.
        // That leaves one calendar, and since the list is not empty after loading, no defaults are
        // added.
        const QJsonArray own{QJsonObject{{"id", "mine"}, {"name", "我的"}},
                             QJsonObject{{"id", ""}, {"name", "no id"}},
                             QJsonObject{{"id", "noname"}}};
        QTest::newRow("sources given") << QJsonValue(own) << 1;
        // An empty list counts the same as a missing one and brings in the four defaults.
        QTest::newRow("sources empty") << QJsonValue(QJsonArray()) << 4;
        QTest::newRow("sources missing") << QJsonValue(QJsonValue::Undefined) << 4;
    }

    void loadingAFile()
    {
        QFETCH(QJsonValue, sources);
        QFETCH(int, sourceCount);
        // The first task gets a generated id, and its date is cut from "2024-05-01T00:00" to
        // "2024-05-01". The second is dropped for lack of a title and the third for lack of a
        // date, so one of three remains.
        const QJsonArray tasks{
            QJsonObject{{"id", ""}, {"dateKey", "2024-05-01T00:00"}, {"title", "no id"}},
            QJsonObject{{"id", "t2"}, {"dateKey", "2024-05-01"}},
            QJsonObject{{"id", "t3"}, {"title", "no date"}},
        };
        const QString path = paths::calendarFile(QStringLiteral("acc_1"));
        writeBytes(path, fileWith(tasks, sources));
        CalendarStore store(programSession(), programBackend());
        const QList<CalendarTask> loaded = store.tasksForDate(QDate(2024, 5, 1));
        QCOMPARE(titles(loaded), QStringList{"no id"});
        QCOMPARE(loaded.first().dateKey, QStringLiteral("2024-05-01"));
        // Remembered to show that the file receives this same id, not another one made up while
        // saving.
        const QString freshId = loaded.first().id;
        QVERIFY(!QUuid::fromString(freshId).isNull());
        QCOMPARE(store.mySources().size() + store.subscribedSources().size(), sourceCount);
        // The hand-written calendar names no colour, so it gets the default one.
        if (sourceCount == 1)
            QCOMPARE(store.mySources().first().colorHex, QStringLiteral("6366F1"));

        // Defaults are written at once; otherwise the fresh id reaches the file at the next save.
        if (sourceCount == 1)
            store.setTaskDone(QStringLiteral("no such task"), true);
        const QJsonArray written = readJson(path).value(QLatin1String("tasks")).toArray();
        QCOMPARE(written.size(), 1);
        QCOMPARE(written.first().toObject().value(QLatin1String("id")).toString(), freshId);
        QCOMPARE(readJson(path).value(QLatin1String("sources")).toArray().size(), sourceCount);
    }

    void removingASourceMovesItsTasksToTheDefault()
    {
        CalendarStore store(programSession(), programBackend());
        const QString work = idOfSource(store, "工作");
        store.addTask(makeTask(QStringLiteral("周会"), QStringLiteral("2024-05-06"), {}, {}, work));
        // Hiding the calendar first shows that the task is not lost with it: once moved to the
        // default calendar, which is visible, it is listed again.
        store.toggleSourceVisible(work);
        QVERIFY(store.tasksForDate(QDate(2024, 5, 6)).isEmpty());
        store.removeSource(work);
        QVERIFY(idOfSource(store, "工作").isEmpty());
        QCOMPARE(titles(store.tasksForDate(QDate(2024, 5, 6))), QStringList{"周会"});
        const QJsonObject root = readJson(paths::calendarFile(QStringLiteral("acc_1")));
        const QJsonObject task = root.value(QLatin1String("tasks")).toArray().first().toObject();
        // Moving to the default means clearing the calendar id, and empty texts are not written,
        // so the member is gone from the file.
        QVERIFY(!task.contains(QLatin1String("calendarId")));
        for (const QJsonValue &source : root.value(QLatin1String("sources")).toArray())
            QVERIFY(source.toObject().value(QLatin1String("id")).toString() != work);
    }

    void mutatorsWriteAndSignalEvenForUnknownIds()
    {
        CalendarStore store(programSession(), programBackend());
        QSignalSpy changed(&store, &CalendarStore::changed);
        const QString path = paths::calendarFile(QStringLiteral("acc_1"));
        // The constructor has already written the file. Deleting it makes its return proof that
        // removeTask() saved, although it found nothing to remove.
        QFile::remove(path);
        store.removeTask(QStringLiteral("nope"));
        QCOMPARE(changed.size(), 1);
        QVERIFY(QFileInfo(path).isFile());
    }

    void editingTasks()
    {
        CalendarStore store(programSession(), programBackend());
        CalendarTask task = makeTask(QStringLiteral("a"), QStringLiteral("2024-05-01"));
        store.addTask(task);
        store.setTaskDone(task.id, true);
        QVERIFY(store.tasksForDate(QDate(2024, 5, 1)).first().isDone);
        task.title = QStringLiteral("b");
        task.dateKey = QStringLiteral("2024-05-02");
        // The id ties this changed copy to the stored task, so the new date takes the task off the
        // old day instead of adding a second one.
        store.updateTask(task);
        QVERIFY(store.tasksForDate(QDate(2024, 5, 1)).isEmpty());
        QCOMPARE(titles(store.tasksForDate(QDate(2024, 5, 2))), QStringList{"b"});
        store.removeTask(task.id);
        QVERIFY(store.tasksForDate(QDate(2024, 5, 2)).isEmpty());
        QVERIFY(readJson(paths::calendarFile(QStringLiteral("acc_1")))
                    .value(QLatin1String("tasks"))
                    .toArray()
                    .isEmpty());
    }

    void accountChangeReloads()
    {
        CalendarStore store(programSession(), programBackend());
        store.addTask(makeTask(QStringLiteral("alice's"), QStringLiteral("2024-05-01")));
        // Created after the first addTask(), so the counts below start at zero.
        QSignalSpy changed(&store, &CalendarStore::changed);

        store.ensureLoaded();
        QCOMPARE(changed.size(), 0); // same account: nothing to do

        signIn(QStringLiteral("acc_2"));
        // Queries keep the old lists until something reloads.
        QCOMPARE(store.tasksForDate(QDate(2024, 5, 1)).size(), 1);
        // Notices the new account id, replaces the lists with those of acc_2, which has no file
        // yet and so gets defaults, and signals once.
        store.ensureLoaded();
        QCOMPARE(changed.size(), 1);
        QVERIFY(store.tasksForDate(QDate(2024, 5, 1)).isEmpty());
        QVERIFY(QFileInfo(paths::calendarFile(QStringLiteral("acc_2"))).isFile());

        // No ensureLoaded() this time: addTask() has to notice the switch itself and reload before
        // it adds. Otherwise the new task would join the lists of acc_2.
        signIn(QStringLiteral("acc_1"));
        store.addTask(makeTask(QStringLiteral("second"), QStringLiteral("2024-05-01")));
        // One signal from the earlier ensureLoaded(), and two from addTask().
        QCOMPARE(changed.size(), 3); // the reload, then the change
        QCOMPARE(titles(store.tasksForDate(QDate(2024, 5, 1))), (QStringList{"alice's", "second"}));
    }

    void emptySourceListReloadsTheFile()
    {
        CalendarStore store(programSession(), programBackend());
        // The loop runs over a joined copy of both lists, so removing calendars from the store
        // does not disturb it.
        for (const CalendarSource &source : store.mySources() + store.subscribedSources())
            store.removeSource(source.id);
        QSignalSpy changed(&store, &CalendarStore::changed);
        // The account has not changed. The empty calendar list alone triggers the reload, and
        // since the saved list is empty as well, loading fills in the four defaults.
        store.ensureLoaded();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store.mySources().size() + store.subscribedSources().size(), 4);
    }

    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The rows fail in different ways: text that does not parse, valid JSON whose top level is
        // not an object, and no bytes at all.
        QTest::newRow("not JSON") << QByteArray("{\"tasks\": [ broken");
        QTest::newRow("JSON array") << QByteArray("[1, 2, 3]");
        QTest::newRow("empty") << QByteArray();
    }

    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        const QString path = paths::calendarFile(QStringLiteral("acc_1"));
        writeBytes(path, content);
        CalendarStore store(programSession(), programBackend());
        QCOMPARE(store.mySources().size(), 3);
        // The old name is in use again at once, now holding the defaults.
        QCOMPARE(readJson(path).value(QLatin1String("sources")).toArray().size(), 4);
        // The pattern asks for a further dot after ".json", so the freshly written calendar file
        // itself does not match.
        const QStringList aside =
            QDir(paths::appDataDir())
                .entryList({QStringLiteral("calendar_acc_1.json.*")}, QDir::Files);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readBytes(paths::appDataDir() + QLatin1Char('/') + aside.first()), content);
    }

    // A FIFO or a valid store past the size cap: the store starts at once on the defaults, the
    // file moved aside unread, and the first page that asks is told where it went.
    void hostileFileKeptAsideAtStart_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("17 MiB of tasks") << "large";
    }

    void hostileFileKeptAsideAtStart()
    {
        QFETCH(QString, what);
        const QString path = paths::calendarFile(QStringLiteral("acc_1"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (what == "fifo") {
            // Opening a FIFO for reading normally blocks until something opens it for writing.
            // Nothing does here, so a store that simply opened the file would hang the test.
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else {
            QJsonArray tasks;
            const QString note(1024, QLatin1Char('n'));
            // 17 * 1024 tasks with a note of 1024 characters each make 17 MiB from the notes
            // alone. The content is well-formed, so it is the size that has the file refused, not
            // a parse error.
            for (int i = 0; i < 17 * 1024; ++i)
                tasks.append(QJsonObject{{"id", QString::number(i)},
                                         {"dateKey", "2024-05-01"},
                                         {"title", "t"},
                                         {"note", note}});
            writeBytes(path, fileWith(tasks, QJsonValue()));
        }
        CalendarStore store(programSession(), programBackend());
        // The tasks in the large file are dated on this day, so an empty list shows that none of
        // them was loaded.
        QVERIFY(store.tasksForDate(QDate(2024, 5, 1)).isEmpty());
        QCOMPARE(store.mySources().size(), 3);
        QCOMPARE(readJson(path).value(QLatin1String("sources")).toArray().size(), 4);
        const QDir data(paths::appDataDir());
        // QDir::Files alone leaves out a FIFO; QDir::System adds such special files to the
        // listing.
        const QStringList aside = data.entryList(
            {QStringLiteral("calendar_acc_1.json.unreadable-*")}, QDir::Files | QDir::System);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(store.takeKeptAsideNotice(),
                 "日程文件无法读取，已另存为 " + data.filePath(aside.first()));
        // Taking the notice clears it, so a second caller gets an empty string and the user is
        // told once.
        QCOMPARE(store.takeKeptAsideNotice(), QString());
    }

    void failedWriteLeavesTheOldFileWhole()
    {
        CalendarStore store(programSession(), programBackend());
        store.addTask(makeTask(QStringLiteral("kept"), QStringLiteral("2024-05-01")));
        const QString path = paths::calendarFile(QStringLiteral("acc_1"));
        const QByteArray before = readBytes(path);
        // Compared again after the failed save, so a half-written temporary file left in the
        // folder would show up as an extra name.
        const QStringList filesBefore = QDir(paths::appDataDir()).entryList(QDir::Files);
        QSignalSpy changed(&store, &CalendarStore::changed);
        {
            // 64 bytes is less than the 500 characters of the new title, so saving has to fail.
            // The block ends before the checks, which restores the limit.
            FileSizeLimit limit(64);
            store.addTask(makeTask(QString(500, QLatin1Char('x')), QStringLiteral("2024-05-01")));
        }
        QCOMPARE(readBytes(path), before);
        QCOMPARE(QDir(paths::appDataDir()).entryList(QDir::Files), filesBefore);
        // The change still holds in memory and is announced.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(store.tasksForDate(QDate(2024, 5, 1)).size(), 2);
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in this source
// file rather than in a header.
NUVARIN_TEST_MAIN(TestCalendarStore)
#include "tst_calendarstore.moc"
