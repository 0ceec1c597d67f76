/*
 * Holds the page's state (mode, selected day, anchor month, shown year) and turns each navigation
 * into a change of that state followed by rebuild, which draws everything again from the store.
 * The store's signals lead to the same rebuild, so edits made in dialogs and holidays that arrive
 * late show up the same way. The constructor sets up just the frame; the view and list are first
 * filled by refresh or another call that rebuilds. Code that changes the mode must also call
 * updateModeButtons, since rebuild leaves the switch alone.
 */
#include "discover/CalendarWidget.h"

#include "core/Clock.h"
#include "core/PageHeader.h"
#include "core/Palette.h"
#include "core/SlicedBuild.h"
#include "core/ToastManager.h"
#include "discover/CalendarRules.h"
#include "discover/CalendarStore.h"
#include "discover/CalendarStyle.h"
#include "discover/SourceManagerDialog.h"
#include "discover/TaskEditorDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

// The calendar page: its state, header, mode switch and navigation. The views and the task list
// are built in CalendarWidget_views.cpp.

using calendarrules::firstOfMonth;

namespace {

// The index is the mode handed to setViewMode and compared with m_viewMode, so the order must
// follow the mode values of calendarrules.
const char *const kModeNames[] = {"年", "月", "周"};

QPushButton *headerButton(const QString &text, const char *name, const char *sheet)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(sheet));
    return button;
}

} // namespace

// Members are initialised in the order the class declares them, so m_today must stay declared
// above the selected day, the anchor month and the shown year, which are derived from it.
CalendarWidget::CalendarWidget(CalendarStore *store, BoxRunner runBox, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_runBox(std::move(runBox))
    , m_today(clock::now().date())
    , m_selectedDate(m_today)
    , m_anchorMonth(firstOfMonth(m_today))
    , m_displayYear(m_today.year())
    , m_build(new SlicedBuild(this))
{
    setObjectName(QStringLiteral("calPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("#calPage { background-color: $pane; }"));
    buildHeader();
    connectService();
    // Until this flag is set, runSteps queues its steps instead of running them, so a first build
    // that is cancelled and started again is still done in slices.
    connect(m_build, &SlicedBuild::finished, this, [this] { m_builtOnce = true; });
}

void CalendarWidget::connectService()
{
    // A mutator of the store emits changed itself, so code that edits tasks or calendars needs no
    // rebuild of its own just to show the edit.
    connect(m_store, &CalendarStore::changed, this, &CalendarWidget::rebuild);
    connect(m_store, &CalendarStore::holidaysReady, this, &CalendarWidget::rebuild);
}

void CalendarWidget::buildHeader()
{
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(buildHeaderBar());
    page->addWidget(buildModeSwitch());
    buildScrollArea(page);
    // Comes last because it styles the buttons that buildModeSwitch has put into m_modeButtons.
    updateModeButtons();
}

QWidget *CalendarWidget::buildHeaderBar()
{
    PageHeaderOptions options;
    options.margins = {10, 0, 10, 0};
    options.spacing = 6;
    options.backHoverColour = "accentLight";
    options.backExtra = "padding: 2px 4px;";
    options.titleFontPx = 16;
    options.titleWeight = 700;
    options.barSheet = "background-color: $pane; border-bottom: 1px solid $discoverCardBorder;";
    auto *bar = new PageHeader(QStringLiteral("calHeader"), QStringLiteral("日程"), options);
    bar->backButton()->setObjectName(QStringLiteral("backButton"));
    // Passed on as the page's own signal; the page does not hide or close itself.
    connect(bar, &PageHeader::backRequested, this, &CalendarWidget::backRequested);

    QPushButton *manage =
        headerButton(QStringLiteral("管理"), "calManage",
                     "QPushButton { background: transparent; border: 1px solid $discoverCardBorder; "
                     "border-radius: 6px; color: $discoverSoft; font-size: 12px; "
                     "padding: 3px 8px; }"
                     "QPushButton:hover { border-color: $accent; color: $accentLight; }");
    connect(manage, &QPushButton::clicked, this, &CalendarWidget::openSourceManager);
    bar->addTrailing(manage);
    QPushButton *add = headerButton(QStringLiteral("＋ 新建"), "calNew",
                                    "QPushButton { background-color: $accent; border: none; "
                                    "border-radius: 6px; color: $onAccent; font-size: 12px; "
                                    "font-weight: 600; padding: 4px 10px; }"
                                    "QPushButton:hover { background-color: $calendarNewHover; }");
    connect(add, &QPushButton::clicked, this, &CalendarWidget::openTaskEditor);
    bar->addTrailing(add);
    return bar;
}

// Makes one button per mode with equal stretch, so the three share the width evenly whatever their
// text. The position in m_modeButtons is the mode, which updateModeButtons relies on.
QWidget *CalendarWidget::buildModeSwitch()
{
    auto *bar = new QWidget;
    bar->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 10, 10, 4);
    m_modeSeg = new QWidget;
    m_modeSeg->setObjectName(QStringLiteral("modeSeg"));
    m_modeSeg->setAttribute(Qt::WA_StyledBackground);
    m_modeSeg->setFixedHeight(30);
    m_modeSeg->setStyleSheet(palette::sheet("#modeSeg { background-color: $calendarSegment; "
                                            "border: 1px solid $discoverCardBorder; "
                                            "border-radius: 8px; }"));
    auto *seg = new QHBoxLayout(m_modeSeg);
    seg->setContentsMargins(2, 2, 2, 2);
    seg->setSpacing(2);
    m_modeButtons.clear();
    for (int i = 0; i < 3; ++i) {
        auto *button = new QPushButton(QString::fromUtf8(kModeNames[i]));
        button->setObjectName(QStringLiteral("mode%1").arg(i));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        // The index is captured by value, so each button keeps its own mode after the loop has
        // ended.
        connect(button, &QPushButton::clicked, this, [this, i] { setViewMode(i); });
        seg->addWidget(button, 1);
        m_modeButtons.append(button);
    }
    row->addWidget(m_modeSeg);
    return bar;
}

// Stacks two hosts in the scrolled content, one for the view and one for the task list, so that
// each can be emptied and hidden without touching the other. The view host's layout is not kept in
// a member: emptiedViewLayout fetches it from the host and expects a QVBoxLayout there.
void CalendarWidget::buildScrollArea(QVBoxLayout *pageLayout)
{
    m_scrollArea = new QScrollArea;
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setStyleSheet(palette::sheet(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 8px; background: transparent; }"
        "QScrollBar::handle:vertical { background: $discoverScrollHandle; border-radius: 4px; "
        "min-height: 30px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("calContent"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#calContent { background: transparent; }"));
    m_contentLayout = new QVBoxLayout(content);
    m_contentLayout->setContentsMargins(8, 6, 8, 14);
    m_contentLayout->setSpacing(10);

    m_viewHost = new QWidget;
    m_viewHost->setObjectName(QStringLiteral("viewHost"));
    auto *viewLayout = new QVBoxLayout(m_viewHost);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    viewLayout->setSpacing(0);
    m_taskHost = new QWidget;
    m_taskHost->setObjectName(QStringLiteral("taskHost"));
    m_taskLayout = new QVBoxLayout(m_taskHost);
    m_taskLayout->setContentsMargins(0, 0, 0, 0);
    m_taskLayout->setSpacing(0);
    m_contentLayout->addWidget(m_viewHost);
    m_contentLayout->addWidget(m_taskHost);
    // Takes up the spare height, so a short view and list stay at the top instead of being spread
    // over the page.
    m_contentLayout->addStretch();
    // The scroll area owns the content from here on, and with it both hosts and their layouts.
    m_scrollArea->setWidget(content);
    // The viewport keeps the page's colour under the transparent content.
    m_scrollArea->viewport()->setAutoFillBackground(false);
    pageLayout->addWidget(m_scrollArea, 1);
}

// Restyles all the buttons, as the one that was active has to lose its look too. The palette
// values go in by arg, not as $ names, because the text does not pass through palette::sheet.
void CalendarWidget::updateModeButtons()
{
    for (int i = 0; i < m_modeButtons.size(); ++i) {
        const bool active = i == m_viewMode;
        m_modeButtons.at(i)->setStyleSheet(
            QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 6px; "
                           "font-size: 13px; %2 color: %3; }")
                .arg(active ? QLatin1String(palette::kCalendarModeActive)
                            : QLatin1String("transparent"),
                     active ? QLatin1String("font-weight: 600;") : QLatin1String(""),
                     QLatin1String(active ? palette::kDiscoverTitle : palette::kDiscoverSoft)));
    }
}

void CalendarWidget::refresh()
{
    m_store->ensureLoaded();
    // Asked for after ensureLoaded, so that a file kept aside during this very load is reported on
    // this showing.
    const QString notice = m_store->takeKeptAsideNotice();
    if (!notice.isEmpty())
        ToastManager::instance()->showToast(notice, ToastManager::Error, this);
    // Today moves on but a valid selection stays: a page left on the 31st and shown again on the
    // 1st still lists the 31st, with the 1st as today.
    m_today = clock::now().date();
    if (!m_selectedDate.isValid())
        m_selectedDate = m_today;
    ensureViewHolidays();
    rebuild();
}

// An invalid date leaves the page as it is. The anchor and the shown year follow the day, so the
// grid holds the selected day.
void CalendarWidget::showDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_selectedDate = date;
    m_anchorMonth = firstOfMonth(date);
    m_viewMode = calendarrules::MonthView;
    m_displayYear = date.year();
    updateModeButtons();
    rebuild();
    scrollToTop();
}

void CalendarWidget::rebuild()
{
    // A change while the first build runs starts it again from what is current.
    m_build->cancel();
    // Holidays found in the cache are in the table before anything is built from it. Those still
    // to be downloaded come with holidaysReady, which runs this method again.
    ensureViewHolidays();
    if (m_viewMode == calendarrules::YearView)
        rebuildYearView();
    else if (m_viewMode == calendarrules::WeekView)
        rebuildWeekView();
    else
        rebuildMonthView();
    // The year view has no selected day to list, so the host is hidden and its old rows are left
    // in place. Leaving that view rebuilds, which replaces them before they are seen again.
    const bool listed = m_viewMode != calendarrules::YearView;
    m_taskHost->setVisible(listed);
    if (listed)
        rebuildTaskList();
    // The first show: the view a day (or a month of the year) at a time, then the list a task at
    // a time, within the turn's budget.
    if (!m_builtOnce)
        m_build->start();
}

// Asks for the years beside the shown one too, so a step over New Year finds them already
// requested. In the month and week views the selected day's year is added, because shiftMonth
// moves the anchor alone: with the anchor in 2025 and a day of 2022 selected, the set is 2022,
// 2024, 2025 and 2026, and the list's heading can still show that day's mark.
void CalendarWidget::ensureViewHolidays()
{
    QSet<int> years;
    if (m_viewMode == calendarrules::YearView) {
        years = {m_displayYear - 1, m_displayYear, m_displayYear + 1};
    } else {
        const int anchor = m_anchorMonth.year();
        years = {anchor - 1, anchor, anchor + 1, m_selectedDate.year()};
    }
    m_store->ensureHolidays(years);
}

// Used where the view changes its kind. Steps to another month or day leave the scroll position
// alone.
void CalendarWidget::scrollToTop()
{
    m_scrollArea->verticalScrollBar()->setValue(0);
}

void CalendarWidget::setViewMode(int mode)
{
    if (mode == m_viewMode)
        return;
    m_viewMode = mode;
    // The year view opens at the anchor's year, even if years were paged elsewhere before.
    // shiftYear does not move the anchor, so going back by the switch instead of picking a month
    // returns to the month left.
    if (mode == calendarrules::YearView)
        m_displayYear = m_anchorMonth.year();
    updateModeButtons();
    rebuild();
    scrollToTop();
}

// Keeps the mode, so the button works in all three views. The clock is read again, since midnight
// may have passed since the last refresh.
void CalendarWidget::goToday()
{
    m_today = clock::now().date();
    m_selectedDate = m_today;
    m_anchorMonth = firstOfMonth(m_today);
    m_displayYear = m_today.year();
    rebuild();
}

void CalendarWidget::shiftMonth(int months)
{
    // The anchor is the first of a month, so addMonths has no day to shorten (31 January plus one
    // month would give the 28th or 29th) and the result is a first again. The selected day and its
    // list stay as they were.
    m_anchorMonth = m_anchorMonth.addMonths(months);
    rebuild();
}

void CalendarWidget::shiftYear(int years)
{
    m_displayYear += years;
    rebuild();
}

// Expects a valid date. The anchor follows the day, so switching from the week view to the month
// view opens the month of the selected day.
void CalendarWidget::selectDate(const QDate &date)
{
    m_selectedDate = date;
    m_anchorMonth = firstOfMonth(date);
    rebuild();
}

void CalendarWidget::shiftWeek(int weeks)
{
    // The week view is drawn around the selected day, so paging moves that day and keeps its
    // weekday: 1 January 2025 goes to 8 January. The product is formed in 64 bits, and a result
    // outside QDate's range is invalid and leaves the page unchanged.
    const QDate date = m_selectedDate.addDays(7 * qint64(weeks));
    if (!date.isValid())
        return;
    selectDate(date);
}

// Expects the first day of a month, as it becomes the anchor and is compared with one. With 14
// March selected, picking March keeps the 14th, while picking April selects 1 April.
void CalendarWidget::pickMonth(const QDate &monthStart)
{
    m_anchorMonth = monthStart;
    m_displayYear = monthStart.year();
    if (firstOfMonth(m_selectedDate) != monthStart)
        m_selectedDate = monthStart;
    m_viewMode = calendarrules::MonthView;
    updateModeButtons();
    rebuild();
    scrollToTop();
}

void CalendarWidget::openTaskEditor()
{
    TaskEditorDialog dialog(m_store, m_selectedDate, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const CalendarTask task = dialog.builtTask();
    // The store's changed signal already rebuilds the page here, still for the old day; acceptTask
    // then moves to the task's day, which the user may have altered in the dialog.
    m_store->addTask(task);
    acceptTask(task.dateKey, task.title);
}

// A key that is not a date leaves the day and the mode as they are, yet the page is rebuilt and
// the message shown. The shown year is not set here because setViewMode takes it from the anchor.
void CalendarWidget::acceptTask(const QString &dateKey, const QString &title)
{
    const QDate date = QDate::fromString(dateKey, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid()) {
        m_selectedDate = date;
        m_anchorMonth = firstOfMonth(date);
        m_viewMode = calendarrules::MonthView;
        updateModeButtons();
    }
    rebuild();
    ToastManager::instance()->showToast(QStringLiteral("已添加任务：") + title,
                                        ToastManager::Info, this);
}

void CalendarWidget::openSourceManager()
{
    SourceManagerDialog dialog(m_store, m_runBox, this);
    dialog.exec();
    // Done however the dialog was closed, so its result is not looked at.
    rebuild();
}
