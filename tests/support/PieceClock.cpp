/*
 * Moves a fake clock on by 1 ms for every widget with a matching name that is added to a parent,
 * so time passes by pieces built.
 */
#include "support/PieceClock.h"

#include <QChildEvent>
#include <QCoreApplication>

namespace testsupport {

PieceClock::PieceClock(FakeTurnClock &clock, const QString &namePattern)
    : m_clock(clock)
    , m_names(namePattern)
{
    QCoreApplication::instance()->installEventFilter(this);
}

PieceClock::~PieceClock()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool PieceClock::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ChildAdded) {
        const QObject *child = static_cast<QChildEvent *>(event)->child();
        // The name is read as the child is added, so a piece must be named before it gets its
        // parent.
        if (child->isWidgetType() && m_names.match(child->objectName()).hasMatch()) {
            m_pieces.append(child->objectName());
            m_clock.advanceMs(1);
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace testsupport
