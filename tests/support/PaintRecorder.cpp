/*
 * Collects paint regions through an event filter on the application, which sees the events of
 * every widget on the GUI thread. The filter only looks: it returns false, so painting goes on as
 * usual.
 */
#include "support/PaintRecorder.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QWidget>

namespace testsupport {

PaintRecorder::PaintRecorder(QWidget *root)
    : m_root(root)
{
    QCoreApplication::instance()->installEventFilter(this);
}

PaintRecorder::~PaintRecorder()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

qint64 PaintRecorder::area() const
{
    qint64 pixels = 0;
    // A region's rectangles do not overlap, so their areas simply add up: two 10 × 10 squares
    // sharing half count 150 pixels, not 200.
    for (const QRect &rect : m_painted)
        pixels += qint64(rect.width()) * rect.height();
    return pixels;
}

bool PaintRecorder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Paint || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != m_root && !m_root->isAncestorOf(widget))
        return false;
    const QRegion region = static_cast<QPaintEvent *>(event)->region();
    // mapTo() needs `m_root` to be the widget itself or an ancestor, which the check above
    // ensures.
    m_painted += region.translated(widget->mapTo(m_root, QPoint(0, 0)));
    return false;
}

} // namespace testsupport
