#pragma once

#include "core/Records.h"
#include "mainwindow/ChatOpenRules.h"
#include "mainwindow/ChatTarget.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVariantList>

// The chat the chat page has open and what belongs to it alone. The page makes a new one at
// every open, so nothing of the chat left goes into the next: a new piece of per-chat state
// belongs here, where the open drops it by itself.
class OpenChat
{
public:
    // No chat open.
    OpenChat() = default;
    explicit OpenChat(const ChatTarget &target);

    const ChatTarget &target() const { return m_target; }
    const QString &id() const { return m_target.id; }
    bool isOpen() const { return !m_target.id.isEmpty(); }
    bool isTeam() const { return m_target.team; }
    const QString &title() const { return m_target.title; }
    // A team's name came after it opened.
    void retitle(const QString &title) { m_target.title = title; }
    // A stored message handed to the transcript but not drawn: paging goes on before it.
    void noteSkipped(qint64 time);

    // What the next send carries besides the text.
    QJsonObject reply;
    QString effect;
    // Names picked in the @-member picker -> their account ids; "everyone" picked.
    QMap<QString, QString> mentionAccounts;
    bool mentionAll = false;

    openrules::HistoryPaging paging;
    // The oldest stored message not drawn (ms; 0 for none).
    qint64 oldestSkippedTime = 0;
    // (sender's account id, message id) -> conversation id of shown team messages: ids are
    // chosen by senders, so two members' messages may share one.
    QMap<QPair<QString, QString>, QString> pendingSenderNames;
    // Its opening asked for name cards.
    bool senderInfoAwaited = false;
    // conversation id + "|" + date -> entries {"accid", "name", "time"}
    QMap<QString, QVariantList> checkinRecords;

    // Live messages that came while another page was in front, drawn when the page is back.
    QList<MessageInfo> missedLive;
    // A peer's message came since the chat was last read.
    bool unreadArrived = false;
    // Live messages not drawn yet, in order of arrival.
    QList<MessageInfo> liveBatch;
    // An older page's messages not drawn yet, oldest first; olderRowsBegun once the first slice
    // of the page went in.
    QList<MessageInfo> olderRows;
    bool olderRowsBegun = false;

private:
    ChatTarget m_target;
};
