#include "mainwindow/MainWindow.h"

// Account and settings of the main window.

void MainWindow::connectAccount() {}
