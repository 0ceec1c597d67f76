/*
 * Runs the stored callback on a left press and consumes that press.
 */
#include "chatview/CardClickFilter.h"

#include <QMouseEvent>

CardClickFilter::CardClickFilter(std::function<void()> onClick, QObject *parent)
    : QObject(parent)
    , m_onClick(std::move(onClick))
{}

bool CardClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    // Calling an empty std::function would throw, so without a callback the press goes on like
    // other events.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && m_onClick) {
        m_onClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
