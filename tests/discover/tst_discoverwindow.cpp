// The Discover page in the signed-in window: reached by the side bar, laid out whole at the
// window's size, its tiles open the calendar, the ranking board and the LAN room, the ranking page
// drives the window, and my apps outlive the window.
#include "discover/CalendarStore.h"
#include "discover/CalendarWidget.h"
#include "discover/DiscoverWidget.h"
#include "discover/RankingWidget.h"
#include "discover/WeatherService.h"
#include "mainwindow/MainWindow.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>

using namespace testsupport;

class TestDiscoverWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;

    QWidget *content() const { return fx->find<QStackedWidget>("rightStack")->currentWidget(); }
    DiscoverWidget *page() const { return w->discoverPage(); }

    void showDiscover()
    {
        QTest::mouseClick(fx->find<QToolButton>("discoverNavBtn"), Qt::LeftButton);
        QCOMPARE(fx->find<QStackedWidget>("leftStack")->currentWidget(), page());
        QVERIFY(page()->isVisible());
        TRY_VERIFY(w->discoverPage()->isBuilt());
    }

    QList<QWidget *> tilesOf(const char *grid) const
    {
        QList<QWidget *> tiles;
        auto *layout = qobject_cast<QGridLayout *>(
            page()->findChild<QWidget *>(QLatin1String(grid))->layout());
        for (int i = 0; i < layout->count(); ++i)
            tiles.append(layout->itemAt(i)->widget());
        return tiles;
    }

    QWidget *tile(const char *grid, int tag) const
    {
        for (QWidget *widget : tilesOf(grid)) {
            if (widget->objectName() == QStringLiteral("appCell_%1").arg(tag))
                return widget;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        // The page asks for holiday years when shown: nobody answers.
        CalendarStore::setHolidayFeed(QStringLiteral("http://localhost:9"),
                                      QStringLiteral("http://localhost:9"), QStringLiteral("x"));
        QSettings().remove(QStringLiteral("discovery/my_app_tags"));
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
    }
    void init()
    {
        w = fx->createWindow();
        QVERIFY(w);
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    // At the window's fixed size the page is taller than the list pane: the cards keep their
    // height, no two tiles overlap, every name shows whole, and the last row scrolls into view.
    void tilesWholeInTheWindow()
    {
        showDiscover();
        // The week strip rebuilt on show settles in this turn, before the first paint.
        QCoreApplication::processEvents();
        const QImage shot = saveScreenshot(w, QStringLiteral("discover-window"));
        QVERIFY(!shot.isNull());
        auto *scroll = page()->findChild<QScrollArea *>();
        QWidget *content = scroll->widget();
        const QRect visibleColumn(0, 0, scroll->viewport()->width(), content->height());
        for (const char *grid : {"myGrid", "poolGrid"}) {
            const QList<QWidget *> tiles = tilesOf(grid);
            QVERIFY(!tiles.isEmpty());
            for (int i = 0; i < tiles.size(); ++i) {
                const QRect place(tiles.at(i)->mapTo(content, QPoint()), tiles.at(i)->size());
                QVERIFY2(visibleColumn.contains(place), qPrintable(tiles.at(i)->objectName()));
                for (int j = i + 1; j < tiles.size(); ++j) {
                    QVERIFY2(!tiles.at(i)->geometry().intersects(tiles.at(j)->geometry()),
                             qPrintable(tiles.at(i)->objectName() + tiles.at(j)->objectName()));
                }
                // A tile's labels in the order it makes them: glyph, name, then any badge.
                auto *name = tiles.at(i)->findChildren<QLabel *>().at(1);
                QVERIFY(tiles.at(i)->rect().contains(name->geometry()));
                const QFontMetrics metrics = name->fontMetrics();
                QVERIFY2(metrics.horizontalAdvance(name->text()) <= name->width() &&
                             metrics.height() <= name->height(),
                         qPrintable(name->text()));
            }
        }
        // The scroll bar shows once the area has taken in the page's height.
        TRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QWidget *last = tilesOf("poolGrid").constLast();
        const QRect lastPlace(last->mapTo(scroll->viewport(), QPoint()), last->size());
        QVERIFY(scroll->viewport()->rect().contains(lastPlace));
        QVERIFY(!saveScreenshot(w, QStringLiteral("discover-window-end")).isNull());
    }

    void tilesOpenTheirPages_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("page");
        QTest::newRow("日程") << 3 << "calPage";
        QTest::newRow("排行榜") << 13 << "rankingWidget";
        QTest::newRow("Corva") << 19 << "intranetWidget";
    }
    void tilesOpenTheirPages()
    {
        QFETCH(int, tag);
        showDiscover();
        QWidget *cell = tile("poolGrid", tag);
        QVERIFY(cell);
        QTest::mouseClick(cell, Qt::LeftButton, {}, QPoint(31, 30));
        QTEST(content()->objectName(), "page");
    }

    void weekStripOpensTheCalendar()
    {
        showDiscover();
        // The strip was rebuilt when the page was shown; the old one waits hidden for deletion.
        QWidget *header = nullptr;
        QCoreApplication::processEvents();
        for (QWidget *candidate : page()->findChildren<QWidget *>(QStringLiteral("weekHeader")))
            header = candidate->isVisible() ? candidate : header;
        QVERIFY(header);
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(content()->objectName(), QStringLiteral("calPage"));
        // A day column opens the month of that day with the day selected.
        auto *calendar = qobject_cast<CalendarWidget *>(content());
        calendar->setViewMode(0);
        showDiscover();
        const QDate day = QDate::currentDate().addDays(3);
        QCoreApplication::processEvents();
        QWidget *column = nullptr;
        for (QWidget *candidate : page()->findChildren<QWidget *>(
                 QStringLiteral("day_") + CalendarStore::dateKey(day)))
            column = candidate->isVisible() ? candidate : column;
        QVERIFY(column);
        QTest::mouseClick(column, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(content(), calendar);
        QCOMPARE(calendar->selectedDate(), day);
        QCOMPARE(calendar->viewMode(), 1);
        QCOMPARE(calendar->anchorMonth(), QDate(day.year(), day.month(), 1));
    }

    // After sign-in the strip shows the stand-in's live weather and forecast.
    void weatherFromTheStandIn()
    {
        FakeBackend &backend = fx->login.backend;
        backend.weatherKey = QStringLiteral("window-test-key");
        backend.locatedCity = QStringLiteral("上海市");
        backend.locatedAdcode = QStringLiteral("310000");
        backend.liveWeatherText = QStringLiteral("多云");
        backend.liveTemperature = QStringLiteral("21");
        backend.forecastDays = FakeBackend::demoForecast(QDate::currentDate(), 4);
        WeatherService::setHost(QStringLiteral("http://localhost:%1").arg(backend.port()));
        WeatherService::instance()->setKey(backend.weatherKey);
        showDiscover();
        const auto shownText = [this](const QString &name) {
            for (QLabel *label : page()->findChildren<QLabel *>(name)) {
                if (label->isVisible())
                    return label->text();
            }
            return QString();
        };
        TRY_COMPARE(shownText(QStringLiteral("liveWeather")), QStringLiteral("上海市 云 21°"));
        // Today is the third column and the stand-in's first day.
        const auto lines = [this] {
            QStringList texts;
            for (QLabel *label : page()->findChildren<QLabel *>(QStringLiteral("dayWeather"))) {
                if (label->isVisible())
                    texts.append(label->text());
            }
            return texts;
        };
        TRY_COMPARE(lines(), (QStringList{"", "", "晴18°", "云19°", "雨20°", "阴18°", ""}));
        WeatherService::instance()->setKey(QString());
    }

    // Edited in one window, read back by the next.
    void myAppsOutliveTheWindow()
    {
        showDiscover();
        QCOMPARE(page()->myAppTags(), (QList<int>{3, 1, 2, 20}));
        QTest::mouseClick(page()->findChild<QPushButton *>(QStringLiteral("editButton")),
                          Qt::LeftButton);
        QTest::mouseClick(tile("myGrid", 2), Qt::LeftButton, {}, QPoint(31, 30));
        QTest::mouseClick(tile("poolGrid", 19), Qt::LeftButton, {}, QPoint(31, 30));
        QCOMPARE(page()->myAppTags(), (QList<int>{3, 1, 20, 19}));
        fx->window.reset();
        w = fx->createWindow();
        QVERIFY(w);
        QCOMPARE(page()->myAppTags(), (QList<int>{3, 1, 20, 19}));
        QVERIFY(!page()->editMode());
    }
    // The ranking page's own widgets drive the window: the earn link's toast, a podium place's
    // profile (a friend's detail page), and the back button.
    void rankingPageDrivesTheWindow()
    {
        FakeBackend &backend = fx->login.backend;
        backend.installDemoRanking();
        backend.chatAccountsByUserId.insert(QStringLiteral("20001"), fx->friends.first().accid);
        RankingWidget::setOrigin(QStringLiteral("http://localhost:%1").arg(backend.port()));
        showDiscover();
        QTest::mouseClick(tile("poolGrid", 13), Qt::LeftButton, {}, QPoint(31, 30));
        auto *ranking = w->findChild<RankingWidget *>();
        QCOMPARE(content(), ranking);
        const auto visible = [ranking](const QString &name) -> QWidget * {
            for (QWidget *widget : ranking->findChildren<QWidget *>(name)) {
                if (widget->isVisible())
                    return widget;
            }
            return nullptr;
        };
        TRY_VERIFY(visible(QStringLiteral("coinEarnLink")) &&
                   visible(QStringLiteral("podiumPlace1")));

        QWidget *link = visible(QStringLiteral("coinEarnLink"));
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(10, link->height() / 2));
        QStringList toasts;
        for (QLabel *label : w->findChildren<QLabel *>(QStringLiteral("ToastLabel")))
            toasts.append(label->text());
        QVERIFY(toasts.contains(QStringLiteral("赚金币 PC 端暂不开放，请先在手机端完成")));

        // ClickWidget has no meta-object of its own: found by name.
        auto *place = visible(QStringLiteral("podiumPlace1"))->findChild<QWidget *>("podiumClick");
        QTest::mouseClick(place, Qt::LeftButton, {}, QPoint(place->width() / 2, place->height() / 2));
        TRY_COMPARE(content()->objectName(), QStringLiteral("contactDetailPage"));

        QTest::mouseClick(tile("poolGrid", 13), Qt::LeftButton, {}, QPoint(31, 30));
        QCOMPARE(content(), ranking);
        QTest::mouseClick(ranking->findChild<QPushButton *>(QStringLiteral("backButton")),
                          Qt::LeftButton);
        QVERIFY(content() != ranking);
    }
};

NUVARIN_TEST_MAIN(TestDiscoverWindow)
#include "tst_discoverwindow.moc"
