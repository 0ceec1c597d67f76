#include "mainwindow/MainWindow.h"

#include "ai/AiAssistantPage.h"
#include "ai/AiPanel.h"
#include "chatview/ChatInputWidget.h"
#include "mainwindow/ChatPage.h"

// The chat page's AI panel, placed in the chat page and working on its input, and the Tuppo
// assistant page: built once, kept for the window's life.

void MainWindow::buildAiPanel()
{
    ChatInputWidget *input = m_chatPage->input();
    AiPanel::Draft draft{[input] { return input->toPlainText(); },
                         [input](const QString &text) {
                             input->setPlainText(text);
                             input->setFocus();
                         }};
    m_aiPanel = new AiPanel(m_services.aiStream, std::move(draft));
    m_chatPage->setAiPanel(m_aiPanel);
    connect(m_chatPage, &ChatPage::aiPanelRequested, this, &MainWindow::toggleAiPanel);
}

void MainWindow::toggleAiPanel()
{
    m_aiPanel->toggleAiPanel();
}
void MainWindow::rebuildAiFunctionButtons()
{
    m_aiPanel->rebuildAiFunctionButtons();
}
void MainWindow::requestAiScene(const QVariantMap &item)
{
    m_aiPanel->requestAiScene(item);
}
void MainWindow::adoptAiResult()
{
    m_aiPanel->adoptAiResult();
}

// A later opening shows the conversation as it was left, a question in flight included.
void MainWindow::showAiAssistantPage()
{
    if (!m_aiAssistantPage) {
        m_aiAssistantPage = new AiAssistantPage(m_services.aiStream);
        connect(m_aiAssistantPage, &AiAssistantPage::backRequested, this,
                &MainWindow::returnFromStackPage);
    }
    showStackPage(m_aiAssistantPage);
}
