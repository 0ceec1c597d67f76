#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTest>
#include <QWebSocket>

namespace testsupport {

// A raw client of the IM service that records every frame it gets.
class RawImClient
{
public:
    explicit RawImClient(const QString &url)
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString &text) {
                             frames.append(QJsonDocument::fromJson(text.toUtf8()).object());
                         });
        QObject::connect(&socket, &QWebSocket::disconnected, &socket, [this] { closed = true; });
        socket.open(QUrl(url));
    }
    // A hang limit, not a verdict: a stand-in working through a hostile flood under the
    // sanitizer, on a machine running the whole suite, takes minutes to get to an honest client.
    static constexpr int kHangMs = 300000;

    bool waitConnected()
    {
        return QTest::qWaitFor([this] { return socket.state() == QAbstractSocket::ConnectedState; },
                               kHangMs);
    }
    void send(QJsonObject frame)
    {
        if (!frame.contains("v"))
            frame.insert("v", 1);
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson()));
    }
    // Signs in and waits for the answer's code.
    int login(const QString &account, const QString &token, const QString &device = "raw")
    {
        send({{"type", "login"},
              {"id", "login"},
              {"account", account},
              {"token", token},
              {"device", device}});
        QJsonObject answer;
        if (!QTest::qWaitFor([&] { return replyTo("login", &answer); }, kHangMs))
            return -1;
        return answer.value("code").toInt();
    }
    bool replyTo(const QString &id, QJsonObject *out = nullptr) const
    {
        for (const QJsonObject &frame : frames) {
            if (frame.value("type") == "reply" && frame.value("id") == id) {
                if (out)
                    *out = frame;
                return true;
            }
        }
        return false;
    }
    int codeOf(const QString &id)
    {
        QJsonObject answer;
        if (!QTest::qWaitFor([&] { return replyTo(id, &answer); }, kHangMs))
            return -1;
        return answer.value("code").toInt();
    }
    QList<QJsonObject> ofType(const QString &type) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &frame : frames) {
            if (frame.value("type") == type)
                out.append(frame);
        }
        return out;
    }
    QJsonObject textTo(const QString &to, const QString &clientId, const QString &from = {})
    {
        QJsonObject msg{{"to_type", 0},
                        {"to_accid", to},
                        {"msg_type", 0},
                        {"msg_body", "hi " + clientId},
                        {"client_msg_id", clientId}};
        if (!from.isEmpty())
            msg.insert("from_id", from);
        return {{"type", "send"}, {"id", "send-" + clientId}, {"msg", msg}};
    }

    QWebSocket socket;
    QList<QJsonObject> frames;
    bool closed = false;
};

} // namespace testsupport
