#include "discover/CalendarWidget.h"

#include "core/SubPageFrame.h"

#include <QDebug>
#include <QPushButton>

CalendarWidget::CalendarWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("calendarWidget"));
    QPushButton *back = buildSubPageFrame(this, QStringLiteral("日历"), nullptr);
    connect(back, &QPushButton::clicked, this, &CalendarWidget::backRequested);
}

void CalendarWidget::refresh()
{
    qDebug().noquote() << "[CalendarWidget] refresh: built with the calendar page";
}

void CalendarWidget::showDate(const QDate &day)
{
    qDebug().noquote() << "[CalendarWidget] showDate" << day.toString(Qt::ISODate)
                       << ": built with the calendar page";
}
