// How long the calendar page takes to build and paint its month and week views over a store of a
// few thousand tasks spread over the year. Prints the figures; asserts only what each pass must
// show.
#include "CalendarFixture.h"
#include "core/Clock.h"
#include "discover/CalendarWidget.h"
#include "discover/DayCell.h"
#include "support/Slowdown.h"
#include "support/TestMain.h"

#include <QRegularExpression>

using namespace calendarfixture;

namespace {

// Ten a day, four calendars, some spanning days; at least four a day, so each day has a task
// of every calendar.
constexpr int kTasks = testsupport::kBenchShare.of(3650, 4 * 365);

} // namespace

class TestCalendarBench : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CalendarStore> store;
    std::unique_ptr<CalendarWidget> page;

    // One rebuild and one paint of the whole page; the old view's widgets go before the next.
    int buildAndPaint()
    {
        page->rebuild();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QPixmap shot = page->grab();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int dots = 0;
        // DayCell has no meta-object of its own: find the cells by name.
        static const QRegularExpression cellName(QStringLiteral("^day_"));
        for (QWidget *cell : page->findChildren<QWidget *>(cellName))
            dots += static_cast<DayCell *>(cell)->dotColors().size();
        return shot.isNull() ? -1 : dots;
    }

private slots:
    void initTestCase()
    {
        quietHolidays();
        clock::setNow(QDateTime(kToday, QTime(9, 0)));
        // Written as one file: adding them one by one would write the file each time.
        const QStringList calendars{"", "cal_default", "work", "personal"};
        QJsonArray sources;
        for (const QString &id : calendars.mid(1))
            sources.append(QJsonObject{{"id", id}, {"name", id}, {"colorHex", "10B981"}});
        sources.append(QJsonObject{{"id", CalendarStore::kHolidayCalendarId},
                                   {"name", QStringLiteral("中国节假日")},
                                   {"isSystem", true},
                                   {"isSubscription", true}});
        QJsonArray tasks;
        const QDate first(2025, 1, 1);
        for (int i = 0; i < kTasks; ++i) {
            const QDate day = first.addDays(i % 365);
            QJsonObject t{{"id", QString::number(i)},
                          {"dateKey", CalendarStore::dateKey(day)},
                          {"title", QStringLiteral("任务 %1").arg(i)},
                          {"calendarId", calendars.at(i % calendars.size())},
                          {"isDone", i % 5 == 0}};
            if (i % 3)
                t.insert("time", QStringLiteral("%1:00").arg(8 + i % 12, 2, 10, QLatin1Char('0')));
            if (i % 7 == 0)
                t.insert("endDateKey", CalendarStore::dateKey(day.addDays(2)));
            tasks.append(t);
        }
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/calendar_guest.json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"tasks", tasks}, {"sources", sources}}).toJson());
        file.close();
        store = calendarfixture::programStore();
        page = std::make_unique<CalendarWidget>(store.get());
        page->resize(380, 820);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page->refresh();
        TRY_VERIFY(page->isBuilt());
    }
    void cleanupTestCase()
    {
        page.reset();
        store.reset();
        clock::reset();
    }

    void monthView()
    {
        page->showDate(kToday);
        int dots = 0;
        QBENCHMARK { dots = buildAndPaint(); }
        // Every day of October has tasks in three calendars or more.
        QCOMPARE(dots, 31 * 3);
    }

    void weekView()
    {
        page->showDate(kToday);
        page->setViewMode(2);
        int dots = 0;
        QBENCHMARK { dots = buildAndPaint(); }
        QCOMPARE(dots, 7 * 3);
    }
};

NUVARIN_TEST_MAIN(TestCalendarBench)
#include "tst_calendarbench.moc"
