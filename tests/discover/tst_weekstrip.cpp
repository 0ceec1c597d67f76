// The Discover page's week strip over a seeded calendar store, holiday table and weather cache:
// its columns, weather lines, task dots and tooltips, its two kinds of click, and a screenshot.
#include "app/NimService.h"
#include "core/Clock.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "discover/CalendarStore.h"
#include "discover/DiscoverWidget.h"
#include "discover/WeatherService.h"
#include "support/LanRoomFixture.h"
#include "support/Looks.h"
#include "support/MdnsBus.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdlib>

namespace {

// A Sunday; the next day is both the Mid-Autumn Festival and a National Day holiday.
const QDate kToday(2025, 10, 5);

// With offDay false the entry marks a day that is worked although it belongs to the holiday.
QJsonObject holiday(const QString &date, const QString &name, bool offDay)
{
    return {{"date", date}, {"name", name}, {"isOffDay", offDay}};
}

// Days off from October 1 to 8 and a working day on the 11th, so the strip has holiday names on
// its first columns and none on the 9th. The feed address used here refuses connections, so the
// names can come only from this file.
void writeHolidayCache()
{
    QJsonArray days;
    // The day is padded to two digits, so 1 gives 2025-10-01.
    for (int d = 1; d <= 8; ++d)
        days.append(holiday(QStringLiteral("2025-10-%1").arg(d, 2, 10, QLatin1Char('0')),
                            QStringLiteral("国庆节"), true));
    days.append(holiday(QStringLiteral("2025-10-11"), QStringLiteral("国庆节"), false));
    const QString path = paths::holidayCacheFile(2025);
    // Opening a file for writing doesn't create its folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"year", 2025}, {"days", days}}).toJson());
}

// Each day stands for one case of the weather line: complete on the 6th, without a day temperature
// on the 7th, with a text that has no category on the 8th. The 9th is left out as the day without
// a forecast.
void writeWeatherCache()
{
    const QJsonObject days{
        {"2025-10-06", QJsonObject{{"dayWeather", "小雨"}, {"dayTemp", "18"}, {"nightTemp", "12"}}},
        {"2025-10-07", QJsonObject{{"dayWeather", "晴"}, {"dayTemp", ""}, {"nightTemp", "5"}}},
        {"2025-10-08", QJsonObject{{"dayWeather", "未知"}, {"dayTemp", "20"}, {"nightTemp", "10"}}},
    };
    QSettings settings;
    settings.setValue("amap/daily/forecast",
                      QString::fromUtf8(QJsonDocument(days).toJson(QJsonDocument::Compact)));
    // The order is city, weather, temperature.
    settings.setValue("amap/live/weather", "[\"上海市\",\"多云\",\"21\"]");
}

// An empty time makes an all-day task, and an empty calendar id puts it in the default calendar.
CalendarTask task(const QString &date, const QString &time, const QString &title,
                  const QString &calendarId)
{
    CalendarTask t;
    t.dateKey = date;
    t.time = time;
    t.title = title;
    t.calendarId = calendarId;
    return t;
}

// Gives an empty id when no calendar has the name. Tasks made with that would land in the default
// calendar and change the expected dots.
QString idOf(CalendarStore &store, const QString &name)
{
    for (const CalendarSource &source : store.mySources()) {
        if (source.name == name)
            return source.id;
    }
    return QString();
}

// The text a rich tool tip reads as.
QString plainTip(const QWidget *widget)
{
    // Reading the tip through a document drops its markup and turns its line breaks into \n, so
    // the tests compare what a user reads.
    QTextDocument document;
    document.setHtml(widget->toolTip());
    return document.toPlainText();
}

} // namespace

// Store, weather and LAN service are set up once and shared, while each test and each data row
// opens its own page over them. A test that changes the clock, the store or the weather therefore
// puts it back if later ones depend on it. The tests look widgets up by object name and read their
// text, tip or pixels.
class TestWeekStrip : public QObject
{
    Q_OBJECT

private:
    // The bus and the clock come before the LAN service that is built on them, so they outlive it.
    MdnsBus bus;
    testsupport::ManualClock lanClock;
    std::unique_ptr<IntranetService> intranet;
    std::unique_ptr<CalendarStore> store;
    std::unique_ptr<WeatherService> weather;
    // Works on plain pointers to the three objects above it. As the last of them it is destroyed
    // first, and cleanup() drops it after each test anyway.
    std::unique_ptr<DiscoverWidget> page;
    QString workId;
    QString personalId;
    QString extraId;
    QString hiddenId;

    // The widget shown under the name, once the new ones were shown; rebuilt ones wait hidden for
    // their deletion.
    template<typename T = QWidget>
    static T *shown(QWidget *in, const QString &name)
    {
        // Handles what a rebuild has queued, so the search sees the new widgets. Callers can look
        // a widget up right after a change without a wait of their own.
        QCoreApplication::processEvents();
        // After a rebuild two widgets can share the name for a while, so taking the first match
        // could return the old one.
        for (T *widget : in->findChildren<T *>(name)) {
            if (widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    // Columns are named after their date, so a lookup also proves that the day is on the strip.
    // The result is null for a day outside it.
    QWidget *column(const QDate &day) const
    {
        return shown(page.get(), QStringLiteral("day_") + CalendarStore::dateKey(day));
    }
    QString columnText(const QDate &day, const char *name) const
    {
        QWidget *c = column(day);
        auto *label = c ? c->findChild<QLabel *>(QLatin1String(name)) : nullptr;
        return label ? label->text() : QStringLiteral("<none>");
    }

    void openPage()
    {
        // The page doesn't own the three objects; they must live until it is gone.
        page = std::make_unique<DiscoverWidget>(store.get(), weather.get(), intranet.get());
        page->resize(300, 720);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page->refresh();
        // The page may not be complete when refresh() returns, so its columns are looked up only
        // after it reports that it is built.
        TRY_VERIFY(page->isBuilt());
        // Widgets added to a shown page are shown at the next turn of the event loop.
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        // A refused connection fails at once, so nothing has to wait for a holiday download.
        const quint16 refused = testsupport::refusedPort();
        QVERIFY(refused != 0);
        // Under "localhost", which the back end's failover does not count as its own.
        const QString nowhere = QStringLiteral("http://localhost:%1").arg(refused);
        // The feed, the cache files and the clock are all in place before the store and the
        // weather service are built, so neither starts from other data.
        CalendarStore::setHolidayFeed(nowhere, nowhere, QStringLiteral("nobody"));
        writeHolidayCache();
        writeWeatherCache();
        clock::setNow(QDateTime(kToday, QTime(9, 0)));

        store = std::make_unique<CalendarStore>(NimService::instance()->session(),
                                                NimService::instance()->backend());
        workId = idOf(*store, QStringLiteral("工作"));
        personalId = idOf(*store, QStringLiteral("个人"));
        // The colour is given without a leading #, and the dot test expects it as #0EA5E9.
        extraId = store->addSource(QStringLiteral("读书"), QStringLiteral("0EA5E9")).id;
        hiddenId = store->addSource(QStringLiteral("私密"), QStringLiteral("111111")).id;
        // The new calendar starts visible, so one toggle hides it.
        store->toggleSourceVisible(hiddenId);
        // Four calendars on the 6th, in time order: work, default, reading, personal.
        store->addTask(task("2025-10-06", "", "买月饼", personalId));
        // The four tasks are added in exactly the reverse of the expected order, so a correct
        // result shows that they were sorted and not just kept as added.
        store->addTask(task("2025-10-06", "10:00", "读书会", extraId));
        store->addTask(task("2025-10-06", "09:00", "晨会", ""));
        store->addTask(task("2025-10-06", "08:00", "值班", workId));
        // Three tasks of one calendar on the 7th.
        for (const QString &time : {"07:00", "12:00", "18:00"})
            store->addTask(task("2025-10-07", time, "跑步 " + time, workId));
        // Only a hidden calendar on the 8th.
        store->addTask(task("2025-10-08", "20:00", "不该出现", hiddenId));

        intranet = testsupport::lanService(bus, lanClock, QStringLiteral("me"));
        weather = std::make_unique<WeatherService>(NimService::instance()->session(),
                                                   NimService::instance()->backend());
    }

    // Closes the page before the next test changes the clock or the shared data.
    void cleanup() { page.reset(); }

    void cleanupTestCase()
    {
        // cleanup() has already removed the page, so nothing points to these three any more.
        weather.reset();
        store.reset();
        intranet.reset();
        clock::reset();
    }

    void columns_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QStringList>("numbers");
        // The strip runs from two days before today to four days after, so today is the third
        // column whatever its weekday, and its label replaces the weekday's name.
        QTest::newRow("a Sunday") << kToday
                                  << QStringList{"周五", "周六", "今天", "周一", "周二", "周三", "周四"}
                                  << QStringList{"3", "4", "5", "6", "7", "8", "9"};
        QTest::newRow("across the new year")
            << QDate(2025, 12, 31)
            << QStringList{"周一", "周二", "今天", "周四", "周五", "周六", "周日"}
            << QStringList{"29", "30", "31", "1", "2", "3", "4"};
    }
    void columns()
    {
        QFETCH(QDate, today);
        QFETCH(QStringList, labels);
        QFETCH(QStringList, numbers);
        // One minute before midnight still belongs to the day.
        clock::setNow(QDateTime(today, QTime(23, 59)));
        openPage();
        QStringList shownLabels;
        QStringList shownNumbers;
        for (int offset = -2; offset <= 4; ++offset) {
            shownLabels.append(columnText(today.addDays(offset), "weekday"));
            shownNumbers.append(columnText(today.addDays(offset), "dayNumber"));
        }
        QCOMPARE(shownLabels, labels);
        QCOMPARE(shownNumbers, numbers);
        // Today alone is blue: its label and the filled circle behind its number.
        const auto label = [&](const QDate &day, const char *name) {
            return column(day)->findChild<QLabel *>(QLatin1String(name));
        };
        // Looks for one pixel close to the colour anywhere in the label, so the test doesn't
        // depend on where the font puts its strokes.
        const auto showsInk = [](QLabel *shown, const QColor &ink) {
            const QImage shot = shown->grab().toImage();
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    // Text edges are blended with the background, so an exact match is too strict.
                    // The sum of the three differences may reach 24, while the two label colours
                    // are 61 + 19 + 100 = 180 apart and can't be confused.
                    if (std::abs(c.red() - ink.red()) + std::abs(c.green() - ink.green()) +
                            std::abs(c.blue() - ink.blue()) <=
                        24)
                        return true;
                }
            }
            return false;
        };
        QVERIFY(showsInk(label(today, "weekday"), QColor("#4d7cff")));
        QVERIFY(label(today, "weekday")->font().bold());
        // The point lies in the circle near its top, clear of the digits.
        QCOMPARE(label(today, "dayNumber")->grab().toImage().pixelColor(12, 3), QColor("#4d7cff"));
        QVERIFY(showsInk(label(today, "dayNumber"), QColor("#ffffff")));
        QVERIFY(showsInk(label(today.addDays(1), "weekday"), QColor("#8A8F9B")));
        QVERIFY(!showsInk(label(today.addDays(1), "weekday"), QColor("#4d7cff")));
        QVERIFY(!label(today.addDays(1), "weekday")->font().bold());
        // The number's circle is what would bring this blue in, so tomorrow must have none.
        QVERIFY(!showsInk(label(today.addDays(1), "dayNumber"), QColor("#4d7cff")));
        // The later tests expect the Sunday that initTestCase() set.
        clock::setNow(QDateTime(kToday, QTime(9, 0)));
    }

    void weatherLines()
    {
        openPage();
        auto *live = shown<QLabel>(page.get(), QStringLiteral("liveWeather"));
        QVERIFY(live);
        // The header shows the category 云, not the full text 多云.
        QCOMPARE(live->text(), QStringLiteral("上海市 云 21°"));
        QCOMPARE(columnText(QDate(2025, 10, 6), "dayWeather"), QStringLiteral("雨18°"));
        QCOMPARE(columnText(QDate(2025, 10, 7), "dayWeather"), QString()); // no day temperature
        QCOMPARE(columnText(QDate(2025, 10, 8), "dayWeather"), QString()); // no category
        QCOMPARE(columnText(QDate(2025, 10, 9), "dayWeather"), QString()); // no forecast

        // Without live weather the header holds "日程" and "›" only.
        weather->liveWeather.clear();
        // Changing the field tells nobody, so the signal is sent by hand to make the page rebuild
        // its header.
        emit weather->updated();
        QVERIFY(!shown<QLabel>(page.get(), QStringLiteral("liveWeather")));
        QStringList header;
        for (QLabel *label : shown(page.get(), "weekHeader")->findChildren<QLabel *>())
            header.append(label->text());
        QCOMPARE(header, (QStringList{"日程", "›"}));
        // The weather service is shared with later tests; their pages read the field when they are
        // built.
        weather->liveWeather = QStringLiteral("多云");
    }

    void tooltips_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("tip");
        // A tip holds the date, the lunar day with festival and holiday, the weather, then one
        // line for each task. It lists all four tasks, whereas the column shows at most three
        // dots. The all-day task comes last.
        QTest::newRow("festival, holiday, forecast, four calendars")
            << QDate(2025, 10, 6)
            << "2025-10-06 周一\n十五 · 中秋节  休 国庆节\n小雨 18~12°\n· 08:00 值班\n"
               "· 09:00 晨会\n· 10:00 读书会\n· 全天 买月饼";
        // Without a day temperature the text before ~ is simply left out.
        QTest::newRow("weather without day temperature")
            << QDate(2025, 10, 7)
            << "2025-10-07 周二\n十六  休 国庆节\n晴 ~5°\n· 07:00 跑步 07:00\n"
               "· 12:00 跑步 12:00\n· 18:00 跑步 18:00";
        // The tip prints the raw weather text even though it has no category, while the column's
        // own line stays empty. The hidden calendar's task is missing.
        QTest::newRow("hidden calendar, weather without category")
            << QDate(2025, 10, 8) << "2025-10-08 周三\n十七  休 国庆节\n未知 20~10°";
        // Holds only while the 9th has no tasks. The tests that add some there come later in the
        // class, and slots run in the order they are declared.
        QTest::newRow("nothing but the dates") << QDate(2025, 10, 9) << "2025-10-09 周四\n十八";
        QTest::newRow("today") << kToday << "2025-10-05 周日\n十四  休 国庆节";
    }
    void tooltips()
    {
        QFETCH(QDate, day);
        QFETCH(QString, tip);
        openPage();
        QCOMPARE(plainTip(column(day)), tip);
    }

    // The tip shown over a column is the program's: light text on a dark card, on this page whose
    // sheets make everything under them transparent.
    void tooltipIsReadable()
    {
        openPage();
        const QImage tip = testsupport::saveToolTip(column(QDate(2025, 10, 6)),
                                                    QStringLiteral("discover-week-tip"));
        QVERIFY(!tip.isNull());
        // Sampled close to the left edge at half height, to hit the card and not the text.
        QCOMPARE(tip.pixelColor(4, tip.height() / 2), QColor(palette::kField));
        QVERIFY(testsupport::hasLightPixel(tip));
        // Four lines of tasks under three of dates: the tip is as tall as its text.
        QVERIFY(tip.height() > 100);
    }

    // Dots in first-occurrence order, at most three; one for three tasks of one calendar; none
    // for a hidden calendar's tasks. Saved as a screenshot with the design's colours.
    void dotsAndScreenshot()
    {
        openPage();
        const QImage shot = testsupport::saveScreenshot(page.get(), QStringLiteral("discover-week"));
        QVERIFY(!shot.isNull());
        // Takes the left edge of a dot's place in the row and samples two pixels further in.
        // Places are 8 pixels apart, so three dots start at 7, 15 and 23.
        const auto dotColour = [&](const QDate &day, int x) {
            QWidget *dots = column(day)->findChild<QWidget *>(QStringLiteral("taskDots"));
            return testsupport::colorAt(shot, page.get(), dots, x + 2, 3);
        };
        const QDate sixth(2025, 10, 6);
        QCOMPARE(dotColour(sixth, 7), QColor("#10B981"));  // work
        QCOMPARE(dotColour(sixth, 15), QColor("#6366F1")); // the default calendar
        QCOMPARE(dotColour(sixth, 23), QColor("#0EA5E9")); // reading; personal is the fourth
        // A single dot is centred and so takes the middle place, 15.
        QCOMPARE(dotColour(QDate(2025, 10, 7), 15), QColor("#10B981"));
        // The place at 7 shows the background, which proves that three tasks of one calendar make
        // one dot and not three.
        QCOMPARE(dotColour(QDate(2025, 10, 7), 7), QColor("#1a1d24"));
        QCOMPARE(dotColour(QDate(2025, 10, 8), 15), QColor("#1a1d24"));
        QWidget *today = column(kToday)->findChild<QLabel *>(QStringLiteral("dayNumber"));
        QCOMPARE(testsupport::colorAt(shot, page.get(), today, 12, 3), QColor("#4d7cff"));
    }

    void clicks()
    {
        openPage();
        QSignalSpy activated(page.get(), &DiscoverWidget::appActivated);
        QSignalSpy dates(page.get(), &DiscoverWidget::scheduleDateRequested);
        QWidget *header = shown(page.get(), QStringLiteral("weekHeader"));
        // The header has to react as a whole, so one click goes to a label inside it and the next
        // to the header between its labels.
        QTest::mouseClick(header->findChildren<QLabel *>().first(), Qt::LeftButton);
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(header->width() / 2, 4));
        QCOMPARE(activated.size(), 2);
        QCOMPARE(activated.at(0).at(0).toInt(), 3);
        QCOMPARE(activated.at(1).at(0).toInt(), 3);
        // A click on the header must not also ask for a date.
        QVERIFY(dates.isEmpty());
        // One day with tasks and the first column, which has none: both report their own date.
        for (const QDate &day : {QDate(2025, 10, 6), kToday.addDays(-2)}) {
            QTest::mouseClick(column(day)->findChild<QLabel *>(QStringLiteral("dayNumber")),
                              Qt::LeftButton);
            QCOMPARE(dates.last().at(0).toDate(), day);
        }
        QCOMPARE(dates.size(), 2);
        // Still two from the header: a click on a column doesn't reach it as well.
        QCOMPARE(activated.size(), 2);
    }

    // A line too long for the tip breaks between words, never inside one; double blanks keep
    // their width.
    void longTipLinesBreakBetweenWords()
    {
        const QString title =
            QStringLiteral("Quarterly planning review with the whole design team");
        CalendarTask longOne = task("2025-10-09", "16:00", title, "");
        // The test sets the id itself so that it can remove the task at the end.
        longOne.id = QStringLiteral("long-tip");
        store->addTask(longOne);
        openPage();
        const QDate ninth(2025, 10, 9);
        QVERIFY(column(ninth));
        // The text itself is unbroken: the title stands whole on its line, and breaks arise only
        // when the tip is laid out.
        QVERIFY(plainTip(column(ninth)).endsWith(QStringLiteral("· 16:00 ") + title));
        QTextDocument laidOut;
        // Uses the column's font, since the widths decide where lines break. At a width of 160 the
        // title can't fit on one line.
        laidOut.setDefaultFont(column(ninth)->font());
        laidOut.setHtml(column(ninth)->toolTip());
        laidOut.setTextWidth(160);
        laidOut.size(); // laid out
        int breaks = 0;
        for (QTextBlock block = laidOut.begin(); block.isValid(); block = block.next()) {
            const QString text = block.text();
            QTextLayout *layout = block.layout();
            // Stops before the last line of a block, which ends with the text and not at a break.
            for (int i = 0; i + 1 < layout->lineCount(); ++i) {
                const QTextLine line = layout->lineAt(i);
                // Line positions count from the start of the block, so they index its text
                // directly.
                const int end = line.textStart() + line.textLength();
                // A line separator is a break the tip asked for, and an end at or past the text is
                // no break at all. What remains are breaks chosen by the layout.
                if (end <= 0 || end >= text.size() || text.at(end - 1) == QChar::LineSeparator)
                    continue;
                ++breaks;
                // A line keeps the blank it breaks after, so its last character must be a space,
                // as in "planning " before "review". On failure the message shows the text with |
                // at the break.
                QVERIFY2(text.at(end - 1).isSpace(),
                         qPrintable(text.left(end) + QLatin1Char('|') + text.mid(end)));
            }
        }
        // Without this the test would pass with nothing checked if the title fitted on one line.
        QVERIFY(breaks > 0);
        const QImage shot =
            testsupport::saveToolTip(column(ninth), QStringLiteral("discover-week-tip-long"));
        QVERIFY(!shot.isNull());
        // The store is shared, and the next test expects its own task to be the only one on the
        // 9th.
        store->removeTask(longOne.id);
    }

    // A store change and a weather update each rebuild the strip.
    void rebuildsOnChanges()
    {
        openPage();
        const QDate ninth(2025, 10, 9);
        // Nothing is refreshed by hand after this: the strip has to follow the store by itself,
        // and the lookup in column() lets the rebuild finish.
        store->addTask(task("2025-10-09", "", "新任务", ""));
        QCOMPARE(plainTip(column(ninth)), QStringLiteral("2025-10-09 周四\n十八\n· 全天 新任务"));
        // The table is changed directly, so the signal below is what tells the page. The values
        // are date, weather, day temperature and night temperature; the column shows the category
        // and the day's -2.
        weather->forecast.insert("2025-10-09", {"2025-10-09", "大雪", "-2", "-9"});
        emit weather->updated();
        QCOMPARE(columnText(ninth, "dayWeather"), QStringLiteral("雪-2°"));
    }
};

NUVARIN_TEST_MAIN(TestWeekStrip)
#include "tst_weekstrip.moc"
