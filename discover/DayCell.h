#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class CalendarStore;

// One day of the calendar page's month and week views, painted: the day number in its circle
// (filled when selected, a ring for today), the public-holiday badge, the lunar text and one dot
// per calendar with tasks that day. Everything is read from the store when the cell is built.
class DayCell : public QWidget
{
public:
    DayCell(CalendarStore *store, const QDate &date, const QDate &today, const QDate &selectedDate,
            bool weekStyle, QWidget *parent = nullptr);

    std::function<void(const QDate &)> onClick;

    QDate cellDate() const { return m_cellDate; }
    QString lunarText() const { return m_lunarText; }
    QColor lunarColor() const { return m_lunarColor; }
    QString markText() const { return m_markText; }
    QColor markColor() const { return m_markColor; }
    QList<QColor> dotColors() const { return m_dotColors; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void readDay(CalendarStore *store);
    QRect circleRect() const;

    QDate m_cellDate;
    QDate m_today;
    QDate m_selectedDate;
    bool m_weekStyle = false;
    QString m_lunarText;
    QColor m_lunarColor;
    QString m_markText;
    QColor m_markColor;
    QList<QColor> m_dotColors;
};
