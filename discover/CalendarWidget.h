#pragma once

#include <QDate>
#include <QWidget>

// The calendar sub-page. Least form until the calendar page is built: a back button and the
// operations the main window calls.
class CalendarWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CalendarWidget(QWidget *parent = nullptr);

    void refresh();
    void showDate(const QDate &day);

signals:
    void backRequested();
};
