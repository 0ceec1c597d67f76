#include "mainwindow/MainWindow.h"

#include "core/Palette.h"

#include <QDebug>
#include <QFont>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Nuvarin"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setFont(QFont(QLatin1String(palette::kFontFamily), 9));
    setStyleSheet(palette::sheet("QMainWindow { background: $pane; }"));
    setupConnections();
}

// The window's lasting connections, made once. Each feature connects its own senders; the
// features come in the order of their first connection. Signals are never shared between two
// features here, so no handler's order depends on this sequence.
void MainWindow::setupConnections()
{
    qDebug().noquote() << "[setupConnections] 开始连接信号...";
    connectCalls();
    connectWindow();
    connectChat();
    connectAi();
    connectContacts();
    connectConversations();
    connectAccount();
    qDebug().noquote() << "[setupConnections] 所有信号连接完成！";
}

void MainWindow::connectWindow() {}
