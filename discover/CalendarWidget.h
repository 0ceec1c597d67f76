#pragma once

#include <QDate>
#include <QList>
#include <QWidget>

#include <functional>

class CalendarStore;
class QMessageBox;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SlicedBuild;

// The calendar sub-page of Discover ("日程"): a header, the year / month / week switch and, in one
// scroll area, the chosen view and the selected day's tasks. It keeps no data of its own: every
// change of the store, or of the page's own state, rebuilds what is shown from the store.
class CalendarWidget : public QWidget
{
    Q_OBJECT

public:
    // Runs the calendar delete question and returns the button pressed; empty: the box's exec().
    using BoxRunner = std::function<int(QMessageBox &)>;

    explicit CalendarWidget(CalendarStore *store, BoxRunner runBox = {},
                            QWidget *parent = nullptr);

    // Called on every showing: reloads the store if the account changed and takes today anew.
    void refresh();
    // The week strip's day: the month view with that day selected.
    void showDate(const QDate &date);

    // Navigation, each ending in a rebuild.
    void setViewMode(int mode);
    void goToday();
    void shiftMonth(int months);
    void shiftYear(int years);
    void selectDate(const QDate &date);
    void shiftWeek(int weeks);
    void pickMonth(const QDate &monthStart);
    void openTaskEditor();
    void openSourceManager();

    // Rebuilds the view and the task list from the store: the first time in slices, later at
    // once.
    void rebuild();
    // The view and the list were built whole once.
    bool isBuilt() const { return m_builtOnce; }

    QDate today() const { return m_today; }
    int viewMode() const { return m_viewMode; }
    QDate selectedDate() const { return m_selectedDate; }
    QDate anchorMonth() const { return m_anchorMonth; }
    int displayYear() const { return m_displayYear; }

signals:
    void backRequested();

private:
    void connectService();
    void buildHeader();
    QWidget *buildHeaderBar();
    QWidget *buildModeSwitch();
    void buildScrollArea(QVBoxLayout *pageLayout);
    void updateModeButtons();
    void ensureViewHolidays();
    void scrollToTop();
    void acceptTask(const QString &dateKey, const QString &title);

    // The three views and the task list (CalendarWidget_views.cpp), each as the steps that build
    // it from the state it is asked in; the first clears what was shown.
    using BuildSteps = QList<std::function<void()>>;
    QVBoxLayout *emptiedViewLayout();
    QWidget *buildNavBar(const QString &title, bool showToday, const std::function<void()> &prev,
                         const std::function<void()> &next, bool yearView);
    BuildSteps yearViewSteps();
    BuildSteps monthViewSteps();
    BuildSteps weekViewSteps();
    BuildSteps taskListSteps();
    // The steps of rebuild: the view of the mode, then the task list below the month and week
    // views. Each runs its build steps at once, or, on the first show, queues them to the sliced
    // build that rebuild then starts.
    void rebuildYearView();
    void rebuildMonthView();
    void rebuildWeekView();
    void rebuildTaskList();
    void runSteps(BuildSteps steps);
    QWidget *buildTaskHeader(int done, int total);
    QWidget *buildEmptyState();

    CalendarStore *m_store = nullptr;
    BoxRunner m_runBox;
    QDate m_today;
    int m_viewMode = 1;
    QDate m_selectedDate;
    QDate m_anchorMonth;
    int m_displayYear = 0;
    QWidget *m_modeSeg = nullptr;
    QList<QPushButton *> m_modeButtons;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_viewHost = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QVBoxLayout *m_taskLayout = nullptr;
    QWidget *m_taskHost = nullptr;
    SlicedBuild *m_build = nullptr;
    bool m_builtOnce = false;
};
