/*
 * Counts a widget's paint events through an event filter and, at the last one awaited, removes the
 * filter, queues the work and deletes itself.
 */
#include "core/AfterFirstPaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <utility>

AfterFirstPaint::AfterFirstPaint(QWidget *widget, std::function<void()> work, int paints)
    : QObject(widget)
    , work(std::move(work))
    , paintsLeft(paints)
{
    widget->installEventFilter(this);
}

bool AfterFirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && --paintsLeft == 0) {
        watched->removeEventFilter(this);
        // The paint's frame reaches the display as this turn ends.
        QTimer::singleShot(0, parent(), std::move(work));
        // The queued call is tied to the widget, not to this object, so this deletion does not
        // cancel it.
        deleteLater();
    }
    return false;
}
