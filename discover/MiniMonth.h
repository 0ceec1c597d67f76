#pragma once

#include <QDate>
#include <QWidget>

#include <functional>

// One small month of the calendar page's year view: its name and its day numbers, today in a
// filled circle. A click runs onClick.
class MiniMonth : public QWidget
{
public:
    MiniMonth(const QDate &monthStart, const QDate &today, QWidget *parent = nullptr);

    std::function<void()> onClick;

    QDate monthStart() const { return m_monthStart; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QDate m_monthStart;
    QDate m_today;
};
