#include "devserver/FakeBackend.h"

#include <QJsonDocument>
#include <QJsonObject>

// Chat messages sent over the back end while the IM SDK is not signed in.

void FakeBackend::installMessageRoutes()
{
    route("POST", QStringLiteral("/friend-msg/send"), [this](const RecordedRequest &request) {
        const FakeAccount *account = authorised(request);
        FakeReply reply;
        if (!account) {
            reply.body = QJsonDocument(QJsonObject{{QStringLiteral("success"), false},
                                                   {QStringLiteral("msg"),
                                                    QStringLiteral("登录已过期，请重新登录")}})
                             .toJson(QJsonDocument::Compact);
            return reply;
        }
        const QJsonObject body = request.json();
        const QString to = body.value(QStringLiteral("toAccid")).toString();
        const QString content = body.value(QStringLiteral("msgContent")).toString();
        if (to.isEmpty() || content.isEmpty()) {
            reply.body =
                QJsonDocument(QJsonObject{{QStringLiteral("success"), false},
                                          {QStringLiteral("msg"), QStringLiteral("参数错误")}})
                    .toJson(QJsonDocument::Compact);
            return reply;
        }
        sentFriendMessages.append(FriendMessage{account->userId, to, content});
        reply.body = QJsonDocument(QJsonObject{{QStringLiteral("code"), 200},
                                               {QStringLiteral("success"), true},
                                               {QStringLiteral("msg"), QStringLiteral("ok")}})
                         .toJson(QJsonDocument::Compact);
        return reply;
    });
}
