#include "mainwindow/MainWindow.h"

#include "core/AvatarLoader.h"
#include "lanroom/IntranetService.h"
#include "lanroom/IntranetWidget.h"
#include "mainwindow/ChatServices.h"
#include "mainwindow/ChatTarget.h"
#include "mainwindow/ConversationListPane.h"

// The LAN-room sub-page of the main window.

void MainWindow::showIntranetPage()
{
    if (m_intranetWidget) {
        showStackPage(m_intranetWidget);
        m_intranetWidget->syncFromService();
        return;
    }
    m_intranetWidget = new IntranetWidget(IntranetService::instance(), m_services.session,
                                          m_services.teams, AvatarLoader::instance());
    connect(m_intranetWidget, &IntranetWidget::backRequested, this, &MainWindow::returnFromStackPage);
    // The side bar stays where it is: the chat opens over whatever main page is chosen.
    connect(m_intranetWidget, &IntranetWidget::openTeamChat, this, [this](const QString &teamId) {
        if (teamId.isEmpty())
            return;
        // A team just joined: the team list may not hold it yet.
        showChat(chattarget::forTeam(teamId, m_services));
        m_conversationPane->showOpened(teamId);
    });
    showStackPage(m_intranetWidget);
}
