#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class QMouseEvent;

// Moves a frameless window dragged by its title bar. Where the window system moves windows itself
// (Wayland, where a client cannot place its own window), it is asked to; elsewhere the window
// follows the mouse. Fed with the window's own mouse events.
class WindowDrag
{
public:
    void setHandle(QWidget *titleBar) { m_handle = titleBar; }

    // Each returns true when the drag took the event.
    bool press(QWidget *window, QMouseEvent *event);
    bool move(QWidget *window, QMouseEvent *event);
    void release() { m_dragging = false; }

private:
    QPointer<QWidget> m_handle;
    bool m_dragging = false;
    QPoint m_offset;
};
