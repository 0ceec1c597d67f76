/*
 * Paints one calendar day from values computed once. The constructor stores the dates and the view
 * style, then readDay fills the lunar text, badge, dot colours and tooltip from the store.
 * paintEvent draws from those members and the palette without asking the store again, so a changed
 * store shows only in a newly built cell. circleRect anchors the drawing: badge, lunar text and
 * dots are placed relative to it, which lets one paint path serve both the month and the week
 * layout.
 */
#include "discover/DayCell.h"

#include "core/DarkLooks.h"
#include "core/Palette.h"
#include "discover/CalendarParts.h"
#include "discover/CalendarStore.h"
#include "discover/CalendarStyle.h"
#include "discover/DiscoverRules.h"
#include "discover/LunarCalendar.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Each height has to hold the dot row, the lowest thing painted: in a month cell the circle ends
// at y 25 and the dots cover 42 to 45, in a week cell it ends at 44 and they cover 63 to 66.
constexpr int kCellHeight = 58;
constexpr int kWeekCellHeight = 74;
constexpr int kCircle = 26;
constexpr int kWeekCircle = 28;
constexpr int kWeekCircleTop = 17;
constexpr int kDot = 4;
constexpr int kDotStep = 6;

// Works on a copy, so the widget's own font stays unchanged; pixel sizes match the pixel offsets
// used in paintEvent.
QFont sized(QFont font, int pixels, QFont::Weight weight = QFont::Normal)
{
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

} // namespace

DayCell::DayCell(CalendarStore *store, const QDate &date, const QDate &today,
                 const QDate &selectedDate, bool weekStyle, QWidget *parent)
    : QWidget(parent)
    , m_cellDate(date)
    , m_today(today)
    , m_selectedDate(selectedDate)
    , m_weekStyle(weekStyle)
{
    setObjectName(QStringLiteral("day_") + CalendarStore::dateKey(date));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The cell has no size hint of its own, so with the fixed vertical policy this minimum is the
    // height a layout gives it.
    setMinimumHeight(weekStyle ? kWeekCellHeight : kCellHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // The calendar's sheets would leave the day's tip an empty dark box.
    setStyleSheet(palette::sheet(darklooks::kToolTipSheet));
    readDay(store);
}

// Works for one run per cell: dots are appended and m_markText is not cleared, so a second run
// would double the dots and could keep an old badge. The store must not be null.
void DayCell::readDay(CalendarStore *store)
{
    const QString festival = lunarFestival(m_cellDate);
    m_lunarText = festival.isEmpty() ? lunarDayText(m_cellDate) : festival;
    m_lunarColor = palette::colour(festival.isEmpty() ? palette::kDiscoverMuted
                                                      : palette::kCalendarOffDay);

    const QString mark = store->holidayMark(m_cellDate);
    // Otherwise m_markText stays empty, which is what makes paintEvent leave the badge out.
    if (store->holidaysVisible() && !mark.isEmpty()) {
        m_markText = mark;
        m_markColor = palette::colour(mark == QStringLiteral("休") ? palette::kCalendarOffDay
                                                                  : palette::kCalendarWorkday);
    }

    const QList<CalendarTask> tasks = store->tasksForDate(m_cellDate);
    const QColor fallback = palette::colour(palette::kCalendarFallback);
    const QStringList colours = discoverrules::taskDotColours(
        tasks, [store](const QString &id) { return store->sourceColor(id); });
    for (const QString &colour : colours)
        m_dotColors.append(calendarui::colorFromHex(colour, fallback));

    discoverrules::DayFacts facts;
    facts.day = m_cellDate;
    facts.lunarDay = lunarDayText(m_cellDate);
    facts.festival = festival;
    // Takes the store's mark itself, not m_markText, so the holidaysVisible test above does not
    // filter it here.
    facts.holidayMark = mark;
    facts.holidayName = store->holidayName(m_cellDate);
    facts.tasks = tasks;
    facts.markDone = true;
    setToolTip(discoverrules::dayTooltipHtml(facts));
}

QRect DayCell::circleRect() const
{
    if (m_weekStyle)
        return QRect((width() - kWeekCircle) / 2, kWeekCircleTop, kWeekCircle, kWeekCircle);
    return QRect((width() - kCircle) / 2, 0, kCircle, kCircle);
}

void DayCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick) {
        // A copy runs: the click rebuilds the view, which schedules this cell's deletion.
        const auto action = onClick;
        // The base call below still uses this cell, so the action must defer the cell's deletion
        // rather than delete it directly.
        action(m_cellDate);
    }
    QWidget::mouseReleaseEvent(event);
}

void DayCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const int w = width();
    if (m_weekStyle) {
        painter.setFont(sized(font(), 10));
        painter.setPen(palette::colour(palette::kDiscoverMuted));
        painter.drawText(QRect(0, 0, w, 14), Qt::AlignCenter,
                         discoverrules::weekdayName(m_cellDate));
    }

    const QRect circle = circleRect();
    const bool selected = m_cellDate == m_selectedDate;
    const bool today = m_cellDate == m_today;
    const QColor accent = palette::colour(palette::kAccent);
    // Selection wins over today: a cell that is both gets the filled circle and no ring.
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        painter.drawEllipse(circle);
    } else if (today) {
        painter.setPen(QPen(accent, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
    }
    painter.setFont(sized(font(), m_weekStyle ? 15 : 14,
                          selected || today ? QFont::DemiBold : QFont::Normal));
    painter.setPen(selected ? palette::colour(palette::kOnAccent)
                            : today ? accent : palette::colour(palette::kDiscoverTitle));
    painter.drawText(circle, Qt::AlignCenter, QString::number(m_cellDate.day()));

    if (!m_markText.isEmpty()) {
        // QRect includes both corner points, so this is 13 by 13 pixels, overlapping the circle's
        // upper right.
        const QRect badge(QPoint(circle.right() - 9, circle.top() - 3),
                          QPoint(circle.right() + 3, circle.top() + 9));
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_markColor);
        painter.drawEllipse(badge);
        painter.setFont(sized(font(), 8, QFont::Bold));
        painter.setPen(palette::colour(palette::kOnAccent));
        painter.drawText(badge, Qt::AlignCenter, m_markText);
    }

    painter.setFont(sized(font(), 9));
    painter.setPen(m_lunarColor);
    // fontMetrics measures the painter's current font, so the 9-pixel font has to be set before
    // the text is elided.
    painter.drawText(QRect(1, circle.bottom() + 3, w - 2, 12), Qt::AlignCenter,
                     painter.fontMetrics().elidedText(m_lunarText, Qt::ElideRight, w - 2));

    const int n = m_dotColors.size();
    // The row is n dots with 2-pixel gaps, and no gap after the last: three dots take 6 * 3 - 2 =
    // 16 pixels, so a cell 100 wide starts them at 42, 48 and 54.
    const int x0 = (w - (kDotStep * n - 2)) / 2;
    const int y = circle.bottom() + (m_weekStyle ? 19 : 17);
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < n; ++k) {
        painter.setBrush(m_dotColors.at(k));
        painter.drawEllipse(QRect(x0 + kDotStep * k, y, kDot, kDot));
    }
}
