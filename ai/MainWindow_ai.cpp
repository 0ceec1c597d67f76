#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QToolButton>

// Discover app dispatch, reminders and the AI-partner request of the main window. Least form
// until the AI features are built. The AI panel is the chat page's.

void MainWindow::openDiscoverApp(int tag)
{
    qDebug().noquote() << "[MainWindow] openDiscoverApp" << tag << ": built with the Discover apps";
}

void MainWindow::checkScheduleReminders()
{
    qDebug().noquote() << "[MainWindow] checkScheduleReminders: built with the calendar";
}

void MainWindow::fetchAiPartnerNames()
{
    QNetworkRequest request =
        NimService::instance()->buildRequest(QStringLiteral("/friend/list/ai"));
    auto *manager = new QNetworkAccessManager(this);
    QNetworkReply *reply =
        manager->post(request, QJsonDocument(QJsonObject()).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onAiPartnerNamesReply(reply); });
}
