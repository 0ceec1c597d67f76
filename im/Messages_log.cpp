/*
 * Ties the service to the chat log it tracks as open. A new log is given callbacks into the
 * service and is remembered. After that, history pages, recall answers and own sends reach it only
 * when its conversation matches, except a refused recall. Where a function both tells the log and
 * emits a signal, the log comes first, so a slot that reads the log finds it already changed.
 */
#include "im/Messages.h"

#include "im/ChatLog.h"
#include "im/MessageRepository.h"

// The open chat's log: made here for each open, and handed what the service learns of its
// conversation, own sends included.

std::unique_ptr<ChatLog> Messages::openLog(const QString &conversationId, bool isTeam)
{
    // The log lives with the chat page's open chat, which may outlive the service at the end.
    const QPointer<Messages> self(this);
    // Each callback asks self before anything else: once the service is gone the reads give empty
    // lists, signedIn gives false and the fetches do nothing.
    ChatLogSeams seams;
    seams.held = [self](const QString &id) {
        return self ? self->m_repository->held(id) : QList<MessageInfo>();
    };
    seams.local = [self](const QString &id, int count) {
        return self ? self->getLocalMessages(id, count) : QList<MessageInfo>();
    };
    // With the service gone the answer is never called, unlike local, which returns an empty list
    // at once.
    seams.localLater = [self](const QString &id, int count, QObject *context,
                              std::function<void(const QList<MessageInfo> &)> answer) {
        if (self)
            self->startLoadLocalMessages(id, count, context, std::move(answer));
    };
    seams.signedIn = [self] { return self && self->m_seams.sdkLoggedIn(); };
    seams.fetchFirst = [self](const QString &id, int count, bool team) {
        if (self)
            self->fetchHistoryMessagesFromSDK(id, count, team);
    };
    seams.fetchOlder = [self](const QString &id, qint64 before, int count, bool team) {
        if (self)
            self->fetchMoreHistoryMessagesFromSDK(id, before, count, team);
    };
    auto log = std::make_unique<ChatLog>(conversationId, isTeam, seams);
    // The caller gets the ownership, the service keeps only the pointer. Opening another log
    // replaces it, so an earlier log that still lives is told nothing more from here.
    m_openLog = log.get();
    return log;
}

ChatLog *Messages::logOf(const QString &conversationId) const
{
    // An empty id matches no log, not even one whose own id is empty, so callers may pass the id
    // of an empty record.
    ChatLog *log = m_openLog.data();
    return log && !conversationId.isEmpty() && log->conversationId() == conversationId ? log
                                                                                       : nullptr;
}

void Messages::tellHistoryLoaded(const QString &conversationId)
{
    if (ChatLog *log = logOf(conversationId))
        log->firstPageLoaded();
    emit historyMessagesLoaded(conversationId);
}

void Messages::tellOlderPage(const QString &conversationId, const QList<MessageInfo> &page,
                             bool hasMore)
{
    if (ChatLog *log = logOf(conversationId))
        log->olderPageLoaded(page, hasMore);
    emit olderPageLoaded(conversationId, page, hasMore);
}

void Messages::tellOwnRecall(const QString &conversationId, const QString &msgId, bool success)
{
    // A refusal is told wherever the user is now, whichever chat the recall was asked in.
    if (ChatLog *log = success ? logOf(conversationId) : m_openLog.data())
        log->ownRecallAnswered(msgId, success);
    emit messageRecalled(conversationId, msgId, success);
}

void Messages::sendersKnown(const QString &teamId)
{
    if (ChatLog *log = logOf(teamId))
        log->sendersKnown();
}

MessageInfo Messages::send(const QString &conversationId, const QString &content, MsgType type,
                           const QString &filePath, const QString &effect, const QJsonObject &reply,
                           const QList<QString> &mentions, bool mentionAll)
{
    const MessageInfo record =
        sendNew(conversationId, content, type, filePath, effect, reply, mentions, mentionAll);
    // Looked up by the record's session, not the argument: a send that made no record has an empty
    // session and draws nothing. A record that failed at once is still handed over.
    if (ChatLog *log = logOf(record.sessionId))
        log->takeOwnSend(record, type, filePath);
    return record;
}
