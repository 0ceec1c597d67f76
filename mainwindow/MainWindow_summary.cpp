#include "mainwindow/ConversationSummaryDialog.h"
#include "mainwindow/MainWindow.h"

// The conversation summary: one non-modal dialog per request, gone when closed.

void MainWindow::showConversationSummaryDialog(const ConversationInfo &info)
{
    auto *dialog = new ConversationSummaryDialog(info, m_services, this);
    dialog->show();
}
