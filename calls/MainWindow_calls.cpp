#include "mainwindow/MainWindow.h"

// Calls of the main window.

void MainWindow::connectCalls() {}
