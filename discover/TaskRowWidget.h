#pragma once

#include "discover/CalendarStore.h"

#include <QDate>
#include <QWidget>

// One task of the calendar page's day list: its calendar's colour bar, the done toggle, title,
// multi-day chip, reminder tag, note, time and delete button. The row keeps the task as built;
// both buttons act on the store, whose change rebuilds the list and so replaces the row.
class TaskRowWidget : public QWidget
{
public:
    TaskRowWidget(CalendarStore *store, const CalendarTask &task, const QDate &listDate,
                  QWidget *parent = nullptr);

    const CalendarTask &task() const { return m_task; }

private:
    QWidget *buildTextColumn(const QColor &colour, const QString &colourText,
                             const QDate &listDate);

    CalendarTask m_task;
};
