#include "mainwindow/MainWindow.h"

// Chat of the main window.

void MainWindow::connectChat() {}
