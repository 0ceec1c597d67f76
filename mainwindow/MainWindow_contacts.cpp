#include "mainwindow/MainWindow.h"

// Contacts of the main window.

void MainWindow::connectContacts() {}
