// The calendar page over a seeded store: navigation, the three views with their day cells, the
// selected day's task list, and screenshots.
#include "CalendarFixture.h"
#include "app/Startup.h"
#include "core/Clock.h"
#include "core/TurnBudget.h"
#include "discover/CalendarRules.h"
#include "discover/CalendarWidget.h"
#include "discover/DayCell.h"
#include "discover/LunarCalendar.h"
#include "discover/MiniMonth.h"
#include "discover/TaskRowWidget.h"
#include "support/Looks.h"
#include "support/ModalDriver.h"
#include "support/PieceClock.h"
#include "support/Screenshot.h"
#include "support/StepsPerTurn.h"
#include "support/TestMain.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>

using namespace calendarfixture;

namespace {

// The accent colour, red 77, green 124, blue 255. It lies inside the ranges accentPixels() counts,
// so a change of accent has to fit both places.
const QString kBlue = QStringLiteral("#4d7cff");

// Text that names no real day gives an invalid QDate. The navigation row with 2025-02-30 relies on
// that to hand showDate() a bad date.
QDate day(const char *text)
{
    return QDate::fromString(QLatin1String(text), Qt::ISODate);
}

// Pixels of a cell's picture close to the accent: a filled circle has hundreds, a ring with an
// accent number a few dozen, a plain day none.
int accentPixels(DayCell *cell)
{
    // grab() draws the cell off screen together with its children, so the count covers all that
    // the cell paints and does not depend on what overlaps it in the window.
    const QImage image = cell->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Ranges instead of one exact colour, so that smoothed edge pixels count too. The
            // accent (77, 124, 255) passes, and so would a task dot in #6366F1 (99, 102, 241),
            // which is why the tests that call this add no tasks.
            if (c.blue() > 170 && c.red() < 130 && c.green() > 80 && c.green() < 170)
                ++count;
        }
    }
    return count;
}

} // namespace

// Drives the real page widget from outside. Before each test or data row init() pins the clock and
// makes a new store, the test adds its tasks, and openPage() then builds the page and waits for
// it. After that the tests click widgets found by object name and read back labels, colours and
// pixels. A change in the page or the store can replace its widgets, so cells, buttons and rows
// are looked up again after each step instead of being kept. cleanup() takes page and store down
// before the next test.
class TestCalendarPage : public QObject
{
    Q_OBJECT

private:
    // Declared before the page, which gets a bare pointer to it: members are destroyed in reverse
    // order, so the store outlives the page here as well.
    std::unique_ptr<CalendarStore> store;
    std::unique_ptr<CalendarWidget> page;
    // The ids of the fixture's two named calendars, read again in init() because each test has its
    // own store.
    QString workId;
    QString personalId;

    // Tasks a test wants in the first build are added before this call. The height matters only
    // where scrolling does: navigation() passes 250 so that the content overflows.
    void openPage(int height = 760)
    {
        page = std::make_unique<CalendarWidget>(store.get());
        page->resize(380, height);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page->refresh();
        // refresh() returns before the month is complete, since the first build is spread over
        // turns of the event loop. Without this wait a test could look for a cell that is not made
        // yet.
        TRY_VERIFY(page->isBuilt());
        // Lets queued calls run, among them those that make the last added cells visible.
        QCoreApplication::processEvents();
    }
    // Null when no such cell is shown, and tests use that to prove a day absent. The name carries
    // the ISO date, as in day_2025-10-20.
    DayCell *cell(const QDate &date) const
    {
        return shown<DayCell>(page.get(), QStringLiteral("day_") + CalendarStore::dateKey(date));
    }
    QPushButton *button(const QString &name) const
    {
        return shown<QPushButton>(page.get(), name);
    }
    // The marker for a missing label keeps it apart from a label that is there with empty text.
    QString shownText(const QString &name) const
    {
        auto *label = shown<QLabel>(page.get(), name);
        return label ? label->text() : QStringLiteral("<none>");
    }
    // A null point stands for the widget's centre. QPoint(0, 0) is null too, so the exact top left
    // corner cannot be asked for. The events processed afterwards do not include deferred
    // deletions; a test that needs the old widgets gone sends those itself.
    void click(QWidget *widget, QPoint at = QPoint())
    {
        QVERIFY(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        QCoreApplication::processEvents();
    }
    QScrollBar *scrollBar() const
    {
        return page->findChild<QScrollArea *>()->verticalScrollBar();
    }
    // Performs one step of a navigation row the way a user does.
    void step(const QString &action)
    {
        // The part after the colon: "cell:2025-10-20" gives "2025-10-20", and a step without a
        // colon, such as "next", gives an empty string.
        const QString arg = action.section(QLatin1Char(':'), 1);
        // Steps turn into object names: "mode:2" clicks mode2, "next" clicks navNext and
        // "month:10" clicks month_10. Only "show" calls the page directly instead of clicking. A
        // word that fits no branch does nothing, so a misspelt step shows up only through the
        // values a row expects.
        if (action.startsWith("mode"))
            click(button(QStringLiteral("mode") + arg));
        else if (action == "prev" || action == "next" || action == "today")
            click(button(QStringLiteral("nav") + action.at(0).toUpper() + action.mid(1)));
        else if (action.startsWith("month"))
            click(shown<MiniMonth>(page.get(), QStringLiteral("month_") + arg));
        else if (action.startsWith("cell"))
            click(cell(day(qPrintable(arg))));
        else if (action.startsWith("show"))
            page->showDate(day(qPrintable(arg)));
        QCoreApplication::processEvents();
    }
    // Asked for anew after each click, because ticking or deleting a task replaces the rows of the
    // list.
    QList<TaskRowWidget *> listedRows() const { return allShown<TaskRowWidget>(page.get(), "taskRow"); }

    // Nearly this colour somewhere in the rectangle of the widget's picture.
    static bool hasColour(const QImage &shot, const QWidget *root, const QWidget *widget,
                          const QRect &area, const QString &colour)
    {
        const QColor want(colour);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = testsupport::colorAt(shot, root, widget, x, y);
                // The three channel differences are added up and may reach 12. Against #10B981
                // (16, 185, 129) a pixel of (20, 185, 125) differs by 8 and matches, while one of
                // (30, 185, 129) differs by 14 and does not.
                if (qAbs(c.red() - want.red()) + qAbs(c.green() - want.green()) +
                        qAbs(c.blue() - want.blue()) <= 12)
                    return true;
            }
        }
        return false;
    }
    static QString plainTip(const QWidget *widget)
    {
        // The tooltip is rich text. Passing it through a document drops the markup and turns its
        // line structure into newlines, so tests compare words and lines and not HTML.
        QTextDocument doc;
        doc.setHtml(widget->toolTip());
        return doc.toPlainText();
    }
    static QColor textColour(QLabel *label)
    {
        // A style sheet's colour reaches the palette only when the widget is polished, so reading
        // it earlier could give the default colour.
        label->ensurePolished();
        return label->palette().color(label->foregroundRole());
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        quietHolidays();
    }
    void init()
    {
        // Set before the store and the page exist, so both start on kToday, 15 October 2025. It
        // also undoes the later day that refreshOnALaterDay() sets.
        clock::setNow(QDateTime(kToday, QTime(9, 0)));
        store = freshStore();
        workId = sourceId(*store, QStringLiteral("工作"));
        personalId = sourceId(*store, QStringLiteral("个人"));
    }
    void cleanup()
    {
        // The page goes first because it works on the store through a bare pointer.
        page.reset();
        store.reset();
    }
    // The pinned time is process-wide, so it is released once the last test is done.
    void cleanupTestCase() { clock::reset(); }

    // Each row lists steps, of which the last is the one under test; the earlier ones only bring
    // the page into position. The columns rebuilt and scrolledUp describe that last step alone,
    // the others the state after it. In these rows the page scrolls back to the top exactly when
    // the last step changes the mode.
    void navigation_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QDate>("selected");
        QTest::addColumn<QDate>("anchor");
        QTest::addColumn<int>("year");
        QTest::addColumn<bool>("rebuilt");
        QTest::addColumn<bool>("scrolledUp");
        const QDate oct1(2025, 10, 1);
        QTest::newRow("the current mode's button") << QStringList{"mode:1"} << 1 << kToday << oct1
                                                   << 2025 << false << false;
        QTest::newRow("the current mode's button, week view")
            << QStringList{"mode:2", "mode:2"} << 2 << kToday << oct1 << 2025 << false << false;
        // The selection stays on 30 December 2025 while "next" moves the anchor to January 2026,
        // so the year view must follow the anchor and show 2026.
        QTest::newRow("the year view shows the anchor's year")
            << QStringList{"show:2025-12-30", "next", "mode:0"} << 0 << QDate(2025, 12, 30)
            << QDate(2026, 1, 1) << 2026 << true << true;
        // October 2025 already holds the selected 15th, so picking it keeps that day instead of
        // jumping to the 1st.
        QTest::newRow("a month pick keeps a day of that month")
            << QStringList{"mode:0", "month:10"} << 1 << kToday << oct1 << 2025 << true << true;
        // "prev" in the year view goes to 2024. March 2024 does not hold the selected day, so its
        // 1st becomes the selection.
        QTest::newRow("a month pick elsewhere selects its 1st")
            << QStringList{"mode:0", "prev", "month:3"} << 1 << QDate(2024, 3, 1)
            << QDate(2024, 3, 1) << 2024 << true << true;
        QTest::newRow("month steps keep the selection")
            << QStringList{"next", "next"} << 1 << kToday << QDate(2025, 12, 1) << 2025 << true
            << false;
        // 29 October plus seven days is 5 November, and the anchor moves along to 1 November.
        // Month steps differ: they move the anchor and leave the selection.
        QTest::newRow("a week step carries the anchor")
            << QStringList{"show:2025-10-29", "mode:2", "next"} << 2 << QDate(2025, 11, 5)
            << QDate(2025, 11, 1) << 2025 << true << false;
        // 3 January 2026 minus seven days is 27 December 2025. Selection and anchor cross the
        // year, but the expected display year remains 2026: a week step leaves it alone.
        QTest::newRow("a week back across the new year")
            << QStringList{"show:2026-01-03", "mode:2", "prev"} << 2 << QDate(2025, 12, 27)
            << QDate(2025, 12, 1) << 2026 << true << false;
        // Three weeks on from 15 October is 5 November, so the month view opens on November
        // although the page started in October.
        QTest::newRow("weeks, then the month of the selected day")
            << QStringList{"mode:2", "next", "next", "next", "mode:1"} << 1 << QDate(2025, 11, 5)
            << QDate(2025, 11, 1) << 2025 << true << true;
        QTest::newRow("today keeps the mode")
            << QStringList{"show:2024-02-10", "mode:2", "today"} << 2 << kToday << oct1 << 2025
            << true << false;
        // Year steps change only the displayed year, 2025 to 2023; selection and anchor stay where
        // they were.
        QTest::newRow("year steps") << QStringList{"mode:0", "prev", "prev"} << 0 << kToday << oct1
                                    << 2023 << true << false;
        QTest::newRow("a day cell") << QStringList{"cell:2025-10-20"} << 1 << QDate(2025, 10, 20)
                                    << oct1 << 2025 << true << false;
        // "next" has moved the anchor to November, and the invalid date must then change nothing:
        // no new selection, no rebuild, no scrolling.
        QTest::newRow("showDate of an invalid date")
            << QStringList{"next", "show:2025-02-30"} << 1 << kToday << QDate(2025, 11, 1) << 2025
            << false << false;
        // showDate() leaves the year view for the month of the given date, so it counts as a
        // change of mode and scrolls to the top.
        QTest::newRow("showDate") << QStringList{"mode:0", "show:2024-06-09"} << 1
                                  << QDate(2024, 6, 9) << QDate(2024, 6, 1) << 2024 << true << true;
    }
    void navigation()
    {
        QFETCH(QStringList, steps);
        openPage(250);
        // Held back so that the scroll position and the title can be recorded just before it runs.
        const QString last = steps.takeLast();
        for (const QString &s : steps)
            step(s);
        // The scroll range is known only after layout, hence the wait. It must lie well above 30,
        // or the bar would clamp the value set next and a kept position could not be told from a
        // lost one.
        TRY_VERIFY(scrollBar()->maximum() > 40);
        scrollBar()->setValue(30);
        // Serves as the witness of a rebuild. A rebuild replaces the title label, so the old one
        // ends up either deleted, which clears the QPointer, or hidden until its deletion; the
        // check below accepts both.
        QPointer<QLabel> title = shown<QLabel>(page.get(), QStringLiteral("viewTitle"));
        QVERIFY(title);
        step(last);
        QTEST(page->viewMode(), "mode");
        QTEST(page->selectedDate(), "selected");
        QTEST(page->anchorMonth(), "anchor");
        QTEST(page->displayYear(), "year");
        QTEST(!title || !title->isVisible(), "rebuilt");
        QFETCH(bool, scrolledUp);
        QCOMPARE(scrollBar()->value(), scrolledUp ? 0 : 30);
        // The switch shows the mode the page is in.
        auto *active = button(QStringLiteral("mode%1").arg(page->viewMode()));
        QVERIFY(active->styleSheet().contains("font-weight: 600"));
    }

    // Midnight passes while the page is open. The next refresh() must move the mark of today but
    // keep the day the user has selected.
    void refreshOnALaterDay()
    {
        openPage();
        // Selecting another day first leaves today as a ring, which makes its move from the 15th
        // to the 16th visible.
        click(cell(QDate(2025, 10, 20)));
        clock::setNow(QDateTime(QDate(2025, 10, 16), QTime(0, 1)));
        page->refresh();
        QCOMPARE(page->today(), QDate(2025, 10, 16));
        QCOMPARE(page->selectedDate(), QDate(2025, 10, 20));
        QCOMPARE(accentPixels(cell(kToday)), 0);
        const int ring = accentPixels(cell(QDate(2025, 10, 16)));
        // Above 20 means a ring is there, below 300 that it is not the filled circle of a selected
        // day.
        QVERIFY2(ring > 20 && ring < 300, qPrintable(QString::number(ring)));
        QVERIFY(accentPixels(cell(QDate(2025, 10, 20))) > 350);
        click(button(QStringLiteral("mode2")));
        click(button(QStringLiteral("navToday")));
        QCOMPARE(page->selectedDate(), QDate(2025, 10, 16));
        QVERIFY(accentPixels(cell(QDate(2025, 10, 16))) > 350);
        // With today selected in the current week there is nowhere to go, so the button is not
        // offered.
        QVERIFY(!button(QStringLiteral("navToday")));
    }

    // A store change has to reach the page while it is hidden as well, or it would come back with
    // old contents. Two causes are tried in turn: the holiday data arriving and a task being
    // added.
    void storeSignalsRebuildTheHiddenPage()
    {
        openPage();
        page->hide();
        for (int signal = 0; signal < 2; ++signal) {
            // Removes the grid the previous round replaced. It would still be a hidden child of
            // the page, and the search below could find its cell of the same name instead of the
            // current one.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // A plain findChild(), because cell() finds shown widgets only and the whole page is
            // hidden.
            auto *before = page->findChild<DayCell *>(QStringLiteral("day_2025-10-20"));
            QPointer<QWidget> grid = before->parentWidget();
            // isHidden() tells whether the widget itself was hidden, not whether it can be seen.
            // Under the hidden page it stays false for the current grid and turns true once a
            // rebuild puts that grid away.
            QVERIFY(!grid->isHidden());
            if (signal == 0)
                emit store->holidaysReady();
            else
                store->addTask(task("2025-10-20", "08:00", QStringLiteral("晨跑")));
            // Checked without running the event loop: the rebuild takes place inside the signal,
            // and the old grid still exists because its deletion is deferred.
            QVERIFY(grid->isHidden());
        }
        page->show();
        QVERIFY(plainTip(cell(QDate(2025, 10, 20))).contains(QStringLiteral("08:00 晨跑")));
    }

    // Weeks start on Sunday, so the rows needed are the blank days before the 1st plus the length
    // of the month, divided by 7 and rounded up. October 2025 has 3 + 31 = 34, five rows; August
    // 2025 has 5 + 31 = 36, six rows. The small month's height follows as 20 + 14 per row: 76, 90
    // and 104.
    void rows_data()
    {
        QTest::addColumn<QDate>("month");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("miniHeight");
        QTest::newRow("common February starting on Sunday") << QDate(2026, 2, 1) << 4 << 76;
        QTest::newRow("31 days starting on Wednesday") << QDate(2025, 10, 1) << 5 << 90;
        QTest::newRow("31 days starting on Friday") << QDate(2025, 8, 1) << 6 << 104;
        QTest::newRow("31 days starting on Saturday") << QDate(2025, 3, 1) << 6 << 104;
        QTest::newRow("30 days starting on Saturday") << QDate(2025, 11, 1) << 6 << 104;
        QTest::newRow("30 days starting on Sunday") << QDate(2025, 6, 1) << 5 << 90;
    }
    void rows()
    {
        QFETCH(QDate, month);
        QFETCH(int, rows);
        QFETCH(int, miniHeight);
        // The rule is checked by itself first, then against the grid the page really lays out, so
        // a failure shows which of the two is off.
        QCOMPARE(calendarrules::monthRows(month), rows);
        openPage();
        page->showDate(month);
        auto *grid = qobject_cast<QGridLayout *>(cell(month)->parentWidget()->layout());
        int lastRow = 0;
        // The highest occupied row is what counts, since a grid layout's own row count may include
        // empty rows.
        for (int i = 0; i < grid->count(); ++i) {
            int r, c, rs, cs;
            grid->getItemPosition(i, &r, &c, &rs, &cs);
            lastRow = qMax(lastRow, r);
        }
        QCOMPARE(lastRow + 1, rows);
        // Days of the neighbouring months get no cells: the grid has one item for each day of the
        // month and nothing else.
        QCOMPARE(grid->count(), month.daysInMonth());
        QCOMPARE(cell(month.addDays(-1)), nullptr);
        click(button(QStringLiteral("mode0")));
        auto *mini = shown<MiniMonth>(page.get(), QStringLiteral("month_%1").arg(month.month()));
        QCOMPARE(mini->height(), miniHeight);
        QCOMPARE(mini->width(), 86);
    }

    // Counts the rows of the month grid, not spans of seven days from the 1st. November 2025
    // starts on a Saturday, so the 1st fills week 1 alone and the 2nd is already week 2. The 30th
    // has 6 blanks and 29 days before it: 35 / 7 + 1 = 6.
    void weekOfMonth_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("week");
        QTest::addColumn<QString>("title");
        QTest::newRow("the 1st, a Saturday") << QDate(2025, 11, 1) << 1 << "2025年11月 第1周";
        QTest::newRow("the 2nd of a month starting on Saturday")
            << QDate(2025, 11, 2) << 2 << "2025年11月 第2周";
        QTest::newRow("the 1st, a Wednesday") << QDate(2025, 10, 1) << 1 << "2025年10月 第1周";
        QTest::newRow("the 31st") << QDate(2025, 10, 31) << 5 << "2025年10月 第5周";
        QTest::newRow("the last of a four-row February")
            << QDate(2026, 2, 28) << 4 << "2026年02月 第4周";
        QTest::newRow("the 30th in a sixth row") << QDate(2025, 11, 30) << 6 << "2025年11月 第6周";
    }
    void weekOfMonth()
    {
        QFETCH(QDate, date);
        QTEST(calendarrules::weekOfMonth(date), "week");
        openPage();
        page->showDate(date);
        click(button(QStringLiteral("mode2")));
        QTEST(shownText(QStringLiteral("viewTitle")), "title");
        // The week runs Sunday to Saturday around the day; the Sunday is captioned 周日.
        const QDate sunday = calendarrules::weekStart(date);
        // Qt numbers the days from Monday as 1, so Sunday is 7.
        QCOMPARE(sunday.dayOfWeek(), 7);
        // The week is shown whole even across months: for 1 November 2025 it runs from 26 October
        // to 1 November. The eighth day must be missing.
        for (int i = 0; i < 7; ++i)
            QVERIFY(cell(sunday.addDays(i)));
        QVERIFY(!cell(sunday.addDays(7)));
    }

    void circles_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QDate>("filled"); // invalid: no cell is filled
        QTest::addColumn<bool>("todayRing");
        QTest::newRow("today selected: only the filled circle")
            << QStringList{} << kToday << false;
        QTest::newRow("another day selected") << QStringList{"cell:2025-10-20"}
                                              << QDate(2025, 10, 20) << true;
        // "next" moves the view to October while 10 September stays selected, so no cell of
        // October is filled and today keeps its ring.
        QTest::newRow("selection in another month")
            << QStringList{"show:2025-09-10", "next"} << QDate() << true;
    }
    void circles()
    {
        QFETCH(QStringList, steps);
        QFETCH(QDate, filled);
        QFETCH(bool, todayRing);
        openPage();
        for (const QString &s : steps)
            step(s);
        // Each day of October is checked, so a circle left on a wrong day fails as well. The
        // filled day is tested first, because today carries no ring once it is selected. An
        // invalid filled date equals no day of the loop.
        for (int i = 0; i < 31; ++i) {
            const QDate d = QDate(2025, 10, 1).addDays(i);
            const int accent = accentPixels(cell(d));
            if (d == filled)
                QVERIFY2(accent > 350, qPrintable(d.toString()));
            else if (d == kToday && todayRing)
                QVERIFY2(accent > 20 && accent < 300, qPrintable(QString::number(accent)));
            else
                QVERIFY2(accent < 20, qPrintable(d.toString()));
        }
    }

    // The tasks go in out of time order, so that the order of dots and tooltip lines proves the
    // page's data is sorted and not merely kept as added.
    void dotsAndTooltips()
    {
        const QString extra = store->addSource(QStringLiteral("读书"), "0EA5E9").id;
        const QString hidden = store->addSource(QStringLiteral("私密"), "111111").id;
        // Hides the calendar just added; its task at 12:00 must then give neither a dot nor a
        // tooltip line.
        store->toggleSourceVisible(hidden);
        store->addTask(task("2025-10-21", "", QStringLiteral("买菜"), personalId));
        store->addTask(task("2025-10-21", "10:00", QStringLiteral("读书会"), extra));
        store->addTask(task("2025-10-21", "09:00", QStringLiteral("晨会"), ""));
        store->addTask(task("2025-10-21", "08:00", QStringLiteral("值班"), workId));
        store->addTask(task("2025-10-21", "11:00", QStringLiteral("周报"), workId));
        store->addTask(task("2025-10-21", "12:00", QStringLiteral("秘密"), hidden));
        CalendarTask done = task("2025-10-22", "07:00", QStringLiteral("跑步"), workId);
        done.isDone = true;
        store->addTask(done);
        store->addTask(task("2025-10-22", "08:00", QStringLiteral("早饭"), workId));
        // The id belongs to no calendar of the store, as when a task outlives its calendar.
        store->addTask(task("2025-10-23", "", QStringLiteral("旧日历"), "gone-calendar"));
        openPage();

        // The colours in time order: work at 08:00, the task without a calendar at 09:00 in the
        // default colour, the added calendar at 10:00. The second work task at 11:00 repeats no
        // dot, and the all-day task at the end adds none.
        const QList<QColor> four = {QColor("#10B981"), QColor("#6366F1"), QColor("#0EA5E9")};
        QCOMPARE(cell(QDate(2025, 10, 21))->dotColors(), four);
        // Both tasks of the 22nd belong to one calendar, so they share one dot although one of
        // them is done.
        QCOMPARE(cell(QDate(2025, 10, 22))->dotColors(), QList<QColor>{QColor("#10B981")});
        // A calendar that no longer exists is never hidden and draws in the default colour.
        QCOMPARE(cell(QDate(2025, 10, 23))->dotColors(), QList<QColor>{QColor("#6366F1")});
        QCOMPARE(cell(QDate(2025, 10, 24))->dotColors(), QList<QColor>{});

        const QString tip21 = plainTip(cell(QDate(2025, 10, 21)));
        QVERIFY(tip21.startsWith(QStringLiteral("2025-10-21 周二\n")));
        // Timed tasks come by the hour and the all-day one last, though it was added first. Only
        // the ends of the tip are compared, which leaves out the lunar line between them.
        QVERIFY(tip21.endsWith(QStringLiteral("\n· 08:00 值班\n· 09:00 晨会\n· 10:00 读书会\n"
                                              "· 11:00 周报\n· 全天 买菜")));
        QVERIFY(!tip21.contains(QStringLiteral("秘密")));
        // A finished task is marked but keeps its place by time.
        QVERIFY(plainTip(cell(QDate(2025, 10, 22)))
                    .endsWith(QStringLiteral("· 07:00 跑步（已完成）\n· 08:00 早饭")));
    }

    void festivalsAndHolidayBadges()
    {
        openPage();
        // 6 October 2025 is a festival and a day off at once, so it covers both: the festival's
        // name takes the place of the lunar day, and the badge stands beside it.
        DayCell *festival = cell(QDate(2025, 10, 6));
        QCOMPARE(festival->lunarText(), QStringLiteral("中秋节"));
        QCOMPARE(festival->lunarColor(), QColor("#EF4444"));
        QCOMPARE(festival->markText(), QStringLiteral("休"));
        QCOMPARE(festival->markColor(), QColor("#EF4444"));
        // With the lunar line taken over by the festival, the tip is where the lunar day can still
        // be read. The holiday's name follows the badge's character.
        QCOMPARE(plainTip(festival), QStringLiteral("2025-10-06 周一\n%1 · 中秋节  休 国庆节")
                                         .arg(lunarDayText(QDate(2025, 10, 6))));
        DayCell *plain = cell(QDate(2025, 10, 20));
        QCOMPARE(plain->lunarText(), lunarDayText(QDate(2025, 10, 20)));
        QCOMPARE(plain->lunarColor(), QColor("#8A8F9B"));
        QCOMPARE(plain->markText(), QString());
        // A Saturday worked in exchange for a day off gets its own character and a grey badge
        // instead of a red one.
        DayCell *workday = cell(QDate(2025, 10, 11));
        QCOMPARE(workday->markText(), QStringLiteral("班"));
        QCOMPARE(workday->markColor(), QColor("#9CA3AF"));

        // Hiding the subscription takes the badges and the tooltip's holiday part away.
        store->toggleSourceVisible(CalendarStore::kHolidayCalendarId);
        QCOMPARE(cell(QDate(2025, 10, 6))->markText(), QString());
        QCOMPARE(cell(QDate(2025, 10, 11))->markText(), QString());
        QVERIFY(!plainTip(cell(QDate(2025, 10, 6))).contains(QStringLiteral("国庆节")));
        store->toggleSourceVisible(CalendarStore::kHolidayCalendarId);
        // Hiding only filters what is drawn, so showing the subscription again brings the badge
        // back.
        QCOMPARE(cell(QDate(2025, 10, 6))->markText(), QStringLiteral("休"));
    }

    // The day's tip is the program's: light text on a dark card, under the calendar's sheets.
    void dayTipIsReadable()
    {
        openPage();
        const QImage tip = testsupport::saveToolTip(cell(QDate(2025, 10, 6)), "calendar_day_tip");
        QVERIFY(!tip.isNull());
        // Four pixels in from the left edge at half height is the card's margin, clear of the
        // text, so the exact background colour can be compared.
        QCOMPARE(tip.pixelColor(4, tip.height() / 2), QColor("#1a1d26"));
        QVERIFY(testsupport::hasLightPixel(tip));
    }

    // The line below the title turns red for a day off, with or without a festival, and stays grey
    // for an ordinary day and for a make-up working day.
    void listHeader_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subTail"); // after "农历" and the lunar day
        QTest::addColumn<QString>("subColour");
        QTest::newRow("today") << kToday << "10月15日 周三（今天）" << "" << "#94A3B8";
        QTest::newRow("festival and day off")
            << QDate(2025, 10, 6) << "10月6日 周一" << " · 中秋节 · 放假" << "#EF4444";
        QTest::newRow("day off") << QDate(2025, 10, 3) << "10月3日 周五" << " · 放假"
                                 << "#EF4444";
        QTest::newRow("make-up working day")
            << QDate(2025, 10, 11) << "10月11日 周六" << " · 补班" << "#94A3B8";
    }
    void listHeader()
    {
        QFETCH(QDate, date);
        QFETCH(QString, subTail);
        QFETCH(QString, subColour);
        openPage();
        page->showDate(date);
        QTEST(shownText(QStringLiteral("listTitle")), "title");
        auto *sub = shown<QLabel>(page.get(), QStringLiteral("listSubLine"));
        // The lunar day comes from the same function the cells use, so the rows hold only what
        // follows it.
        QCOMPARE(sub->text(), QStringLiteral("农历") + lunarDayText(date) + subTail);
        QCOMPARE(textColour(sub), QColor(subColour));
    }

    void counterAndEmptyState()
    {
        // Put on the 20th and not on today, so the page opens on an empty day and the test then
        // moves to a full one.
        for (const char *title : {"一", "二", "三"})
            store->addTask(task("2025-10-20", "", QString::fromUtf8(title)));
        openPage();
        // A day without tasks has no counter label at all, not one that reads 0/0.
        QCOMPARE(shownText(QStringLiteral("listCounter")), QStringLiteral("<none>"));
        QVERIFY(shown(page.get(), QStringLiteral("emptyState")));
        QCOMPARE(shownText(QStringLiteral("emptyText")), QStringLiteral("当天暂无任务"));
        step("cell:2025-10-20");
        QCOMPARE(shownText(QStringLiteral("listCounter")), QStringLiteral("0/3 已完成"));
        click(listedRows().at(1)->findChild<QPushButton *>(QStringLiteral("taskCheck")));
        QCOMPARE(shownText(QStringLiteral("listCounter")), QStringLiteral("1/3 已完成"));
        QVERIFY(!shown(page.get(), QStringLiteral("emptyState")));
    }

    void emptyStateOpensTheEditor_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("icon") << "emptyIcon";
        QTest::newRow("text") << "emptyText";
        QTest::newRow("link") << "emptyAdd";
        QTest::newRow("background") << "emptyState";
    }
    void emptyStateOpensTheEditor()
    {
        QFETCH(QString, target);
        openPage();
        QWidget *widget = shown(page.get(), target);
        QVERIFY(widget);
        // Collects the title of each dialog that opens. Comparing the whole list below also
        // catches a click that opens the editor twice, once for the part clicked and once for the
        // area around it.
        QStringList titles;
        // Set up before the click, because a modal dialog keeps the click from returning until
        // something closes it.
        testsupport::ModalDriver driver([&](QDialog *d) { titles.append(d->windowTitle()); });
        // The background is clicked near its corner, the other parts at their centre.
        click(widget, target == "emptyState" ? QPoint(4, 4) : QPoint());
        QCOMPARE(titles, QStringList{QStringLiteral("新建任务")});
    }

    void spanChips_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("chip");
        QTest::newRow("first day") << QDate(2025, 10, 8) << "第1/3天";
        QTest::newRow("second day") << QDate(2025, 10, 9) << "第2/3天";
        QTest::newRow("last day") << QDate(2025, 10, 10) << "第3/3天";
    }
    void spanChips()
    {
        QFETCH(QDate, date);
        CalendarTask trip = task("2025-10-08", "", QStringLiteral("出差"), workId);
        // The end day belongs to the span: 8 to 10 October makes three days, and the chip counts
        // the listed day among them.
        trip.endDateKey = QStringLiteral("2025-10-10");
        store->addTask(trip);
        // A one-day task on each of the three days shows that the chip is left out where nothing
        // spans.
        store->addTask(task("2025-10-08", "", QStringLiteral("单日")));
        store->addTask(task("2025-10-09", "", QStringLiteral("单日")));
        store->addTask(task("2025-10-10", "", QStringLiteral("单日")));
        openPage();
        page->showDate(date);
        const QList<TaskRowWidget *> shownRows = listedRows();
        QCOMPARE(shownRows.size(), 2);
        QTEST(shownRows.at(0)->findChild<QLabel *>(QStringLiteral("taskSpan"))->text(), "chip");
        QVERIFY(!shownRows.at(1)->findChild<QLabel *>(QStringLiteral("taskSpan")));
    }

    // Two tasks with opposite states, so each decoration is seen both present and absent. The one
    // at 08:00 is listed before the one at 09:30.
    void taskRows()
    {
        CalendarTask done = task("2025-10-15", "08:00", QStringLiteral("已完成的事"), workId);
        done.isDone = true;
        // A finished task shows no reminder label even though its reminder is still set.
        done.remind = true;
        done.note = QStringLiteral("备注");
        store->addTask(done);
        CalendarTask open = task("2025-10-15", "09:30", QStringLiteral("待办"));
        open.remind = true;
        // A note of blanks counts as no note, so its row gets no note label.
        open.note = QStringLiteral("   ");
        store->addTask(open);
        openPage();
        const QList<TaskRowWidget *> shownRows = listedRows();
        QCOMPARE(shownRows.size(), 2);
        TaskRowWidget *first = shownRows.at(0);
        QCOMPARE(first->findChild<QPushButton *>("taskCheck")->text(), QStringLiteral("✓"));
        QCOMPARE(first->findChild<QPushButton *>("taskCheck")->toolTip(),
                 QStringLiteral("标记未完成"));
        auto *title = first->findChild<QLabel *>("taskTitle");
        // The strike-through comes from styling, which is applied when the label is polished.
        title->ensurePolished();
        QVERIFY(title->font().strikeOut());
        QCOMPARE(textColour(title), QColor("#94A3B8"));
        QVERIFY(!first->findChild<QLabel *>("taskRemind"));
        QCOMPARE(first->findChild<QLabel *>("taskNote")->text(), QStringLiteral("备注"));
        QCOMPARE(first->findChild<QLabel *>("taskTime")->text(), QStringLiteral("08:00"));
        TaskRowWidget *second = shownRows.at(1);
        QCOMPARE(second->findChild<QPushButton *>("taskCheck")->text(), QStringLiteral("○"));
        QCOMPARE(second->findChild<QLabel *>("taskRemind")->text(), QStringLiteral("提醒"));
        QVERIFY(!second->findChild<QLabel *>("taskNote"));
        QVERIFY(!second->findChild<QLabel *>("taskTitle")->font().strikeOut());
    }

    // A note with a line break is one line of its row, as any note is: the row is as high as
    // one with a one-line note.
    void aNoteWithALineBreakKeepsTheRowOneLineHigh()
    {
        CalendarTask broken = task("2025-10-15", "08:00", QStringLiteral("两行备注"));
        broken.note = QStringLiteral("第一行\n第二行");
        store->addTask(broken);
        CalendarTask plain = task("2025-10-15", "09:00", QStringLiteral("一行备注"));
        // The same words with a space for the line break, so the break is the only difference that
        // could change the height.
        plain.note = QStringLiteral("第一行 第二行");
        store->addTask(plain);
        openPage();
        const QList<TaskRowWidget *> shownRows = listedRows();
        QCOMPARE(shownRows.size(), 2);
        auto *note = shownRows.at(0)->findChild<QLabel *>("taskNote");
        // The label's text keeps the line break; showing it on one line is a matter of painting
        // and size, so the note itself is not altered.
        QCOMPARE(note->text(), broken.note);
        QCOMPARE(note->sizeHint().height(),
                 shownRows.at(1)->findChild<QLabel *>("taskNote")->sizeHint().height());
        // Both the height the rows ask for and the height the layout gives them are compared,
        // since the layout could stretch one to hide a difference in the other.
        QCOMPARE(shownRows.at(0)->sizeHint().height(), shownRows.at(1)->sizeHint().height());
        QCOMPARE(shownRows.at(0)->height(), shownRows.at(1)->height());
    }

    // Each click deletes the clicked row's own list; the row must come back safely.
    void toggleAndDeleteReachTheStore()
    {
        store->addTask(task("2025-10-15", "08:00", QStringLiteral("甲")));
        store->addTask(task("2025-10-15", "09:00", QStringLiteral("乙")));
        openPage();
        // A QPointer turns null when its row is deleted, which is how the test proves that the old
        // row is gone.
        QPointer<TaskRowWidget> row = listedRows().at(0);
        click(row->findChild<QPushButton *>("taskCheck"));
        // click() processes events but not deferred deletions, so they are sent here; without this
        // the old row would still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!row);
        QVERIFY(store->tasksForDate(kToday).at(0).isDone);
        QCOMPARE(listedRows().at(0)->findChild<QPushButton *>("taskCheck")->text(), QStringLiteral("✓"));
        click(listedRows().at(0)->findChild<QPushButton *>("taskCheck"));
        QVERIFY(!store->tasksForDate(kToday).at(0).isDone);
        row = listedRows().at(0);
        click(row->findChild<QPushButton *>("taskDel"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!row);
        QCOMPARE(store->tasksForDate(kToday).size(), 1);
        QCOMPARE(listedRows().size(), 1);
        QCOMPARE(listedRows().at(0)->task().title, QStringLiteral("乙"));
        // Removing the last task must bring the empty state back and not leave an empty list.
        click(listedRows().at(0)->findChild<QPushButton *>("taskDel"));
        QVERIFY(store->tasksForDate(kToday).isEmpty());
        QVERIFY(shown(page.get(), QStringLiteral("emptyState")));
    }

    // Every rebuild draws the view of its mode from the store and, below the month and week
    // views, the selected day's tasks; the first show draws the month and its list.
    void rebuildDrawsTheViewOfItsMode_data()
    {
        // The modes are cast to int in the rows below because QtTest requires the data to have
        // exactly the column's type.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("miniMonths");
        QTest::addColumn<int>("dayCells");
        QTest::addColumn<bool>("listed");
        QTest::newRow("year") << int(calendarrules::YearView) << 12 << 0 << false;
        QTest::newRow("month") << int(calendarrules::MonthView) << 0 << kToday.daysInMonth()
                               << true;
        QTest::newRow("week") << int(calendarrules::WeekView) << 0 << 7 << true;
    }
    void rebuildDrawsTheViewOfItsMode()
    {
        QFETCH(int, mode);
        QFETCH(int, miniMonths);
        QFETCH(int, dayCells);
        QFETCH(bool, listed);
        // The visible widgets whose names start so: a rebuild hides the old ones until they go.
        const auto shownNamed = [this](const char *prefix) {
            int count = 0;
            // Cells added to a visible grid are shown by a queued call, so the count would come
            // out low without this.
            QCoreApplication::processEvents();
            // The expression is anchored at the start, since the search otherwise accepts a match
            // anywhere in a name. isVisible() adds 1 or 0 for each widget.
            for (QWidget *widget : page->findChildren<QWidget *>(
                     QRegularExpression(QStringLiteral("^") + QLatin1String(prefix))))
                count += widget->isVisible();
            return count;
        };
        const auto listedTitles = [this] {
            QStringList titles;
            for (TaskRowWidget *row : listedRows())
                titles << row->task().title;
            return titles;
        };
        openPage();
        QCOMPARE(shownNamed("month_"), 0);
        QCOMPARE(shownNamed("day_"), kToday.daysInMonth());
        QVERIFY(shown(page.get(), QStringLiteral("taskHost")));
        QVERIFY(!listedTitles().contains(QStringLiteral("晨跑")));

        // The mode is set before the task is added, so the rebuild the store causes must draw the
        // new mode and not the first one.
        page->setViewMode(mode);
        store->addTask(task(CalendarStore::dateKey(kToday), "08:00", QStringLiteral("晨跑")));
        QCOMPARE(shownNamed("month_"), miniMonths);
        QCOMPARE(shownNamed("day_"), dayCells);
        // The year view has no list below it, so the task must not appear there even though the
        // store holds it for the selected day.
        QCOMPARE(shown(page.get(), QStringLiteral("taskHost")) != nullptr, listed);
        QCOMPARE(listedTitles().contains(QStringLiteral("晨跑")), listed);
    }

    // The first show builds the month a day at a time within the turn's budget, every turn at
    // least one day, and ends with the whole month in its grid, in order.
    void firstShowIsBuiltInSlices()
    {
        // One over the budget: the time is checked between pieces, so a turn may end just after
        // the piece that used it up.
        constexpr qint64 kMostATurn = TurnSlice::kTurnMs + 1;
        store->ensureLoaded();
        testsupport::FakeTurnClock clock;
        testsupport::PieceClock built(clock, QStringLiteral("^day_"));
        // openPage() is no use here, because it waits for the finished build and would hide the
        // turns this test counts.
        page = std::make_unique<CalendarWidget>(store.get());
        page->resize(380, 760);
        page->show();
        // Showing the page makes no cells yet; the build starts with refresh().
        QVERIFY(built.pieces().isEmpty());
        testsupport::StepsPerTurn piecesPerTurn(clock);
        page->refresh();
        // The number of cells is compared with a number of milliseconds, so both limits rest on
        // one cell taking one millisecond of the fake clock.
        const qsizetype firstTurn = built.pieces().size();
        QVERIFY2(firstTurn >= TurnSlice::kTurnMs && firstTurn <= kMostATurn,
                 qPrintable(QString::number(firstTurn)));
        // The 31 cells must not fit into the first turn, or nothing would have been sliced.
        QVERIFY(!page->isBuilt());
        TRY_VERIFY(page->isBuilt());
        QVERIFY2(piecesPerTurn.most() <= kMostATurn,
                 qPrintable(QString::number(piecesPerTurn.most())));
        QStringList month;
        for (int day = 1; day <= kToday.daysInMonth(); ++day)
            month << QStringLiteral("day_") + CalendarStore::dateKey(QDate(2025, 10, day));
        QVERIFY(built.pieces().size() >= month.size());
        // A cell added to a shown grid is shown by a queued call: the last slice's may still wait.
        testsupport::settlePosted();
        QStringList inGrid;
        for (QGridLayout *grid : page->findChildren<QGridLayout *>()) {
            for (int i = 0; i < grid->count(); ++i) {
                QWidget *cell = grid->itemAt(i)->widget();
                // An item can be a layout without a widget, and hidden cells belong to a grid that
                // was replaced; neither is part of the month on show.
                if (cell && cell->objectName().startsWith(QLatin1String("day_")) &&
                    !cell->isHidden())
                    inGrid << cell->objectName();
            }
        }
        // Compares order as well as contents, so slices added out of turn, or a day added twice,
        // fail here.
        QCOMPARE(inGrid, month);
        QVERIFY(!testsupport::saveScreenshot(page.get(), "calendar-built-in-slices").isNull());
        QVERIFY(accentPixels(cell(kToday)) > 0);
    }

    void screenshots()
    {
        const QString extra = store->addSource(QStringLiteral("读书"), "8B5CF6").id;
        // The earliest task of the 21st, so it is the first row of the list and its tick is the
        // one sampled below.
        CalendarTask done = task("2025-10-21", "07:30", QStringLiteral("晨跑五公里"), personalId);
        done.isDone = true;
        store->addTask(done);
        // Runs from the 20th to the 22nd with a long title, a note and a reminder, so the picture
        // holds a row with everything in it.
        CalendarTask trip = task("2025-10-20", "09:00", QStringLiteral("上海出差：客户拜访与季度复盘会议"),
                                 workId);
        trip.endDateKey = QStringLiteral("2025-10-22");
        trip.remind = true;
        trip.note = QStringLiteral("带上笔记本电脑和季度报表");
        store->addTask(trip);
        store->addTask(task("2025-10-21", "", QStringLiteral("读完《长安的荔枝》"), extra));
        store->addTask(task("2025-10-21", "14:00", QStringLiteral("产品评审")));
        store->addTask(task("2025-10-15", "", QStringLiteral("交水电费")));
        openPage(820);
        step("cell:2025-10-21");
        QCoreApplication::processEvents();
        const QImage month = testsupport::saveScreenshot(page.get(), "calendar_month");
        QVERIFY(!month.isNull());
        const QWidget *root = page.get();
        // Three pixels from the right edge lies beside the content, so this reads the page's own
        // background.
        QCOMPARE(testsupport::colorAt(month, root, root, page->width() - 3, 300), QColor("#13151b"));
        DayCell *selected = cell(QDate(2025, 10, 21));
        // Left of the centre, inside the filled circle but clear of the digits. The week view's
        // cell is laid out differently, so its check further down uses another offset.
        QCOMPARE(testsupport::colorAt(month, root, selected, selected->width() / 2 - 8, 13),
                 QColor(kBlue));
        auto badge = [](DayCell *c) {
            // The right edge of a 26 pixel circle centred in the cell. For a cell 50 wide that is
            // 12 + 25 = 37, and the badge is looked for from x = 29 to 38 in the top nine rows.
            const int right = (c->width() - 26) / 2 + 25;
            return QRect(right - 8, 0, 10, 9);
        };
        DayCell *off = cell(QDate(2025, 10, 3));
        QVERIFY(hasColour(month, root, off, badge(off), "#EF4444"));
        DayCell *work = cell(QDate(2025, 10, 11));
        QVERIFY(hasColour(month, root, work, badge(work), "#9CA3AF"));
        // The grey alone could come from something else in that corner, so the red of a day off is
        // ruled out too.
        QVERIFY(!hasColour(month, root, work, badge(work), "#EF4444"));
        auto *tick = listedRows().at(0)->findChild<QPushButton *>("taskCheck");
        QVERIFY(hasColour(month, root, tick, tick->rect(), "#10B981"));
        QPushButton *mode = button(QStringLiteral("mode1"));
        // Twelve pixels from the left at half height is meant to hit the button's fill and not its
        // caption, so active and idle buttons are told apart by background.
        QCOMPARE(testsupport::colorAt(month, root, mode, 12, mode->height() / 2),
                 QColor("#2f3440"));
        QPushButton *idle = button(QStringLiteral("mode0"));
        QCOMPARE(testsupport::colorAt(month, root, idle, 12, idle->height() / 2),
                 QColor("#22262f"));

        click(button(QStringLiteral("mode2")));
        const QImage week = testsupport::saveScreenshot(page.get(), "calendar_week");
        QVERIFY(!week.isNull());
        selected = cell(QDate(2025, 10, 21));
        QCOMPARE(testsupport::colorAt(week, root, selected, selected->width() / 2 - 12, 31),
                 QColor(kBlue));
        click(button(QStringLiteral("mode0")));
        const QImage year = testsupport::saveScreenshot(page.get(), "calendar_year");
        QVERIFY(!year.isNull());
        QVERIFY(!shown(page.get(), QStringLiteral("taskHost")));
        auto *october = shown<MiniMonth>(page.get(), QStringLiteral("month_10"));
        // October holds both today and the selected day, so the accent must appear somewhere in
        // it, while June has neither and must show none.
        QVERIFY(hasColour(year, root, october, october->rect(), kBlue));
        auto *june = shown<MiniMonth>(page.get(), QStringLiteral("month_6"));
        QVERIFY(!hasColour(year, root, june, june->rect(), kBlue));
    }
};

// Supplies the program's entry point for the class. The generated moc source is included after it
// because a class with Q_OBJECT declared in a .cpp file needs its meta-object code in the same
// file.
NUVARIN_TEST_MAIN(TestCalendarPage)
#include "tst_calendarpage.moc"
