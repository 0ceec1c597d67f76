// The first show of the list pages a user opens from the side bar (Discover, "Me") and of the
// calendar: the whole show, from the click to the page painted complete, and the longest turn of
// the GUI thread while it builds. Every run starts from a new window; the figures are for
// reading, not asserted. Sizes: none: each page is shown once in every build, with nothing to
// take a kBenchShare of.
#include "account/MePage.h"
#include "app/Startup.h"
#include "discover/CalendarWidget.h"
#include "discover/DiscoverWidget.h"
#include "mainwindow/MainWindow.h"
#include "support/BenchReference.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"
#include "support/TurnCpuMeter.h"

#include <QLoggingCategory>
#include <QTimer>

using namespace testsupport;

namespace {

// Every posted piece of the page, its layout and its paint, without waiting for timers longer
// than a turn's, nor a sleep between looks: the show is timed until then.
void settle(const std::function<bool()> &whole)
{
    QTimer hang;
    hang.setSingleShot(true);
    hang.start(kTryLimitMs);
    while (!whole() && hang.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QVERIFY(whole());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

template<typename Page>
bool whole(Page *page)
{
    return page && page->isBuilt();
}

} // namespace

class BenchPages : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;

    // One first show through `show`, measured until `page()` is built and painted.
    template<typename Page>
    void firstShow(const char *what, const std::function<void()> &show,
                   const std::function<Page *()> &page)
    {
        TurnCpuMeter meter;
        QBENCHMARK_ONCE
        {
            show();
            settle([&] { return whole(page()); });
            page()->grab();
        }
        qInfo().noquote() << QStringLiteral("[bench] first show of %1: longest GUI turn %2 ms of "
                                            "CPU %4, %3 ms in all")
                                 .arg(QLatin1String(what))
                                 .arg(meter.longestMs())
                                 .arg(meter.totalMs())
                                 .arg(testsupport::BenchReference::times(
                                     double(meter.longestMs()),
                                     testsupport::BenchReference::Clock::Cpu));
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
    }
    void init()
    {
        w = fx->freshWindow();
        QVERIFY(w);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    void firstShowOfDiscover()
    {
        firstShow<DiscoverWidget>(
            "Discover", [this] { w->switchMainPage(MainWindow::DiscoverPage); },
            [this] { return w->discoverPage(); });
    }

    void firstShowOfMe()
    {
        firstShow<MePage>(
            "Me", [this] { w->switchMainPage(MainWindow::MePage); },
            [this] { return w->mePage(); });
    }

    void firstShowOfTheCalendar()
    {
        firstShow<CalendarWidget>(
            "the calendar", [this] { w->showCalendarPage(); },
            [this] { return w->findChild<CalendarWidget *>(); });
    }
};

NUVARIN_TEST_MAIN(BenchPages)
#include "tst_pagebench.moc"
