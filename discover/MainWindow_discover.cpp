/*
 * Creates the Discover, calendar and ranking pages on first use and keeps them for later visits. A
 * click on a tile arrives as a tag, which openDiscoverApp turns into an action that opens a page
 * or ends in a short notice. Signals from the pages are connected once, at creation, so reopening
 * a page does not make its handlers run twice. Schedule reminders are independent of the pages and
 * run on a timer of their own.
 */
#include "mainwindow/MainWindow.h"

#include "core/ToastManager.h"
#include "discover/CalendarStore.h"
#include "discover/CalendarWidget.h"
#include "discover/DiscoverApps.h"
#include "discover/DiscoverWidget.h"
#include "discover/RankingWidget.h"
#include "discover/ScheduleReminder.h"
#include "discover/WeatherService.h"
#include "lanroom/IntranetService.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/TrayController.h"

#include <QDebug>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTimer>

// The Discover page of the main window, the dispatch of its tiles, and the calendar and ranking
// sub-pages.

DiscoverWidget *MainWindow::discoverPage()
{
    if (!m_discoverWidget)
        createDiscoverPage();
    return m_discoverWidget;
}

void MainWindow::createDiscoverPage()
{
    m_discoverWidget = new DiscoverWidget(CalendarStore::instance(), WeatherService::instance(),
                                          IntranetService::instance());
    connect(m_discoverWidget, &DiscoverWidget::appActivated, this,
            [this](int tag) { openDiscoverApp(tag); });
    connect(m_discoverWidget, &DiscoverWidget::scheduleDateRequested, this, [this](QDate day) {
        // This call creates the calendar if needed and refreshes it, so the requested day has to
        // be applied afterwards.
        showCalendarPage();
        if (m_calendarWidget)
            m_calendarWidget->showDate(day);
    });
    placeListPage(DiscoverPage, m_discoverWidget);
}

// Reminders are due whether or not the Discover page was ever shown.
void MainWindow::startScheduleReminders()
{
    // The first callback tells whether a tray message can be shown. The second uses m_tray without
    // testing it, so it may run only when the first has answered true.
    m_scheduleReminder = new ScheduleReminder(
        CalendarStore::instance(),
        [this] { return m_tray && m_tray->icon() && mainseams::trayAvailable(); },
        [this](const QString &title, const QString &text, int ms) {
            mainseams::showTrayMessage(m_tray->icon(), title, text, ms);
        },
        this);
    auto *scheduleReminderTimer = new QTimer(this);
    scheduleReminderTimer->setObjectName(QStringLiteral("scheduleReminderTimer"));
    scheduleReminderTimer->setInterval(kReminderIntervalMs);
    connect(scheduleReminderTimer, &QTimer::timeout, this, &MainWindow::checkScheduleReminders);
    // The first check comes one full interval after this start, not at once.
    // checkScheduleReminders uses m_scheduleReminder unconditionally, which is why the reminder is
    // created before the timer.
    scheduleReminderTimer->start();
}

void MainWindow::openDiscoverApp(int tag)
{
    qDebug().noquote() << "[discover] appActivated tag:" << tag;
    const discoverapps::App app = discoverapps::appFor(tag);
    switch (app.action) {
    case discoverapps::Action::Calendar:
        showCalendarPage();
        return;
    case discoverapps::Action::Ranking:
        showRankingPage();
        return;
    case discoverapps::Action::LanRoom:
        showIntranetPage();
        return;
    case discoverapps::Action::Memo:
        showMemoPage();
        return;
    case discoverapps::Action::Assistant:
        showAiAssistantPage();
        return;
    case discoverapps::Action::AiPartners:
        showAiPartnerPage(app.partnerType);
        return;
    case discoverapps::Action::AiCircle:
        showAiCirclePage(0, QStringLiteral("AI圈"));
        return;
    case discoverapps::Action::Diary:
        showAiCirclePage(1, QStringLiteral("日记"));
        return;
    // Passing the check leads on to the notice after the switch, as Action::Notice does. The other
    // cases return by themselves, so a new case that opens a page must return too.
    case discoverapps::Action::RealNameNotice:
        // A failed check has told the user already.
        if (!requireRealNameAuth())
            return;
        break;
    case discoverapps::Action::Notice:
        break;
    }
    showDiscoverNotice(app.notice);
}

// Over the open sub-page, else over the Discover page.
void MainWindow::showDiscoverNotice(const QString &text)
{
    // discoverPage creates the page when there is none, so the toast has a widget to lie over even
    // before Discover was first opened.
    QWidget *over = m_currentStackPage ? m_currentStackPage : discoverPage();
    ToastManager::instance()->showToast(text, ToastManager::Info, over);
}

void MainWindow::checkScheduleReminders()
{
    m_scheduleReminder->check();
}

void MainWindow::showCalendarPage()
{
    if (!m_calendarWidget) {
        // The calendar gets the way to run its message boxes from here, so they go through
        // mainseams::run.
        m_calendarWidget = new CalendarWidget(CalendarStore::instance(),
                                              [](QMessageBox &box) { return mainseams::run(box); });
        connect(m_calendarWidget, &CalendarWidget::backRequested, this,
                &MainWindow::returnFromStackPage);
    }
    showStackPage(m_calendarWidget);
    // Runs on each opening, the first included, so a calendar kept from an earlier visit does not
    // show old content.
    m_calendarWidget->refresh();
}

void MainWindow::showRankingPage()
{
    // Only a page kept from an earlier visit is told to reload; a new one is just created,
    // connected and shown.
    if (m_rankingWidget) {
        showStackPage(m_rankingWidget);
        m_rankingWidget->reload();
        return;
    }
    m_rankingWidget = new RankingWidget(m_services.backend, m_services.session);
    connect(m_rankingWidget, &RankingWidget::backRequested, this, &MainWindow::returnFromStackPage);
    connect(m_rankingWidget, &RankingWidget::profileRequested, this,
            &MainWindow::showUserProfileDialog);
    connect(m_rankingWidget, &RankingWidget::coinEarnRequested, this, [this] {
        showDiscoverNotice(QStringLiteral("赚金币 PC 端暂不开放，请先在手机端完成"));
    });
    showStackPage(m_rankingWidget);
}
