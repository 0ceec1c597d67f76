#include "mainwindow/MainWindow.h"

// Conversation list of the main window.

void MainWindow::connectConversations() {}
