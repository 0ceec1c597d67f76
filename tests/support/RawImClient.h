#pragma once

#include "support/HangLimit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTimer>
#include <QWebSocket>

namespace testsupport {

// Turns the event loop until `done` holds, up to `limitMs` (a hang bound): it looks again after
// each event, with no pause between turns, so a wait takes as long as the stand-in does.
template<typename Done>
bool turnUntil(Done done, int limitMs = kTryLimitMs)
{
    const QDeadlineTimer deadline(limitMs);
    // An idle loop still wakes to look at the deadline.
    QTimer wake;
    wake.start(10);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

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

    // Each wait is bounded against a hang only.
    bool waitConnected()
    {
        return turnUntil([this] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(QJsonObject frame)
    {
        if (!frame.contains("v"))
            frame.insert("v", 1);
        socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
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
        if (!turnUntil([&] { return replyTo("login", &answer); }))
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
        if (!turnUntil([&] { return replyTo(id, &answer); }))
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
