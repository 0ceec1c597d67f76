#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

class BackendClient;
class QObject;

// The IM account of a back-end user, asked of the back end by the user's id (bearer token).
namespace chataccount {

// "/user/details/userid/<id>", the id percent-encoded.
QString detailsPath(const QString &userId);
// The IM account id of a details reply: "nimAccount", else "accid", as text or whole number;
// empty unless the reply's "code" is 200 or 0.
QString fromDetails(const QJsonObject &reply);
// Asks on the back-end client's network manager. `done` runs with `context` and gets the IM account
// id, or an empty text when the lookup failed in any way.
void lookup(BackendClient *backend, const QString &userId, const QObject *context,
            std::function<void(const QString &accid)> done);

} // namespace chataccount
