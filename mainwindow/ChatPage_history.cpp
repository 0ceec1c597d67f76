#include "mainwindow/ChatPage.h"

#include "chatview/BubbleSpec.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/MessageKind.h"
#include "core/SliceRest.h"
#include "core/TurnBudget.h"
#include "im/ChatLog.h"
#include "im/Contacts.h"
#include "im/Teams.h"
#include "mainwindow/OpenChat.h"

#include <QDebug>

using namespace openrules;

// Stored messages drawn by kind, the log's first page read anew and its older pages, asked for on
// reaching the top.

void ChatPage::displayHistoryMessage(const MessageInfo &msg, const BubbleSender &sender,
                                     const QString &folder)
{
    const BubbleSpec rowSpec = bubbleFor(msg, sender, folder);
    if (rowSpec.kind == BubbleSpec::Kind::Skip) {
        // Still held by the log: paging goes on before it.
        qDebug().noquote() << "[displayHistoryMessage] 跳过图片占位符文本:" << msg.content
                           << "type:" << messagekind::name(msg.kind);
        return;
    }
    m_transcript->append(rowSpec);
    if (rowSpec.kind == BubbleSpec::Kind::Checkin)
        recordCheckin(m_chat->id(), msg.content, msg.senderId, sender.name, msg.time);
}

void ChatPage::recordCheckin(const QString &conversationId, const QString &content,
                             const QString &senderId, const QString &senderName,
                             const QDateTime &time)
{
    if (ChatLog *log = m_chat->log())
        log->recordCheckin(conversationId, content, senderId, senderName, time);
}

void ChatPage::onLogReset()
{
    // What was still to be drawn is in the page the log holds now.
    m_queue = DrawQueue{{}, {}, {}, false, m_queue.unreadArrived};
    m_olderRowsRest->stop();
    m_transcript->clearMessages();
    m_transcript->setBulkLoading(true);
    const QString folder = pictureFolder();
    for (const MessageInfo &m : m_chat->log()->records())
        displayHistoryMessage(m, senderFor(m), folder);
    m_transcript->setBulkLoading(false);
    if (m_chat->isTeam())
        refreshSenderNames();
}

QString ChatPage::memberName(const QString &teamId, const QString &accid) const
{
    return pageSenderName(accid, m_services.teams->getTeamMemberNick(teamId, accid),
                          m_services.contacts->getDisplayName(accid));
}

void ChatPage::refreshSenderName(const MessageInfo &m)
{
    const QString name = memberName(m_chat->id(), m.senderId);
    if (!name.isEmpty())
        m_transcript->updateSenderName(m.senderId, m.msgId, name);
}

void ChatPage::refreshSenderNames()
{
    for (const MessageInfo &m : m_chat->log()->records()) {
        if (!m.isSelf && !m.senderId.isEmpty() && !m.msgId.isEmpty())
            refreshSenderName(m);
    }
}

void ChatPage::loadMoreHistory()
{
    // The page before is still going in: its rows set the anchor of the next.
    if (m_olderRowsRest->isActive() || !m_chat->log())
        return;
    m_chat->log()->loadOlder();
}

void ChatPage::onLogPrepended(int count)
{
    const QList<MessageInfo> &records = m_chat->log()->records();
    m_queue.olderRows = records.mid(0, count);
    m_queue.olderRowsBegun = false;
    drawOlderRows();
}

void ChatPage::drawOlderRows()
{
    // Within the frame's budget, as live messages are: the window paints between slices of a page
    // and each slice goes in below the one before it, the view keeping its place.
    const TurnSlice slice;
    QList<MessageInfo> &rows = m_queue.olderRows;
    if (!m_queue.olderRowsBegun) {
        m_transcript->beginPrependHistory();
        m_queue.olderRowsBegun = true;
    } else if (!m_transcript->continuePrependHistory()) {
        // The chat was cleared meanwhile.
        rows.clear();
        return;
    }
    const QString folder = pictureFolder();
    while (!rows.isEmpty()) {
        const MessageInfo m = rows.takeFirst();
        displayHistoryMessage(m, senderFor(m), folder);
        if (!slice.timeLeft())
            break;
    }
    m_transcript->endPrependHistory();
    if (!rows.isEmpty())
        m_olderRowsRest->start();
}
