/*
 * Turns the page's state into widgets by way of lists of small steps: the first step of a list
 * clears the old content and puts up the frame, and the later ones add one month, day or task
 * each. The steps of a list share a pointer to the layout that the first one creates, so they must
 * run in order. runSteps either runs them at once or queues them for the sliced build. Clicks on
 * the finished widgets call the page's navigation, which changes the state and has all of this
 * built anew.
 */
#include "discover/CalendarStyle.h"
#include "discover/CalendarWidget.h"

#include "core/Palette.h"
#include "core/SlicedBuild.h"
#include "discover/CalendarParts.h"
#include "discover/CalendarRules.h"
#include "discover/CalendarStore.h"
#include "discover/ClickWidget.h"
#include "discover/DayCell.h"
#include "discover/LunarCalendar.h"
#include "discover/MiniMonth.h"
#include "discover/TaskRowWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

// The page's three views (year, month, week) and the selected day's task list, rebuilt from
// scratch on every change.

namespace {

// Three of these with two gaps of 6 and side margins of 2 need 3 * 86 + 12 + 4 = 274 pixels, or
// 290 with the content's margins of 8.
constexpr int kMiniMonthWidth = 86;
// Column 0 is Sunday, so calendarrules::leadDays has to count from Sunday for the days to stand
// under their heads.
const char *const kWeekdayHeads[] = {"日", "一", "二", "三", "四", "五", "六"};

// The sheet has no selector and so reaches the children as well; a child that needs a background
// or border sets its own. The box has no parent until it is added to a layout.
QWidget *transparentBox()
{
    auto *box = new QWidget;
    box->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    return box;
}

// The constructor installs the grid on the box, which must not have a layout yet and owns this one
// afterwards.
QGridLayout *gridOn(QWidget *box, const QMargins &margins, int hSpacing, int vSpacing)
{
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(margins);
    grid->setHorizontalSpacing(hSpacing);
    grid->setVerticalSpacing(vSpacing);
    return grid;
}

QLabel *listLabel(const QString &text, const char *sheet)
{
    auto *label = new QLabel(text);
    // Keeps Qt from taking a text with angle brackets for rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(palette::sheet(sheet));
    return label;
}

} // namespace

// Called from inside the first step, not while the steps are being listed, so in a sliced build
// the old view stays until its replacement begins. On null the caller returns early, its grid
// pointer stays null and the later steps do nothing.
QVBoxLayout *CalendarWidget::emptiedViewLayout()
{
    auto *layout = qobject_cast<QVBoxLayout *>(m_viewHost->layout());
    calendarui::clearLayout(layout);
    return layout;
}

void CalendarWidget::rebuildYearView()
{
    runSteps(yearViewSteps());
}

void CalendarWidget::rebuildMonthView()
{
    runSteps(monthViewSteps());
}

void CalendarWidget::rebuildWeekView()
{
    runSteps(weekViewSteps());
}

void CalendarWidget::rebuildTaskList()
{
    runSteps(taskListSteps());
}

// In the queued case nothing is drawn here: rebuild starts m_build after the view and the list
// have both added their steps, so the view comes first. The list is taken by value, which allows
// its functions to be moved out.
void CalendarWidget::runSteps(BuildSteps steps)
{
    if (m_builtOnce) {
        for (const std::function<void()> &step : std::as_const(steps))
            step();
        return;
    }
    for (std::function<void()> &step : steps)
        m_build->add(std::move(step));
}

// Both callbacks are copied into the connections, so callers may pass temporaries. They lead to a
// rebuild that clears this bar, so nothing here may count on the bar after a click. yearView
// changes just the space below, 8 instead of 4.
QWidget *CalendarWidget::buildNavBar(const QString &title, bool showToday,
                                     const std::function<void()> &prev,
                                     const std::function<void()> &next, bool yearView)
{
    QWidget *bar = transparentBox();
    auto *row = new QHBoxLayout(bar);
    row->setSpacing(4);
    row->setContentsMargins(2, 4, 2, yearView ? 8 : 4);
    QPushButton *back = calendarui::makeNavButton(QStringLiteral("‹"));
    back->setObjectName(QStringLiteral("navPrev"));
    connect(back, &QPushButton::clicked, this, prev);
    row->addWidget(back);
    // With the second stretch further down, this centres the title, together with the today button
    // if there is one, between the arrows.
    row->addStretch();
    QLabel *label = calendarui::makeViewTitle(title);
    label->setObjectName(QStringLiteral("viewTitle"));
    row->addWidget(label);
    if (showToday) {
        QPushButton *today = calendarui::makeTodayButton(QStringLiteral("今天"));
        today->setObjectName(QStringLiteral("navToday"));
        connect(today, &QPushButton::clicked, this, &CalendarWidget::goToday);
        row->addWidget(today);
    }
    row->addStretch();
    QPushButton *forward = calendarui::makeNavButton(QStringLiteral("›"));
    forward->setObjectName(QStringLiteral("navNext"));
    connect(forward, &QPushButton::clicked, this, next);
    row->addWidget(forward);
    return bar;
}

// Year and today are copied when the steps are made, so all twelve months are drawn for the same
// state even when they are built in separate slices.
CalendarWidget::BuildSteps CalendarWidget::yearViewSteps()
{
    const int year = m_displayYear;
    const QDate today = m_today;
    // The grid does not exist yet when the later steps are made. They share this slot and read it
    // when they run; a plain pointer would be captured as null.
    auto grid = std::make_shared<QGridLayout *>(nullptr);
    BuildSteps steps;
    steps << [this, grid, year, today] {
        QVBoxLayout *layout = emptiedViewLayout();
        if (!layout)
            return;
        layout->addWidget(buildNavBar(
            calendarrules::yearTitle(year), year != today.year(), [this] { shiftYear(-1); },
            [this] { shiftYear(1); }, true));
        QWidget *box = transparentBox();
        *grid = gridOn(box, QMargins(2, 0, 2, 0), 6, 12);
        for (int c = 0; c < 3; ++c)
            (*grid)->setColumnStretch(c, 1);
        layout->addWidget(box);
    };
    for (int m = 1; m <= 12; ++m) {
        // Months fill rows of three: August, m = 8, goes to row 7 / 3 = 2 and column 7 % 3 = 1,
        // the middle of the third row.
        steps << [this, grid, year, today, m] {
            if (!*grid)
                return;
            const QDate start(year, m, 1);
            auto *mini = new MiniMonth(start, today);
            mini->setCursor(Qt::PointingHandCursor);
            // The height is worked out for each month, and the top alignment keeps the captions of
            // a row level when the heights differ.
            mini->setFixedSize(kMiniMonthWidth, calendarrules::miniMonthHeight(start));
            // Passes the first of the month, which is what pickMonth needs.
            mini->onClick = [this, start] { pickMonth(start); };
            (*grid)->addWidget(mini, (m - 1) / 3, (m - 1) % 3, Qt::AlignTop | Qt::AlignHCenter);
        };
    }
    return steps;
}

// Draws just the anchor month's own days; the places before the first and after the last stay
// empty. The selected day may lie in another month, as after shiftMonth.
CalendarWidget::BuildSteps CalendarWidget::monthViewSteps()
{
    const QDate anchor = m_anchorMonth;
    const QDate today = m_today;
    const QDate selected = m_selectedDate;
    auto grid = std::make_shared<QGridLayout *>(nullptr);
    BuildSteps steps;
    steps << [this, grid, anchor, today] {
        QVBoxLayout *layout = emptiedViewLayout();
        if (!layout)
            return;
        // The today button depends on the month shown, not on the selected day: in the current
        // month it is missing even if another day is selected.
        layout->addWidget(buildNavBar(
            calendarrules::monthTitle(anchor), anchor != calendarrules::firstOfMonth(today),
            [this] { shiftMonth(-1); }, [this] { shiftMonth(1); }, false));

        QWidget *head = transparentBox();
        QGridLayout *headGrid = gridOn(head, QMargins(), 0, 0);
        for (int c = 0; c < 7; ++c) {
            QLabel *label = listLabel(QString::fromUtf8(kWeekdayHeads[c]),
                                      "QLabel { background: transparent; border: none; "
                                      "color: $calendarNote; font-size: 11px; }");
            label->setAlignment(Qt::AlignCenter);
            headGrid->addWidget(label, 0, c);
            // The day grid below has the same equal stretches and no side margins either, which
            // keeps heads and days in line even where a column has an empty place.
            headGrid->setColumnStretch(c, 1);
        }
        layout->addWidget(head);

        QWidget *box = transparentBox();
        *grid = gridOn(box, QMargins(0, 2, 0, 0), 0, 2);
        for (int c = 0; c < 7; ++c)
            (*grid)->setColumnStretch(c, 1);
        layout->addWidget(box);
    };
    // The number of empty places before the 1st. With a lead of 5, as in August 2025, the 3rd (i =
    // 2) goes to row 7 / 7 = 1, column 0, and the 31st (i = 30) to row 35 / 7 = 5, column 0, so
    // such a month takes six rows.
    const int lead = calendarrules::leadDays(anchor);
    for (int i = 0; i < anchor.daysInMonth(); ++i) {
        steps << [this, grid, anchor, today, selected, lead, i] {
            if (!*grid)
                return;
            auto *cell = new DayCell(m_store, anchor.addDays(i), today, selected, false);
            cell->onClick = [this](const QDate &day) { selectDate(day); };
            (*grid)->addWidget(cell, (lead + i) / 7, (lead + i) % 7);
        };
    }
    return steps;
}

// One step is enough for seven cells. It reads the members when it runs, not when it is made; that
// gives the same state, because a change of them is followed by a rebuild, which cancels a waiting
// step.
CalendarWidget::BuildSteps CalendarWidget::weekViewSteps()
{
    return {[this] {
        QVBoxLayout *layout = emptiedViewLayout();
        if (!layout)
            return;
        // The today button shows whenever another day is selected, even one in the current week.
        layout->addWidget(buildNavBar(
            calendarrules::weekTitle(m_selectedDate), m_selectedDate != m_today,
            [this] { shiftWeek(-1); }, [this] { shiftWeek(1); }, false));
        QWidget *box = transparentBox();
        QGridLayout *grid = gridOn(box, QMargins(0, 4, 0, 4), 0, 0);
        // The days are counted on from the week's start, so a week across a month or year end
        // needs no special case.
        const QDate start = calendarrules::weekStart(m_selectedDate);
        for (int c = 0; c < 7; ++c) {
            auto *cell = new DayCell(m_store, start.addDays(c), m_today, m_selectedDate, true);
            cell->onClick = [this](const QDate &day) { selectDate(day); };
            grid->addWidget(cell, 0, c);
            grid->setColumnStretch(c, 1);
        }
        layout->addWidget(box);
    }};
}

CalendarWidget::BuildSteps CalendarWidget::taskListSteps()
{
    // Read once, before the steps run, and copied into them. The heading's count and the rows
    // therefore come from the same tasks even when the rows are built in later slices.
    const QList<CalendarTask> tasks = m_store->tasksForDate(m_selectedDate);
    const QDate selected = m_selectedDate;
    auto rows = std::make_shared<QVBoxLayout *>(nullptr);
    BuildSteps steps;
    steps << [this, tasks, rows] {
        calendarui::clearLayout(m_taskLayout);
        const int done = int(std::count_if(tasks.cbegin(), tasks.cend(),
                                           [](const CalendarTask &t) { return t.isDone; }));
        m_taskLayout->addWidget(buildTaskHeader(done, int(tasks.size())));
        // Leaves the shared rows pointer null; with no tasks there are no row steps that would
        // need it.
        if (tasks.isEmpty()) {
            QWidget *empty = buildEmptyState();
            m_taskLayout->addWidget(empty);
            // The cast holds because buildEmptyState creates a ClickWidget and returns it as a
            // plain QWidget. The call comes after the labels have been added, as it concerns the
            // children.
            static_cast<ClickWidget *>(empty)->watchChildren();
            return;
        }
        QWidget *list = transparentBox();
        list->setObjectName(QStringLiteral("taskList"));
        *rows = new QVBoxLayout(list);
        (*rows)->setContentsMargins(0, 6, 0, 0);
        (*rows)->setSpacing(8);
        m_taskLayout->addWidget(list);
    };
    for (const CalendarTask &task : tasks) {
        steps << [this, rows, task, selected] {
            if (*rows)
                (*rows)->addWidget(new TaskRowWidget(m_store, task, selected));
        };
    }
    return steps;
}

// Builds the day's title with the done count at the right and a smaller line below it. The day is
// taken from the members, the counts from the caller's snapshot.
QWidget *CalendarWidget::buildTaskHeader(int done, int total)
{
    QWidget *header = transparentBox();
    header->setObjectName(QStringLiteral("taskHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QLabel *title = listLabel(calendarrules::listTitle(m_selectedDate, m_today),
                              "QLabel { background: transparent; border: none; "
                              "color: $discoverTitle; font-size: 14px; font-weight: 600; }");
    title->setObjectName(QStringLiteral("listTitle"));
    row->addWidget(title);
    row->addStretch();
    // An empty day gets no counter, so doneCounter is not asked about a total of 0.
    if (total > 0) {
        QLabel *counter = listLabel(calendarrules::doneCounter(done, total),
                                    "QLabel { background: transparent; border: none; "
                                    "color: $discoverMuted; font-size: 11px; }");
        counter->setObjectName(QStringLiteral("listCounter"));
        row->addWidget(counter);
    }
    column->addLayout(row);
    // Combines the lunar day, the festival and the holiday mark, and says by its alert flag which
    // colour the line gets. The mark is empty while the holiday calendar is hidden, so hiding it
    // affects this line too.
    const calendarrules::SubLine sub = calendarrules::subLine(
        lunarDayText(m_selectedDate), lunarFestival(m_selectedDate),
        m_store->holidayMark(m_selectedDate));
    QLabel *subLabel = listLabel(sub.text, sub.alert
                                               ? "QLabel { background: transparent; border: none; "
                                                 "color: $calendarOffDay; font-size: 11px; }"
                                               : "QLabel { background: transparent; border: none; "
                                                 "color: $calendarSubtle; font-size: 11px; }");
    subLabel->setObjectName(QStringLiteral("listSubLine"));
    column->addWidget(subLabel);
    return header;
}

// The whole block is one click target that opens the editor for the selected day, not just the
// line that looks like a link.
QWidget *CalendarWidget::buildEmptyState()
{
    auto *empty = new ClickWidget;
    empty->setObjectName(QStringLiteral("emptyState"));
    empty->setStyleSheet(QStringLiteral("background: transparent;"));
    empty->onClick = [this] { openTaskEditor(); };
    auto *column = new QVBoxLayout(empty);
    column->setContentsMargins(0, 18, 0, 18);
    column->setSpacing(6);
    auto *icon = new QLabel(QStringLiteral("程"));
    icon->setObjectName(QStringLiteral("emptyIcon"));
    icon->setFixedSize(36, 36);
    icon->setAlignment(Qt::AlignCenter);
    // One green serves three times: at 0.16 opacity as the fill, at 0.4 as the border and in full
    // for the character. Those opacities are why the text is put together with arg instead of
    // palette names.
    icon->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; border-radius: 12px; "
                       "color: %3; font-size: 17px; font-weight: 600; }")
            .arg(calendarui::rgbaText(QLatin1String(palette::kCalendarDone), 0.16),
                 calendarui::rgbaText(QLatin1String(palette::kCalendarDone), 0.4),
                 QLatin1String(palette::kCalendarDone)));
    QLabel *text = listLabel(QStringLiteral("当天暂无任务"),
                             "QLabel { background: transparent; border: none; "
                             "color: $discoverMuted; font-size: 12px; }");
    text->setObjectName(QStringLiteral("emptyText"));
    QLabel *add = listLabel(QStringLiteral("＋ 添加任务"),
                            "QLabel { background: transparent; border: none; color: $accent; "
                            "font-size: 12px; font-weight: 600; }");
    add->setObjectName(QStringLiteral("emptyAdd"));
    for (QLabel *label : {icon, text, add}) {
        // Lets the mouse events pass through the labels to the ClickWidget; otherwise a click on
        // the icon or a text would go to the label first.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(label, 0, Qt::AlignHCenter);
    }
    return empty;
}
