// What each Discover tile opens in the signed-in window, where its notice shows, and the
// window's schedule reminder through the tray seams.
#include "core/Clock.h"
#include "core/Paths.h"
#include "discover/CalendarStore.h"
#include "discover/DiscoverRules.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

using namespace testsupport;

namespace {

const QString kElsewhere = QStringLiteral("该功能 PC 端开发中，请先在手机端使用");

} // namespace

// One fixture and one sign-in serve the whole run, while init and cleanup give every data row its
// own window. A sub-page opened by one row is therefore not still open in the next.
class TestDiscoverDispatch : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Borrowed from the fixture, which owns the window; it is valid only between init and cleanup.
    MainWindow *w = nullptr;
    QStringList trayMessages;
    // Read by the trayAvailable seam at each call, so a test can take the tray away and bring it
    // back while the window runs.
    bool trayAvailable = true;

    // Asks the stack anew at each call, because activating a tile may change the current page.
    QWidget *content() const { return fx->find<QStackedWidget>("rightStack")->currentWidget(); }
    DiscoverWidget *page() const { return w->discoverPage(); }
    // The path depends on the signed-in account, so it has a meaning only after signIn has
    // succeeded.
    QString diaryFile() const
    {
        return paths::diaryFilePath(NimService::instance()->currentUser.accid);
    }

private slots:
    void initTestCase()
    {
        // The holiday feed is pointed at the local machine before any window exists, so the
        // calendar does not ask a real server for holidays.
        CalendarStore::setHolidayFeed(QStringLiteral("http://localhost:9"),
                                      QStringLiteral("http://localhost:9"), QStringLiteral("x"));
        MainWindowSeams seams;
        // Answers every message box at once with 0; a real modal box would block the test.
        seams.runMessageBox = [](QMessageBox &) { return 0; };
        seams.trayAvailable = [this] { return trayAvailable; };
        // Folds title, text and duration into one string, so a single comparison covers all three.
        seams.showTrayMessage = [this](const QString &title, const QString &text, int ms) {
            trayMessages.append(QStringLiteral("%1|%2|%3").arg(title, text).arg(ms));
        };
        // The seams are in place before the fixture is built and the first window is created.
        mainseams::set(seams);
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
    }
    void init()
    {
        w = fx->createWindow();
        QVERIFY(w);
        w->switchMainPage(MainWindow::DiscoverPage);
        // The page builds its tiles over several turns of the event loop, so the tests wait until
        // it is complete.
        TRY_VERIFY(w->discoverPage()->isBuilt());
        // The user object outlives the window, and wishBehindTheGate raises this value; without
        // the reset, tag 8 could meet the gate in a later row.
        NimService::instance()->currentUser.riskValue = 0;
        trayMessages.clear();
        trayAvailable = true;
    }
    void cleanup()
    {
        // The window goes first, while the clock set by the test still holds.
        fx->window.reset();
        clock::reset();
    }
    void cleanupTestCase()
    {
        // The seam lambdas capture this test object, so they are cleared once the fixture, and any
        // window with it, is gone.
        fx.reset();
        mainseams::set({});
    }

    // Every tile of the page, and tags no tile carries.
    void everyTag_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("toasts");
        const QStringList none;
        // The expected page and toasts for each tag, kept apart from the app table so that the two
        // can be checked against each other.
        const QMap<int, std::pair<QString, QStringList>> expected{
            {13, {"rankingWidget", none}},
            {9, {"emptyPage", {kElsewhere}}},
            {8, {"emptyPage", {"心愿 PC 端开发中，请先在手机端使用"}}},
            {2, {"aiPartnerPage", none}},
            {14, {"aiPartnerPage", none}},
            {15, {"aiPartnerPage", none}},
            {0, {"aiCirclePage", none}},
            {1, {"memoPage", none}},
            {3, {"calPage", none}},
            {6, {"emptyPage", {kElsewhere}}},
            {16, {"emptyPage", {kElsewhere}}},
            {17, {"emptyPage", {kElsewhere}}},
            {18, {"emptyPage", {kElsewhere}}},
            {19, {"intranetWidget", none}},
            {5, {"aiAssistantPage", none}},
            {20, {"aiCirclePage", none}},
        };
        QList<int> tiles;
        for (const discoverrules::AppInfo &app : discoverrules::appTable()) {
            tiles.append(app.tag);
            // A tag missing from the map yields an empty page name here; the set comparison after
            // the loop reports such a gap.
            const auto row = expected.value(app.tag);
            QTest::addRow("%d %s", app.tag, qPrintable(app.name))
                << app.tag << row.first << row.second;
        }
        // Both directions count: a new tile without an expectation fails, and so does an
        // expectation whose tile has gone.
        QCOMPARE(QSet<int>(tiles.begin(), tiles.end()),
                 QSet<int>(expected.keyBegin(), expected.keyEnd()));
        for (int tag : {4, 99, -1})
            QTest::addRow("%d no tile", tag) << tag << "emptyPage" << QStringList{kElsewhere};
    }
    void everyTag()
    {
        QFETCH(int, tag);
        ToastWatch toasts(w);
        // The expected debug line is also a check, as QtTest fails a test whose ignored message
        // never arrives.
        QTest::ignoreMessage(
            QtDebugMsg, qPrintable(QStringLiteral("[discover] appActivated tag: %1").arg(tag)));
        // Sends the page's signal directly, so this covers the window's dispatch without the
        // tile's mouse handling. The page is compared right afterwards with no wait.
        emit page()->appActivated(tag);
        QTEST(content()->objectName(), "page");
        QTEST(toasts.texts(), "toasts");
    }

    // Without the real-name check only the gate speaks, and its page opens.
    void wishBehindTheGate()
    {
        // A risk value of 100 together with a missing approval brings up the real-name gate; init
        // sets the risk to 0 for the other tests.
        NimService::instance()->currentUser.riskValue = 100;
        NimService::instance()->currentUser.approveStatus = false;
        ToastWatch toasts(w);
        emit page()->appActivated(8);
        // The whole list is compared, so the wish notice that tag 8 gives elsewhere must not
        // appear beside the gate's text.
        QCOMPARE(toasts.texts(), QStringList{"请先完成实名认证"});
        QCOMPARE(content()->objectName(), QStringLiteral("realNameAuthPage"));
    }

    // A notice over an open sub-page leaves that page in place.
    void noticeOverTheOpenSubPage()
    {
        emit page()->appActivated(3);
        QCOMPARE(content()->objectName(), QStringLiteral("calPage"));
        ToastWatch toasts(w);
        // Tag 99 has no tile. In everyTag the same kind of tag ends on emptyPage, but there no
        // sub-page was open before it.
        emit page()->appActivated(99);
        QCOMPARE(toasts.texts(), QStringList{kElsewhere});
        QCOMPARE(content()->objectName(), QStringLiteral("calPage"));
        const QList<QLabel *> shown = w->findChildren<QLabel *>(QStringLiteral("ToastLabel"));
        QVERIFY(!shown.isEmpty());
        // The toast must be a widget inside the main window, not a top-level window of its own.
        QCOMPARE(shown.last()->window(), w);
    }

    // The AI circle's "本地日记" tab is the account's local diary, read when the tab shows.
    void theCircleHoldsTheLocalDiary()
    {
        // The circle is opened before the diary file is written, so the entry can only be found if
        // the file is read later, when the tab is chosen.
        emit page()->appActivated(20);
        auto *tabs = content()->findChild<QTabWidget *>(QStringLiteral("aiCircleTabs"));
        QVERIFY(tabs);
        QDir().mkpath(QFileInfo(diaryFile()).absolutePath());
        QFile file(diaryFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QJsonObject entry{{"id", "1"},          {"title", "周末爬山"},
                                {"content", "晴"},    {"mood", "happy"},
                                {"weather", "sunny"}, {"createDate", "2026-12-12T10:00:00"}};
        file.write(QJsonDocument(QJsonArray{entry}).toJson());
        file.close();
        tabs->setCurrentIndex(2);
        auto *diary = tabs->currentWidget()->findChild<QWidget *>(QStringLiteral("localDiaryPage"));
        // findChild searches descendants only, so the case where the tab's widget is itself the
        // diary page needs its own test.
        if (!diary && tabs->currentWidget()->objectName() == QLatin1String("localDiaryPage"))
            diary = tabs->currentWidget();
        QVERIFY(diary);
        TRY_VERIFY(diary->isVisible());
        auto *list = diary->findChild<QListView *>(QStringLiteral("localDiaryList"));
        QVERIFY(list);
        // The list may fill after the tab shows, hence the wait; the one entry written above must
        // give exactly one row.
        TRY_COMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->index(0, 0).data().toString(), QStringLiteral("周末爬山"));
        // The file belongs to the account, not to this window, and would still be there for later
        // tests.
        QFile::remove(diaryFile());
    }

    // The week strip's "日程" header is the calendar tile.
    void weekHeaderIsTheCalendarTile()
    {
        QSignalSpy activated(page(), &DiscoverWidget::appActivated);
        QCoreApplication::processEvents();
        QWidget *header = nullptr;
        // Several widgets may carry this name; the loop ends with the last visible one, or null
        // when none is visible.
        for (QWidget *candidate : page()->findChildren<QWidget *>(QStringLiteral("weekHeader")))
            header = candidate->isVisible() ? candidate : header;
        QVERIFY(header);
        // A real click is used here, so the path runs from the header through the page's signal to
        // the window.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().toInt(), 3);
        QCOMPARE(content()->objectName(), QStringLiteral("calPage"));
    }

    // The window's minute timer checks the signed-in calendar and speaks through the tray.
    void reminderThroughTheWindow()
    {
        // The time is set to 09:38 today, eight minutes after the task's 09:30, so the reminder is
        // already due at the first tick.
        const QDateTime now(QDate::currentDate(), QTime(9, 38));
        clock::setNow(now);
        CalendarStore *store = CalendarStore::instance();
        CalendarTask task;
        task.id = QStringLiteral("window-task");
        task.dateKey = CalendarStore::dateKey(now.date());
        // The angle brackets must reach the tray message unchanged, which the expected text below
        // includes.
        task.title = QStringLiteral("站会 <b>");
        task.time = QStringLiteral("09:30");
        task.remind = true;
        store->addTask(task);
        // One minute timer, the window's own, repeating.
        auto *minute = w->findChild<QTimer *>(QStringLiteral("scheduleReminderTimer"),
                                              Qt::FindDirectChildrenOnly);
        QVERIFY(minute);
        QVERIFY(minute->isActive());
        QVERIFY(!minute->isSingleShot());
        QCOMPARE(minute->interval(), MainWindow::kReminderIntervalMs);
        int minuteTimers = 0;
        // The comparison adds 1 or 0, so the sum is the number of timers that have the reminder's
        // interval.
        for (QTimer *timer : w->findChildren<QTimer *>())
            minuteTimers += timer->interval() == MainWindow::kReminderIntervalMs;
        QCOMPARE(minuteTimers, 1);
        // Ticks while the tray is away say nothing and lose nothing.
        QSignalSpy ticks(minute, &QTimer::timeout);
        trayAvailable = false;
        // start(5) also replaces the interval, so that the test need not wait for minutes. It has
        // to come after the interval checks above.
        minute->start(5);
        TRY_VERIFY(ticks.size() >= 3);
        QVERIFY(trayMessages.isEmpty());
        trayAvailable = true;
        // The reminder missed while the tray was away is delivered once it is back, with 8000 ms
        // as its duration.
        TRY_COMPARE(trayMessages, QStringList{"日程提醒|09:30 · 站会 <b>|8000"});
        // Later ticks do not say it again.
        const int told = ticks.size();
        // Three further ticks give a repeated reminder the chance to appear before the count is
        // compared.
        TRY_VERIFY(ticks.size() >= told + 3);
        QCOMPARE(trayMessages.size(), 1);
        minute->setInterval(MainWindow::kReminderIntervalMs);
        // The store is a shared instance, so a task left in it would be due in other tests'
        // windows as well.
        store->removeTask(task.id);
    }
};

NUVARIN_TEST_MAIN(TestDiscoverDispatch)
#include "tst_discoverdispatch.moc"
