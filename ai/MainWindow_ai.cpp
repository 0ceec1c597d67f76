#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QDebug>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

// The AI panel of the main window.
// Least form until the AI features are built: the panel's methods only log.

void MainWindow::connectAi()
{
    connect(aiBtn, &QToolButton::clicked, this, &MainWindow::toggleAiPanel);
    NimService *service = NimService::instance();
    connect(service, &NimService::aiDictListLoaded, this, [this](const QVariantList &items) {
        aiScenes = items;
        rebuildAiFunctionButtons();
    });
    connect(service, &NimService::aiStreamChunk, this, &MainWindow::onAiStreamChunk);
    connect(service, &NimService::aiStreamFinished, this, [this] { onAiStreamEnded(false, {}); });
    connect(service, &NimService::aiStreamError, this,
            [this](const QString &message) { onAiStreamEnded(true, message); });
}

void MainWindow::connectMemo()
{
    NimService *service = NimService::instance();
    connect(service, &NimService::memoSaved, this, [this](bool success, const QString &) {
        if (success)
            ToastManager::instance()->showToast(QStringLiteral("已存入备忘录"),
                                                ToastManager::Success, this);
        else
            ToastManager::instance()->showToast(QStringLiteral("存备忘录失败"), ToastManager::Info,
                                                this);
    });
}

namespace {

QString aiResultSheet(const char *colour)
{
    return QStringLiteral("color: %1; font-size: 13px; background: transparent;").arg(colour);
}

} // namespace

void MainWindow::onAiStreamChunk(const QString &text)
{
    aiResultText += text;
    if (!aiResultLabel)
        return;
    aiResultLabel->setStyleSheet(aiResultSheet(palette::kAiAnswer));
    aiResultLabel->setText(aiResultText);
}

// A partial answer stays shown after a failure and can be adopted either way.
void MainWindow::onAiStreamEnded(bool failed, const QString &message)
{
    aiWaiting = false;
    const bool hasAnswer = !aiResultText.trimmed().isEmpty();
    if (failed && aiResultLabel && !hasAnswer) {
        aiResultLabel->setStyleSheet(aiResultSheet(palette::kAiFailure));
        aiResultLabel->setText(QStringLiteral("AI 请求失败：%1").arg(message));
    }
    if (aiAdoptBtn)
        aiAdoptBtn->setEnabled(hasAnswer);
}

void MainWindow::toggleAiPanel()
{
    qDebug().noquote() << "[MainWindow] toggleAiPanel: built with the AI panel";
}

void MainWindow::rebuildAiFunctionButtons()
{
    qDebug().noquote() << "[MainWindow] rebuildAiFunctionButtons" << aiScenes.size()
                       << ": built with the AI panel";
}

void MainWindow::requestAiScene(const QVariantMap &item)
{
    qDebug().noquote() << "[MainWindow] requestAiScene"
                       << item.value(QStringLiteral("name")).toString()
                       << ": built with the AI panel";
}

void MainWindow::adoptAiResult()
{
    qDebug().noquote() << "[MainWindow] adoptAiResult: built with the AI panel";
}
