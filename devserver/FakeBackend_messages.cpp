/*
 * Registers the POST route that takes a friend message from a signed-in account, checks it and
 * appends it to sentFriendMessages with the sender's userId.
 */
#include "devserver/FakeBackend.h"

#include <QJsonObject>

// Chat messages sent over the back end while the IM SDK is not signed in.

void FakeBackend::installMessageRoutes()
{
    route("POST", QStringLiteral("/friend-msg/send"), [this](const RecordedRequest &request) {
        // The session is checked before the body is parsed, so a request without one gets the
        // expiry answer whatever it carries.
        const FakeAccount *account = authorised(request);
        if (!account) {
            return FakeReply::json(
                QJsonObject{{QStringLiteral("success"), false},
                            {QStringLiteral("msg"), QStringLiteral("登录已过期，请重新登录")}});
        }
        const QJsonObject body = request.json();
        // A missing key or a non-string value reads as an empty string, so one test refuses
        // absent, mistyped and blank fields alike.
        const QString to = body.value(QStringLiteral("toAccid")).toString();
        const QString content = body.value(QStringLiteral("msgContent")).toString();
        if (to.isEmpty() || content.isEmpty()) {
            return FakeReply::json(
                QJsonObject{{QStringLiteral("success"), false},
                            {QStringLiteral("msg"), QStringLiteral("参数错误")}});
        }
        sentFriendMessages.append(FriendMessage{account->userId, to, content});
        return FakeReply::json(QJsonObject{{QStringLiteral("code"), 200},
                                           {QStringLiteral("success"), true},
                                           {QStringLiteral("msg"), QStringLiteral("ok")}});
    });
}
