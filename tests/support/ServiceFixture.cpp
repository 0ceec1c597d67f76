/*
 * Builds a NimService for a test in one of two ways: with its network manager replaced by a
 * scripted one, or with its base URL pointed at a FakeBackend held in the same struct.
 */
#include "support/ServiceFixture.h"

#include <QSignalSpy>

namespace testsupport {

const QString kScriptedBase = QStringLiteral("http://api.test/app-prod/app-api");

ScriptedService::ScriptedService(const QString &token, const QStringList &bases)
{
    manager = new ScriptedNetworkManager;
    service.setNetworkManager(manager);
    service.setBaseUrls(bases);
    // Only a null token leaves currentUser alone: an empty but non-null one is still assigned.
    if (!token.isNull())
        service.currentUser.token = token;
}

SignedInScriptedService::SignedInScriptedService()
    : ScriptedService(QStringLiteral("tk-1"))
{}

ScriptedResponse body(const QByteArray &json)
{
    ScriptedResponse response;
    response.body = json;
    return response;
}

FakeAccount accountFor(int userId, const QString &username)
{
    FakeAccount account;
    account.userId = userId;
    account.username = username;
    account.password = QStringLiteral("pw-%1").arg(userId);
    account.nickname = QStringLiteral("用户%1").arg(userId);
    account.accid = QStringLiteral("accid_%1").arg(userId);
    return account;
}

LiveService::LiveService(const FakeAccount &account)
{
    backend.addAccount(account);
    // Listening comes before baseUrl(), since port 0 leaves the choice of port to the system.
    listening = backend.listenLocal(0);
    service.setBaseUrls({backend.baseUrl()});
}

bool LiveService::signIn(const QString &username, const QString &password, int timeoutMs)
{
    // Without loginSuccess the whole timeout passes before this gives false.
    QSignalSpy ok(&service, &NimService::loginSuccess);
    service.login(username, password);
    return ok.wait(timeoutMs);
}

} // namespace testsupport
