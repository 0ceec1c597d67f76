#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "mainwindow/MainWindowRules.h"

#include <QDebug>
#include <QNetworkReply>

// The reply to the AI-partner list request: the window keeps the partners and hands the ids and
// names to the IM service.

void MainWindow::onAiPartnerNamesReply(QNetworkReply *reply)
{
    reply->deleteLater();
    reply->manager()->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    for (const mainrules::AiPartner &partner : mainrules::aiPartnersFromReply(reply->readAll())) {
        aiPartnerAccids.insert(partner.accid);
        aiPartnerNames[partner.accid] = partner.name;
        if (!partner.icon.isEmpty())
            aiPartnerAvatars[partner.accid] = partner.icon;
    }
    NimService *service = NimService::instance();
    service->aiPartnerNames = aiPartnerNames;
    service->aiPartnerAccids = aiPartnerAccids;
    qDebug().noquote() << "[fetchAiPartnerNames] 加载完成，AI伙伴数量:" << aiPartnerAccids.size();
    if (!aiPartnerAccids.isEmpty())
        service->fetchUserInfoFromSDK(aiPartnerAccids.values());
    loadConversationList();
}
