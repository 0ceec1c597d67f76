#include "mainwindow/MainWindow.h"

#include "app/NimService.h"
#include "mainwindow/MainWindowRules.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

// The AI partners from the back end: they go to the IM service, where the pages read them.

void MainWindow::fetchAiPartnerNames()
{
    QNetworkRequest request = service()->buildRequest(QStringLiteral("/friend/list/ai"));
    auto *manager = new QNetworkAccessManager(this);
    QNetworkReply *reply =
        manager->post(request, QJsonDocument(QJsonObject()).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onAiPartnerNamesReply(reply); });
}

void MainWindow::onAiPartnerNamesReply(QNetworkReply *reply)
{
    reply->deleteLater();
    reply->manager()->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    NimService *nim = service();
    for (const mainrules::AiPartner &partner : mainrules::aiPartnersFromReply(reply->readAll())) {
        nim->aiPartnerAccids.insert(partner.accid);
        nim->aiPartnerNames[partner.accid] = partner.name;
        if (!partner.icon.isEmpty())
            nim->aiPartnerIcons[partner.accid] = partner.icon;
    }
    qDebug().noquote() << "[fetchAiPartnerNames] 加载完成，AI伙伴数量:" << nim->aiPartnerAccids.size();
    if (!nim->aiPartnerAccids.isEmpty())
        nim->fetchUserInfoFromSDK(nim->aiPartnerAccids.values());
    loadConversationList();
}
