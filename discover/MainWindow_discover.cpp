#include "mainwindow/MainWindow.h"

#include "core/ToastManager.h"
#include "discover/CalendarWidget.h"
#include "discover/DiscoverWidget.h"
#include "discover/RankingWidget.h"

#include <QStackedWidget>
#include <QTimer>

// The Discover page of the main window and its calendar and ranking sub-pages.

void MainWindow::createDiscoverPage()
{
    discoverWidget = new DiscoverWidget;
    discoverPage = discoverWidget;
    connect(discoverWidget, &DiscoverWidget::appActivated, this,
            [this](int tag) { openDiscoverApp(tag); });
    connect(discoverWidget, &DiscoverWidget::scheduleDateRequested, this, [this](QDate day) {
        showCalendarPage();
        if (calendarWidget)
            calendarWidget->showDate(day);
    });
    if (!scheduleReminderTimer) {
        scheduleReminderTimer = new QTimer(this);
        scheduleReminderTimer->setInterval(kReminderIntervalMs);
        connect(scheduleReminderTimer, &QTimer::timeout, this, &MainWindow::checkScheduleReminders);
        scheduleReminderTimer->start();
    }
    leftStack->addWidget(discoverPage);
}

void MainWindow::showCalendarPage()
{
    if (!calendarWidget) {
        calendarWidget = new CalendarWidget;
        connect(calendarWidget, &CalendarWidget::backRequested, this,
                &MainWindow::returnFromStackPage);
    }
    showStackPage(calendarWidget);
    calendarWidget->refresh();
}

void MainWindow::showRankingPage()
{
    if (rankingWidget) {
        showStackPage(rankingWidget);
        rankingWidget->reload();
        return;
    }
    rankingWidget = new RankingWidget;
    connect(rankingWidget, &RankingWidget::backRequested, this, &MainWindow::returnFromStackPage);
    connect(rankingWidget, &RankingWidget::profileRequested, this,
            &MainWindow::showUserProfileDialog);
    connect(rankingWidget, &RankingWidget::coinEarnRequested, this, [this] {
        QWidget *over = currentStackPage ? currentStackPage : discoverPage;
        ToastManager::instance()->showToast(
            QStringLiteral("赚金币 PC 端暂不开放，请先在手机端完成"), ToastManager::Info, over);
    });
    showStackPage(rankingWidget);
}
