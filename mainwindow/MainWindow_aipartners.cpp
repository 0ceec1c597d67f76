/*
 * Fetches the AI partners with one POST and hands them to the contacts service, then refreshes
 * what depends on them. The reply runs through mainrules::aiPartnersFromReply, which drops
 * unusable entries, so the handler only stores the rest.
 */
#include "mainwindow/MainWindow.h"

#include "core/BackendClient.h"
#include "im/Contacts.h"
#include "mainwindow/MainWindowRules.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

// The AI partners from the back end: they go to the IM service, where the pages read them.

void MainWindow::fetchAiPartnerNames()
{
    QNetworkRequest request = m_services.backend->buildRequest(QStringLiteral("/friend/list/ai"));
    // Each fetch has its own manager, parented to the window in case no reply arrives;
    // onAiPartnerNamesReply frees it.
    auto *manager = new QNetworkAccessManager(this);
    QNetworkReply *reply =
        manager->post(request, QJsonDocument(QJsonObject()).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onAiPartnerNamesReply(reply); });
}

void MainWindow::onAiPartnerNamesReply(QNetworkReply *reply)
{
    // Deletion waits for the event loop, so the reply can still be read below, and both objects
    // are released on the error path too.
    reply->deleteLater();
    reply->manager()->deleteLater();
    if (reply->error() != QNetworkReply::NoError)
        return;
    Contacts *contacts = m_services.contacts;
    for (const mainrules::AiPartner &partner : mainrules::aiPartnersFromReply(reply->readAll()))
        contacts->keepAiPartner(partner.accid, partner.name, partner.icon);
    // Read back after the loop, so the request for user info covers the accounts the service
    // holds, not the reply's rows.
    const QSet<QString> &partners = contacts->aiPartnerAccids();
    qDebug().noquote() << "[fetchAiPartnerNames] 加载完成，AI伙伴数量:" << partners.size();
    if (!partners.isEmpty())
        contacts->fetchUserInfoFromSDK(partners.values());
    loadConversationList();
}
