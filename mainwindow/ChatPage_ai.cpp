#include "mainwindow/ChatPage.h"

#include "core/Palette.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>

// The AI panel over the chat input: the streamed answer and adopting it. Least form until the AI
// features are built: toggling, the scene buttons, requests and adopting only log.

namespace {

QString aiResultSheet(const char *colour)
{
    return QStringLiteral("color: %1; font-size: 13px; background: transparent;").arg(colour);
}

} // namespace

void ChatPage::onAiStreamChunk(const QString &text)
{
    m_aiResultText += text;
    m_aiResultLabel->setStyleSheet(aiResultSheet(palette::kAiAnswer));
    m_aiResultLabel->setText(m_aiResultText);
}

// A partial answer stays shown after a failure and can be adopted either way.
void ChatPage::onAiStreamEnded(bool failed, const QString &message)
{
    m_aiWaiting = false;
    const bool hasAnswer = !m_aiResultText.trimmed().isEmpty();
    if (failed && !hasAnswer) {
        m_aiResultLabel->setStyleSheet(aiResultSheet(palette::kAiFailure));
        m_aiResultLabel->setText(QStringLiteral("AI 请求失败：%1").arg(message));
    }
    m_aiAdoptBtn->setEnabled(hasAnswer);
}

void ChatPage::beginAiRequest()
{
    m_aiResultText.clear();
    m_aiResultLabel->setStyleSheet(aiResultSheet(palette::kTextSecondary));
    m_aiResultLabel->setText(QStringLiteral("AI 正在生成…"));
    m_aiAdoptBtn->setEnabled(false);
    m_aiWaiting = true;
}

void ChatPage::toggleAiPanel()
{
    qDebug().noquote() << "[MainWindow] toggleAiPanel: built with the AI panel";
}

void ChatPage::rebuildAiFunctionButtons()
{
    qDebug().noquote() << "[MainWindow] rebuildAiFunctionButtons" << m_aiScenes.size()
                       << ": built with the AI panel";
}

void ChatPage::requestAiScene(const QVariantMap &item)
{
    qDebug().noquote() << "[MainWindow] requestAiScene"
                       << item.value(QStringLiteral("name")).toString()
                       << ": built with the AI panel";
}

void ChatPage::adoptAiResult()
{
    qDebug().noquote() << "[MainWindow] adoptAiResult: built with the AI panel";
}
