/*
 * Hands out one-time codes and spends them on a new account or a new password. Registration goes
 * from image captcha to code to account: the captcha's answer buys a code for a username, and the
 * code, held in sentCodes under that username, buys the account and its first session. A password
 * reset takes a code from the same map. Captchas and codes draw on one counter, codeSerial, and
 * new accounts are limited by mayRegister.
 */
#include "devserver/FakeBackend.h"

#include <QJsonObject>

#include <algorithm>

// Verification codes, image captchas, registration and password resets.

namespace {

QString queryValue(const RecordedRequest &request, const QString &key)
{
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

// A 1x1 PNG, in the data-URL form the back end sends.
const char kCaptchaImage[] = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJ"
                             "AAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

} // namespace

// Accounts are free to make: metered, so a script cannot make them by the hundred.
bool FakeBackend::mayRegister(const QHostAddress &from)
{
    const qint64 now = clock();
    // Entries are appended in time order, so the expired ones sit at the front. With a window of
    // 1000 and now at 5000, one made at 4000 is dropped and one at 4001 still counts.
    while (!registrations.isEmpty() &&
           registrations.first().first <= now - registrationLimits.windowMs)
        registrations.removeFirst();
    // Tolerant comparison treats an IPv4 address and its IPv6-mapped form as the same, so a caller
    // is not counted as two.
    const auto fromThere =
        std::count_if(registrations.cbegin(), registrations.cend(),
                      [&from](const QPair<qint64, QHostAddress> &made) {
                          return made.second.isEqual(from, QHostAddress::TolerantConversion);
                      });
    if (fromThere >= registrationLimits.perAddress ||
        registrations.size() >= registrationLimits.total)
        return false;
    // Only a permitted registration is recorded; refused tries do not lengthen the wait.
    registrations.append({now, from});
    return true;
}

// Above every account's, those an earlier run kept too.
int FakeBackend::nextUserId() const
{
    // The floor makes 1001 the first id when no account has a higher one.
    int highest = 1000;
    for (const FakeAccount &account : accounts)
        highest = std::max(highest, account.userId);
    return highest + 1;
}

void FakeBackend::installRegisterRoutes()
{
    route("GET", QStringLiteral("/captcha-send/login"), [this](const RecordedRequest &request) {
        FakeAccount *account = accountByUsername(queryValue(request, QStringLiteral("phone")));
        if (!account)
            return FakeReply::envelope(400, QStringLiteral("账号不存在"));
        // Padded with zeros to six digits: serial 7 gives 000007. It is stored on the account and
        // in sentCodes too, where the password reset looks for it.
        account->loginCode = QStringLiteral("%1").arg(++codeSerial, 6, 10, QLatin1Char('0'));
        sentCodes.insert(account->username, account->loginCode);
        return FakeReply::ok();
    });
    route("GET", QStringLiteral("/captcha-send/image/REGISTER"), [this](const RecordedRequest &) {
        const QString codeId = QStringLiteral("cid-%1").arg(++codeSerial);
        // The expected answer follows from the serial, cid-7 being answered by k7; the picture is
        // the same each time.
        captchas.insert(codeId, QStringLiteral("k%1").arg(codeSerial));
        latestCaptchaId = codeId;
        return FakeReply::ok(QJsonObject{{QStringLiteral("codeId"), codeId},
                                         {QStringLiteral("image"), QLatin1String(kCaptchaImage)}});
    });
    route("GET", QStringLiteral("/captcha-send/v2/register"),
          [this](const RecordedRequest &request) {
              const QString codeId = queryValue(request, QStringLiteral("codeId"));
              // An unknown or used id gives an empty answer, which is refused outright, as it
              // would otherwise equal a missing code.
              const QString answer = captchas.value(codeId);
              if (answer.isEmpty() || answer != queryValue(request, QStringLiteral("code")) ||
                  queryValue(request, QStringLiteral("bizType")) != QLatin1String("REGISTER"))
                  return FakeReply::envelope(400, QStringLiteral("图形验证码错误"));
              // Used up on success, so one captcha buys one code. The insert below replaces an
              // earlier code for that username, leaving just the newest valid.
              captchas.remove(codeId);
              const QString username = queryValue(request, QStringLiteral("username"));
              sentCodes.insert(username,
                               QStringLiteral("%1").arg(++codeSerial, 6, 10, QLatin1Char('0')));
              return FakeReply::ok();
          });
    route("POST", QStringLiteral("/register"), [this](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        const QString username = body.value(QStringLiteral("username")).toString();
        const QString code = body.value(QStringLiteral("code")).toString();
        // The empty test matters: a username with no code sent reads as an empty string and would
        // match a request without one.
        if (code.isEmpty() || sentCodes.value(username) != code)
            return FakeReply::envelope(400, QStringLiteral("验证码错误"));
        if (accountByUsername(username))
            return FakeReply::envelope(400, QStringLiteral("账号已存在"));
        // Asked last because a yes is recorded at once; placed earlier, a wrong code or a taken
        // name would use up the allowance.
        if (!mayRegister(request.from))
            return FakeReply::envelope(429, QStringLiteral("注册太频繁，请稍后再试"));
        sentCodes.remove(username);
        FakeAccount fresh;
        fresh.userId = nextUserId();
        fresh.username = username;
        fresh.accid = QStringLiteral("accid_%1").arg(fresh.userId);
        // The account starts with no password and an unfinished profile; the setLoginPwd and
        // improve routes turn these two flags on later.
        fresh.hasPwd = false;
        fresh.userInfoComplete = false;
        fresh.registered = true;
        FakeAccount &made = addAccount(fresh);
        emit accountChanged(made, false);
        return startSession(made);
    });
    route("PUT", QStringLiteral("/user/restPassword"), [this](const RecordedRequest &request) {
        const QJsonObject body = request.json();
        FakeAccount *account = accountByUsername(body.value(QStringLiteral("username")).toString());
        const QString code = body.value(QStringLiteral("code")).toString();
        // An unknown account and a wrong code get the same answer.
        if (!account || code.isEmpty() || sentCodes.value(account->username) != code)
            return FakeReply::envelope(400, QStringLiteral("验证码错误"));
        const QString password = body.value(QStringLiteral("newPwd")).toString();
        if (password.isEmpty() || password != body.value(QStringLiteral("comfirmPwd")).toString())
            return FakeReply::envelope(400, QStringLiteral("两次密码不一致"));
        // The code is spent only once the new passwords agree, so a mistyped confirmation can be
        // corrected with the same code.
        sentCodes.remove(account->username);
        account->setPassword(password);
        emit accountChanged(*account, true);
        return FakeReply::ok();
    });
}
