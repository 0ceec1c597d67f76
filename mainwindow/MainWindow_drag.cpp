#include "mainwindow/MainWindow.h"

#include <QMouseEvent>
#include <QWindow>

// The frameless window moves when dragged by its title bar. Where the window system moves
// windows itself (Wayland, where a client cannot place its own window), it is asked to;
// elsewhere the window follows the mouse.

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && titleBar) {
        const QRect titleRect(titleBar->mapTo(this, QPoint(0, 0)), titleBar->size());
        if (titleRect.contains(event->position().toPoint())) {
            event->accept();
            if (windowHandle() && windowHandle()->startSystemMove())
                return;
            dragging = true;
            dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
            return;
        }
    }
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset);
        event->accept();
        return;
    }
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QMainWindow::mouseReleaseEvent(event);
}
