/*
 * Starts a drag on a left press inside the handle, offers it to the window system first, and
 * otherwise keeps the grab offset that move() subtracts until release.
 */
#include "mainwindow/WindowDrag.h"

#include <QMouseEvent>
#include <QWindow>

bool WindowDrag::press(QWidget *window, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_handle)
        return false;
    const QRect handleRect(m_handle->mapTo(window, QPoint(0, 0)), m_handle->size());
    if (!handleRect.contains(event->position().toPoint()))
        return false;
    event->accept();
    if (window->windowHandle() && window->windowHandle()->startSystemMove())
        return true;
    m_dragging = true;
    // Grabbing a window at (500, 300) by the point (510, 310) keeps (10, 10); moving the mouse to
    // (600, 400) then puts the window at (590, 390).
    m_offset = event->globalPosition().toPoint() - window->frameGeometry().topLeft();
    return true;
}

bool WindowDrag::move(QWidget *window, QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return false;
    window->move(event->globalPosition().toPoint() - m_offset);
    event->accept();
    return true;
}
