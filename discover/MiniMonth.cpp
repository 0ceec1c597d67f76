/*
 * Paints one month as a title above a grid of seven columns and turns a left click into a call of
 * onClick. The dates are fixed at construction, and each paint works out the cells again from the
 * current width. The month start must be the first of its month, because day numbers and the test
 * for today both count from it.
 */
#include "discover/MiniMonth.h"

#include "core/Palette.h"
#include "discover/CalendarRules.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kTitleHeight = 14;
constexpr int kGridTop = 18;
constexpr int kRowHeight = 14;
constexpr int kTodayRadius = 6;

} // namespace

MiniMonth::MiniMonth(const QDate &monthStart, const QDate &today, QWidget *parent)
    : QWidget(parent)
    , m_monthStart(monthStart)
    , m_today(today)
{
    setObjectName(QStringLiteral("month_%1").arg(monthStart.month()));
}

void MiniMonth::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged out of the widget before release does not count as a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick) {
        // The copy keeps the callable alive while it runs, even if the action replaces or clears
        // onClick.
        const auto action = onClick;
        action();
    }
    QWidget::mouseReleaseEvent(event);
}

void MiniMonth::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const int w = width();
    const bool currentMonth = m_monthStart.year() == m_today.year() &&
                              m_monthStart.month() == m_today.month();
    QFont title = font();
    title.setPixelSize(11);
    title.setWeight(QFont::DemiBold);
    painter.setFont(title);
    painter.setPen(palette::colour(currentMonth ? palette::kAccent : palette::kDiscoverTitle));
    painter.drawText(QRect(0, 0, w, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("%1月").arg(m_monthStart.month()));

    QFont day = font();
    day.setPixelSize(8);
    // Whole pixels only: the remainder of the division, up to 6 pixels, stays empty on the right.
    const int cell = w / 7;
    const int lead = calendarrules::leadDays(m_monthStart);
    for (int i = 0; i < m_monthStart.daysInMonth(); ++i) {
        // Cells count row by row from 0, after the lead blanks. With a lead of 3, day 5 has p = 7,
        // so it goes to column 0 of row 1, at y = 18 + 14 = 32.
        const int p = lead + i;
        const QRect box(cell * (p % 7), kGridTop + kRowHeight * (p / 7), cell, kRowHeight);
        const bool isToday = m_monthStart.addDays(i) == m_today;
        if (isToday) {
            const int cx = box.x() + box.width() / 2;
            const int cy = box.y() + box.height() / 2;
            painter.setPen(Qt::NoPen);
            painter.setBrush(palette::colour(palette::kAccent));
            // QRect built from two points includes both, so the circle is 13 pixels across. It is
            // drawn before the number, which would otherwise be covered.
            painter.drawEllipse(QRect(QPoint(cx - kTodayRadius, cy - kTodayRadius),
                                      QPoint(cx + kTodayRadius, cy + kTodayRadius)));
        }
        // One font object serves all days, so the weight is set on each pass; otherwise the days
        // after today would stay bold.
        day.setWeight(isToday ? QFont::Bold : QFont::Normal);
        painter.setFont(day);
        painter.setPen(palette::colour(isToday ? palette::kOnAccent : palette::kDiscoverTitle));
        painter.drawText(box, Qt::AlignCenter, QString::number(i + 1));
    }
}
