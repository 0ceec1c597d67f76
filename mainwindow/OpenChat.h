#pragma once

#include "im/ChatLog.h"
#include "mainwindow/ChatTarget.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <memory>

// The chat the chat page has open: what is composed for it and its log. The page makes a new one
// at every open, so nothing of the chat left goes into the next: a new piece of per-chat state
// belongs here, where the open drops it by itself.
class OpenChat
{
public:
    // No chat open.
    OpenChat() = default;
    OpenChat(const ChatTarget &target, std::unique_ptr<ChatLog> log);

    const ChatTarget &target() const { return m_target; }
    const QString &id() const { return m_target.id; }
    bool isOpen() const { return !m_target.id.isEmpty(); }
    bool isTeam() const { return m_target.team; }
    const QString &title() const { return m_target.title; }
    // A team's name came after it opened.
    void retitle(const QString &title) { m_target.title = title; }
    // Null while no chat is open.
    ChatLog *log() const { return m_log.get(); }

    // What the next send carries besides the text.
    QJsonObject reply;
    QString effect;
    // Names picked in the @-member picker -> their account ids; "everyone" picked.
    QMap<QString, QString> mentionAccounts;
    bool mentionAll = false;
    // Its opening asked for name cards.
    bool senderInfoAwaited = false;

private:
    ChatTarget m_target;
    std::unique_ptr<ChatLog> m_log;
};
