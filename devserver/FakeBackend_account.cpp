/*
 * Keeps the fake accounts' sessions in step with the requests that open, use and close them. Both
 * login routes find the account, check a password or a code, and pass on to startSession, which
 * attaches a fresh token and replies with loginData. The remaining routes are wrapped in signedIn,
 * which hands them the account. Logout and expireSession both finish in endSession.
 */
#include "devserver/FakeBackend.h"

#include <QJsonObject>
#include <QUuid>

// Sign-in, user details, keep-online and logout.

QJsonObject FakeBackend::loginData(const FakeAccount &account) const
{
    return {{QStringLiteral("userId"), account.userId},
            {QStringLiteral("nickname"), account.nickname},
            {QStringLiteral("avatar"), account.avatar},
            {QStringLiteral("account"), account.account},
            {QStringLiteral("username"), account.username},
            {QStringLiteral("email"), account.emailBound},
            {QStringLiteral("area"), account.area},
            {QStringLiteral("token"), account.token},
            {QStringLiteral("accid"), account.accid},
            {QStringLiteral("sign"), account.sign},
            {QStringLiteral("gender"), account.gender},
            {QStringLiteral("hasPwd"), account.hasPwd},
            {QStringLiteral("userInfoComplete"), account.userInfoComplete}};
}

FakeReply FakeBackend::startSession(FakeAccount &account)
{
    // The serial is raised before use, so after number 4 the next token starts with tk-5-; a
    // random id of 32 hex digits follows.
    const QString token = QStringLiteral("tk-%1-%2")
                              .arg(++tokenSerial)
                              .arg(QUuid::createUuid().toString(QUuid::Id128));
    // The session goes onto the account first, because loginData reads account.token for the
    // reply.
    restoreSession(account, token);
    emit sessionStarted(token, account.accid);
    return FakeReply::ok(loginData(account));
}

void FakeBackend::installAccountRoutes()
{
    route("POST", QStringLiteral("/login"), [this](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        FakeAccount *account = accountByUsername(body.value(QStringLiteral("username")).toString());
        const QString password = body.value(QStringLiteral("password")).toString();
        // An unknown user and a wrong password get the same reply. The null check must stand
        // first, as passwordIs is called through the pointer.
        if (!account || !account->passwordIs(password))
            return FakeReply::envelope(401, QStringLiteral("用户名或密码错误"));
        return startSession(*account);
    });
    route("POST", QStringLiteral("/loginByCode"), [this](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        FakeAccount *account = accountByUsername(body.value(QStringLiteral("username")).toString());
        const QString code = body.value(QStringLiteral("code")).toString();
        // An empty code is refused before the comparison, or it would match an account whose
        // loginCode is empty.
        if (!account || code.isEmpty() || account->loginCode != code)
            return FakeReply::envelope(400, QStringLiteral("验证码错误"));
        return startSession(*account);
    });
    route("GET", QStringLiteral("/user/details"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              return FakeReply::ok(
                  QJsonObject{{QStringLiteral("nickname"), account->nickname},
                              {QStringLiteral("icon"), account->avatar},
                              {QStringLiteral("account"), account->account},
                              {QStringLiteral("area"), account->area},
                              {QStringLiteral("gender"), account->gender},
                              {QStringLiteral("hasPwd"), account->hasPwd},
                              {QStringLiteral("userInfoComplete"), account->userInfoComplete},
                              {QStringLiteral("approveStatus"), account->approveStatus},
                              {QStringLiteral("riskValue"), account->riskValue}});
          }));
    route("POST", QStringLiteral("/keep-online"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              account->keptOnline = true;
              return FakeReply::ok();
          }));
    route("POST", QStringLiteral("/keep-online/heart"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              ++account->heartbeats;
              return FakeReply::ok();
          }));
    route("GET", QStringLiteral("/user-logout"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              // Ends the session whose token this request carried, which need not be
              // account.token.
              endSession(*account, request.bearerToken());
              return FakeReply::ok();
          }));
}

void FakeBackend::endSession(FakeAccount &account, const QString &token)
{
    account.otherTokens.removeAll(token);
    // The last of the other tokens moves up when the current one ends: with C current and A, B in
    // otherTokens, ending C makes B current and leaves A, while ending A keeps C current.
    if (account.token == token)
        account.token = account.otherTokens.isEmpty() ? QString() : account.otherTokens.takeLast();
    // Reads the token just chosen: the flag survives while a session remains and drops with the
    // last one.
    account.keptOnline = !account.token.isEmpty() && account.keptOnline;
    emit sessionEnded(token);
}

void FakeBackend::expireSession(const QString &token)
{
    // A token that finds no account is ignored, without a sessionEnded signal.
    if (FakeAccount *account = accountByToken(token))
        endSession(*account, token);
}
