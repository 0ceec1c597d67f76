/*
 * Runs a pretend identity check in two steps: the first route hands out a certificate id and
 * resets the poll count, the second takes that id back and counts each query until the account's
 * settings let it pass. The count lives in the account's settings, so it carries over between
 * requests.
 */
#include "devserver/FakeBackend.h"

#include <QJsonObject>

// Real-name verification: a started check answers a link to scan, and its result queries pass
// once the account's settings say so.

namespace {

QString queryValue(const RecordedRequest &request, const QString &key)
{
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

// Derived from the user id alone, so it need not be stored, and an id issued to another account is
// refused by the result route.
QString certifyIdOf(const FakeAccount &account)
{
    return QStringLiteral("cert-%1").arg(account.userId);
}

} // namespace

void FakeBackend::installRealNameRoutes()
{
    route("GET", QStringLiteral("/user/alipay-auth-init"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              if (queryValue(request, QStringLiteral("name")).isEmpty() ||
                  queryValue(request, QStringLiteral("idno")).isEmpty())
                  return FakeReply::envelope(400, QStringLiteral("姓名或身份证号为空"));
              const QString certifyId = certifyIdOf(*account);
              // A new check starts counting from zero, so the set number of polls must be made
              // again.
              settingsOf(*account).realNamePolls = 0;
              return FakeReply::ok(QJsonObject{
                  {QStringLiteral("certifyId"), certifyId},
                  {QStringLiteral("urlBycertifyId"),
                   QStringLiteral("https://auth.example.invalid/certify?id=") + certifyId},
                  {QStringLiteral("certStatus"), account->approveStatus ? 1 : 0}});
          }));
    route("GET", QStringLiteral("/user/alipay-auth-result"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              if (queryValue(request, QStringLiteral("certifyId")) != certifyIdOf(*account))
                  return FakeReply::envelope(400, QStringLiteral("认证记录不存在"));
              FakeAccountSettings &settings = settingsOf(*account);
              ++settings.realNamePolls;
              // With realNamePassAfterPolls at 3, two queries answer false and the third passes.
              // Zero turns counting off, leaving realNamePassed to decide.
              const bool passed = settings.realNamePassed ||
                                  (settings.realNamePassAfterPolls > 0 &&
                                   settings.realNamePolls >= settings.realNamePassAfterPolls);
              // Kept on the account, so a later start of the check reports certStatus 1.
              if (passed)
                  account->approveStatus = true;
              return FakeReply::ok(QJsonObject{{QStringLiteral("passed"), passed}});
          }));
}
