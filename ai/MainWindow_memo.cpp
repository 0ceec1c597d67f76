#include "mainwindow/MainWindow.h"

#include "ai/MemoPage.h"
#include "mainwindow/MainWindowSeams.h"

// The memo sub-page: built once, kept for the window's life, reloaded at each opening.

void MainWindow::showMemoPage()
{
    if (!m_memoPage) {
        m_memoPage =
            new MemoPage(m_services.memos, [](QMessageBox &box) { return mainseams::run(box); });
        connect(m_memoPage, &MemoPage::backRequested, this, &MainWindow::returnFromStackPage);
    }
    showStackPage(m_memoPage);
    m_memoPage->open();
}
