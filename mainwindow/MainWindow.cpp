#include "mainwindow/MainWindow.h"

#include <QFont>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Nuvarin"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setFont(QFont(QStringLiteral("Microsoft YaHei"), 9));
    setStyleSheet(QStringLiteral("QMainWindow { background: #13151b; }"));
}
