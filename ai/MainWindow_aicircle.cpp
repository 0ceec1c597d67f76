#include "mainwindow/MainWindow.h"

#include "ai/AiCirclePage.h"
#include "ai/LocalDiaryPage.h"
#include "mainwindow/MainWindowSeams.h"

// The AI circle sub-page: built once, kept for the window's life, reloaded at each opening. Its
// "本地日记" tab holds the local diary, read again each time the tab shows.

void MainWindow::showAiCirclePage(int tab, const QString &title)
{
    if (!m_aiCirclePage) {
        const auto runBox = [](QMessageBox &box) { return mainseams::run(box); };
        auto *diary = new LocalDiaryPage(m_services.session, runBox);
        m_aiCirclePage = new AiCirclePage(
            {m_services.memos, m_services.backend, m_services.session}, diary, runBox);
        connect(m_aiCirclePage, &AiCirclePage::localDiaryShown, diary, &LocalDiaryPage::reload);
        connect(m_aiCirclePage, &AiCirclePage::backRequested, this,
                &MainWindow::returnFromStackPage);
    }
    showStackPage(m_aiCirclePage);
    m_aiCirclePage->open(tab, title);
}
