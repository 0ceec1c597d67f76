#include "mainwindow/MainWindow.h"

// AI panel of the main window.

void MainWindow::connectAi() {}
