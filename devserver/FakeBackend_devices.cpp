/*
 * Serves the parts of an account's settings that concern devices, bound phones and e-mails, the
 * account number and keywords. Each handler works on the stored settings of the account that
 * signedIn passes in, so changes last from one request to the next. Phone and e-mail share one set
 * of handlers, told apart by a Binding. Only the account number lies on the account itself, and
 * changing it also emits accountChanged.
 */
#include "devserver/FakeBackend.h"

#include <QJsonArray>
#include <QJsonObject>

// Devices, phone and e-mail bindings, account number and keywords.

namespace {

// A segment that is not a number gives 0, which then goes through the ordinary search and its
// not-found reply.
int lastSegmentId(const RecordedRequest &request)
{
    return request.path.section(QLatin1Char('/'), -1).toInt();
}

QString queryValue(const RecordedRequest &request, const QString &key)
{
    return request.query.queryItemValue(key, QUrl::FullyDecoded);
}

// `key` names the field that holds the value, so an entry reads {"id": 7, "phone": "..."} for one
// kind and has "email" for the other.
QJsonArray bindingList(const QList<QPair<int, QString>> &entries, const QString &key)
{
    QJsonArray list;
    for (const auto &entry : entries)
        list.append(QJsonObject{{QStringLiteral("id"), entry.first}, {key, entry.second}});
    return list;
}

// Removes the first entry with this id and returns at once, as the indexes behind it have shifted.
// False tells the caller that no entry had the id.
bool removeBinding(QList<QPair<int, QString>> &entries, int id)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).first == id) {
            entries.removeAt(i);
            return true;
        }
    }
    return false;
}

} // namespace

void FakeBackend::installDeviceRoutes()
{
    route("GET", QStringLiteral("/device/info"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              QJsonArray list;
              // Devices that were logged out are listed as well, and the reply does not carry
              // their signedIn flag.
              for (const FakeDevice &device : std::as_const(settingsOf(*account).devices)) {
                  list.append(QJsonObject{{QStringLiteral("id"), device.id},
                                          {QStringLiteral("isPresent"), device.present ? 1 : 0},
                                          {QStringLiteral("model"), device.model},
                                          {QStringLiteral("sysVersion"), device.sysVersion},
                                          {QStringLiteral("clientType"), device.clientType}});
              }
              return FakeReply::ok(list);
          }));
    // Logging out and unbinding differ in one step: logging out keeps the device in the list and
    // clears signedIn, while unbinding removes it.
    for (const bool unbind : {false, true}) {
        const QString prefix =
            unbind ? QStringLiteral("/device/unbind/") : QStringLiteral("/device/logout/");
        routePrefix("DELETE", prefix,
                    signedIn([this, unbind](FakeAccount *account, const RecordedRequest &request) {
                        QList<FakeDevice> &devices = settingsOf(*account).devices;
                        for (qsizetype i = 0; i < devices.size(); ++i) {
                            if (devices.at(i).id != lastSegmentId(request))
                                continue;
                            if (unbind)
                                devices.removeAt(i);
                            else
                                devices[i].signedIn = false;
                            return FakeReply::ok();
                        }
                        return FakeReply::envelope(400, QStringLiteral("设备不存在"));
                    }));
    }

    // Pairs the word used in paths and JSON keys with the settings list it stands for. The pointer
    // to member names a list without naming an account; the handlers apply it to the settings of
    // whoever calls.
    struct Binding
    {
        QString kind; // "phone" or "email"
        QList<QPair<int, QString>> FakeAccountSettings::*entries;
    };
    // The handlers capture `binding` by value because they run long after these temporary objects
    // are gone.
    for (const Binding &binding :
         {Binding{QStringLiteral("phone"), &FakeAccountSettings::phones},
          Binding{QStringLiteral("email"), &FakeAccountSettings::emails}}) {
        route("POST", QLatin1Char('/') + binding.kind + QStringLiteral("/add"),
              signedIn([this, binding](FakeAccount *account, const RecordedRequest &request) {
                  FakeAccountSettings &settings = settingsOf(*account);
                  const QJsonObject body = request.json();
                  const QString value = body.value(binding.kind).toString();
                  // An empty value and a wrong code get the same message. The code must be a JSON
                  // string: a number reads as empty text and so does not match a code that is set.
                  if (value.isEmpty() ||
                      body.value(QStringLiteral("code")).toString() != settings.bindCode)
                      return FakeReply::envelope(400, QStringLiteral("验证码错误"));
                  (settings.*binding.entries).append({++entrySerial, value});
                  return FakeReply::ok();
              }));
        routePrefix(
            "DELETE", QLatin1Char('/') + binding.kind + QStringLiteral("/untie/"),
            signedIn([this, binding](FakeAccount *account, const RecordedRequest &request) {
                // A dot binds tighter than ".*", so binding.entries is read first and then applied
                // to the settings.
                if (!removeBinding(settingsOf(*account).*binding.entries, lastSegmentId(request)))
                    return FakeReply::envelope(400, QStringLiteral("绑定不存在"));
                return FakeReply::ok();
            }));
        route("GET", QLatin1Char('/') + binding.kind + QStringLiteral("/list"),
              signedIn([this, binding](FakeAccount *account, const RecordedRequest &request) {
                  return FakeReply::ok(
                      bindingList(settingsOf(*account).*binding.entries, binding.kind));
              }));
        // Only the presence of the number or address is checked. The handler creates no code; the
        // add route compares with the bindCode already in the settings.
        route("GET", QStringLiteral("/captcha-send/bind-") + binding.kind,
              signedIn([this, binding](FakeAccount *, const RecordedRequest &request) {
                  if (queryValue(request, binding.kind).isEmpty())
                      return FakeReply::envelope(400, QStringLiteral("参数错误"));
                  return FakeReply::ok();
              }));
    }

    route("POST", QStringLiteral("/user/setAccount"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              const QString wanted = request.json().value(QStringLiteral("account")).toString();
              if (wanted.isEmpty())
                  return FakeReply::envelope(400, QStringLiteral("Nuvarin号不能为空"));
              // Accounts are compared by address, so setting one's own current number again is
              // accepted, while a number held by anyone else is refused.
              for (const FakeAccount &other : accounts) {
                  if (&other != account && other.account == wanted)
                      return FakeReply::envelope(400, QStringLiteral("该Nuvarin号已被占用"));
              }
              // The number is stored before the signal goes out, so listeners get the account with
              // its new number.
              account->account = wanted;
              emit accountChanged(*account, false);
              return FakeReply::ok();
          }));
    route("GET", QStringLiteral("/user/service/config/keyword"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              return FakeReply::ok(QJsonArray::fromStringList(settingsOf(*account).keywords));
          }));
    route("POST", QStringLiteral("/user/service/config/keyword"),
          signedIn([this](FakeAccount *account, const RecordedRequest &request) {
              // The keywords come in the query string although this is a POST; the body is not
              // read.
              const QString joined = queryValue(request, QStringLiteral("keywords"));
              // The new list replaces the old one. "a,,b" gives two keywords, and an empty value
              // clears the list; blanks around a keyword are kept.
              settingsOf(*account).keywords = joined.split(QLatin1Char(','), Qt::SkipEmptyParts);
              return FakeReply::ok();
          }));
}
