#include "mainwindow/MainWindow.h"

#include "lanroom/IntranetWidget.h"

// The LAN-room sub-page of the main window.

void MainWindow::showIntranetPage()
{
    if (intranetWidget) {
        showStackPage(intranetWidget);
        intranetWidget->syncFromService();
        return;
    }
    intranetWidget = new IntranetWidget;
    connect(intranetWidget, &IntranetWidget::backRequested, this, &MainWindow::returnFromStackPage);
    // The side bar stays where it is: the chat opens over whatever main page is chosen.
    connect(intranetWidget, &IntranetWidget::openTeamChat, this, [this](const QString &teamId) {
        if (!teamId.isEmpty())
            showChatWindow(teamId);
    });
    showStackPage(intranetWidget);
}
