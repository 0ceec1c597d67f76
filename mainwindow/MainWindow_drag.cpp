#include "mainwindow/MainWindow.h"

#include <QMouseEvent>

// The frameless window moves when dragged by its title bar (mainwindow/WindowDrag.cpp).

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (!m_drag.press(this, event))
        QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag.move(this, event))
        QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag.release();
    QMainWindow::mouseReleaseEvent(event);
}
