#include "mainwindow/MainWindow.h"

#include "ai/AiCirclePage.h"
#include "mainwindow/MainWindowSeams.h"

// The AI circle sub-page: built once, kept for the window's life, reloaded at each opening. Its
// "本地日记" tab holds an empty placeholder until the local diary gives it a list.

void MainWindow::showAiCirclePage(int tab, const QString &title)
{
    if (!m_aiCirclePage) {
        m_aiCirclePage = new AiCirclePage(service(), nullptr,
                                          [](QMessageBox &box) { return mainseams::run(box); });
        connect(m_aiCirclePage, &AiCirclePage::backRequested, this,
                &MainWindow::returnFromStackPage);
    }
    showStackPage(m_aiCirclePage);
    m_aiCirclePage->open(tab, title);
}
