#pragma once

#include "core/Records.h"
#include "im/ClearMarks.h"
#include "im/TeamRouter.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <memory>
#include <utility>

class Arrivals;
class BackendClient;
class ChatLog;
class MessageSearch;
class MessageRepository;
class MessageStore;
class OwnSends;
class Session;

namespace nim {
struct IMMessage;
struct RecallMsgNotify;
struct SendMessageArc;
} // namespace nim

// What messages read and ask of the IM side and the conversation list around them, asked at
// each use.
struct MessagesSeams
{
    // The IM engine client messages are sent for (0: the program's).
    std::function<int()> sdkClient = [] { return 0; };
    // The IM sign-in has succeeded; before it, text goes over the back end and nothing else is
    // sent.
    std::function<bool()> sdkLoggedIn = [] { return false; };
    // The local message store; null when messages are kept in memory only.
    std::function<MessageStore *()> messageStore = [] { return nullptr; };
    // The conversation rows: a listed team row is sent to as a team.
    std::function<QList<ConversationInfo>()> conversationRows = [] {
        return QList<ConversationInfo>();
    };
    // The rows' previews are read again from the held messages.
    std::function<void()> refreshPreviews = [] {};
    // Held messages changed under the rows: their previews and mention marks are out of step.
    std::function<void()> rowsOutOfStep = [] {};
    // A peer's message came into the conversation: its local read mark ends.
    std::function<void(const QString &conversationId)> peerMessageArrived = [](const QString &) {};
    // A message sent at `sentAt` was recalled; the row shows the notice when it was its last.
    std::function<void(const QString &conversationId, const QDateTime &sentAt,
                       const QString &notice)>
        messageRecalled = [](const QString &, const QDateTime &, const QString &) {};
    // Asks the IM layer for these users' name cards.
    std::function<void(const QList<QString> &accids)> fetchNameCards = [](const QList<QString> &) {
    };
    // Asks for the name cards of a conversation's senders.
    std::function<void(const QString &conversationId)> fetchSenderCards = [](const QString &) {};
    // A team member's role as the IM layer reported it (2 owner, 1 manager, 0 ordinary or not
    // known).
    std::function<int(const QString &teamId, const QString &accid)> teamMemberType =
        [](const QString &, const QString &) { return 0; };
    // The IM layer answered a message sent into a LAN room's team.
    std::function<void(const QString &teamId, const QString &clientMsgId, bool ok)> roomSendAnswer =
        [](const QString &, const QString &, bool) {};
    // Whether a team is a LAN room's (Teams::teamKind); Unknown is told later to
    // releaseTeamMessages.
    std::function<TeamKind(const QString &teamId)> teamKind = [](const QString &teamId) {
        return teamrouter::isRoomTeam(teamId) ? TeamKind::Room : TeamKind::Ordinary;
    };
};

// The messages of the signed-in user: sending (text and media, call records, custom messages,
// tips), receiving, recall and delete, history pages from the store and the IM layer's log, and
// keyword search. Records are held in the MessageRepository; the store keeps them across runs.
class Messages : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Messages)

public:
    Messages(BackendClient *backend, Session *session, MessageRepository *repository,
             const MessagesSeams &seams = MessagesSeams(), QObject *parent = nullptr);

    // The log of the conversation a chat opens: what the service learns of that conversation
    // goes to it from now on, and no longer to the log made before.
    std::unique_ptr<ChatLog> openLog(const QString &conversationId, bool isTeam);
    // The open log when it is the conversation's; null otherwise. What the service learns of the
    // conversation it hands to this log where it tells it.
    ChatLog *logOf(const QString &conversationId) const;
    // The team's member names are known: its open log's rows may show other names.
    void sendersKnown(const QString &teamId);

    // Sending. send returns the record as held ("sending", or "failed" when it cannot go); an
    // empty msgId when nothing was sent. The conversation's open log takes it as an own send.
    MessageInfo send(const QString &conversationId, const QString &content, MsgType type,
                     const QString &filePath = QString(), const QString &effect = QString(),
                     const QJsonObject &reply = QJsonObject(),
                     const QList<QString> &mentions = QList<QString>(), bool mentionAll = false);
    bool sendMessage(const QString &conversationId, const QString &content, MsgType type,
                     const QString &filePath = QString(), const QString &effect = QString(),
                     const QJsonObject &reply = QJsonObject(),
                     const QList<QString> &mentions = QList<QString>(), bool mentionAll = false,
                     QString *sentMsgId = nullptr);
    void sendPlainMessage(const QString &conversationId, const QString &content, MsgType type);
    void sendCallRecord(const QString &peerAccid, bool isVideo, int status, int durationSeconds);
    bool sendCustomMessage(const QString &conversationId, const QString &payloadJson,
                           const QString &displayText);
    void sendTipMessage(const QString &conversationId, const QString &text);
    // Sends an own record again under its id (the IM layer drops an id it already has): a text as
    // it reads, a picture, clip or file from filePath. Signed out, or with a file over the size
    // limit (core/FileLimit.h), it fails.
    void resend(const MessageInfo &record, MsgType type, const QString &filePath = QString());
    // An own message that cannot go gets the failure mark.
    void failSend(const MessageInfo &record);
    // The IM sign-in ends: own messages still waiting for their turn go now, in order, before
    // the sign-out, never dropped unsent.
    void sendWaitingNow();
    // Nor are received messages the store called new but not announced yet, nor those of teams
    // not known yet.
    void dropUnannounced();
    // The team's kind is known: its messages held till now go on, to the room or as chat.
    void releaseTeamMessages(const QString &teamId);
    // `go` once no team's messages are held: at once, or after the last release. A drop of the
    // held messages drops it too.
    void afterHeldMessages(std::function<void()> go);
    // Holds the record and writes it to the store.
    void cacheMessage(const MessageInfo &msg);
    void onSdkSendAck(const nim::SendMessageArc &arc);

    // Receiving, recall and delete. The recall notice runs on the IM layer's thread, crosses to
    // the GUI thread and reaches the Messages `receiver` names.
    void onSdkMessageReceived(const nim::IMMessage &message);
    // The same with its body decoded already (on the IM layer's thread): `body` is
    // message.msg_body as text.
    void onSdkMessageReceived(const nim::IMMessage &message, const QString &body);
    void recallMessage(const QString &conversationId, const QString &msgId, bool isTeam);
    void deleteMessage(const QString &conversationId, const QString &msgId, bool isTeam);
    static void onSdkRecallNotify(int code, const std::list<nim::RecallMsgNotify> &notices,
                                  const std::function<Messages *()> &receiver);

    // History pages
    QList<MessageInfo> getLocalMessages(const QString &conversationId, int count);
    // The same with the store's rows read on its writer's thread: `answer` runs once, in a later
    // turn when the store is open (at once otherwise), unless `context` is gone by then.
    void startLoadLocalMessages(const QString &conversationId, int count, QObject *context,
                                std::function<void(const QList<MessageInfo> &)> answer);
    // The cached record of one message (its time and send status); an empty msgId when none.
    MessageInfo cachedMessage(const QString &conversationId, const QString &msgId) const;
    void fetchHistoryMessagesFromSDK(const QString &conversationId, int limit, bool isTeam);
    void fetchMoreHistoryMessagesFromSDK(const QString &conversationId, qint64 beforeTime,
                                         int limit, bool isTeam);
    // The user cleared the conversation, whose last message known is of `lastKnown`: history
    // read from the IM layer's log leaves out what is not newer than what was held, from now on
    // and after a restart.
    void markCleared(const QString &conversationId, const QDateTime &lastKnown);
    QDateTime clearedUpTo(const QString &conversationId);
    // The marks are read again at their next use, for whoever signs in next.
    void forgetClearMarks() { m_clearMarks.unload(); }
    // A message of the IM layer's log as the record of `conversationId`.
    MessageInfo historyMessageInfo(const nim::IMMessage &message,
                                   const QString &conversationId) const;

    // Keyword search over the store (or the held records) and the IM layer's log. The store is
    // searched on a thread of its own and the log on the IM layer's, so the merged hits, newest
    // first, come later with searchAnswered(ticket). A search started anew drops the answer of
    // the one before; a log that does not answer in time leaves the local hits.
    quint64 startSearch(const QString &keyword);
    // Starts the search as startSearch does, but reads the store on this thread, and returns the
    // local hits at once, newest first.
    QList<MessageInfo> searchMessages(const QString &keyword);

signals:
    void historyMessagesLoaded(const QString &conversationId);
    // The page of messages before the asked time, oldest first.
    void olderPageLoaded(const QString &conversationId, const QList<MessageInfo> &page,
                         bool hasMore);
    // A message for the chat: a received one, or an own call record or custom message, as held.
    void received(const MessageInfo &message);
    // A new message to announce: an own call record or custom message at its making; a received
    // one once the store has written it as a row it did not hold, so one the IM server hands on
    // again after a restart, stored already, is announced once. At once when no store keeps
    // messages.
    void newMessageArrived(const MessageInfo &message);
    void callInviteReceived(const QString &channelName, const QString &callType,
                            const QString &callerAccid, const QString &callerName);
    // An own message's send status changed ("sent" or "failed", msgstatus in core/Records.h); the
    // id is the one sendMessage gave back.
    void sendStatusChanged(const QString &conversationId, const QString &msgId,
                           const QString &status);
    void messageRecalled(const QString &conversationId, const QString &msgId, bool success);
    // `senderId` is whose message it was: ids are chosen by senders, so one id may be two messages.
    void remoteMessageRecalled(const QString &conversationId, const QString &msgId,
                               const QString &operatorNick, const QString &senderId = QString());
    // The answer of the search startSearch gave the ticket; never for one started anew since.
    void searchAnswered(quint64 ticket, const QString &keyword, const QList<MessageInfo> &found);

private:
    // send without the open log: the record of a send another road shows, or shows no one.
    MessageInfo sendNew(const QString &conversationId, const QString &content, MsgType type,
                        const QString &filePath = QString(), const QString &effect = QString(),
                        const QJsonObject &reply = QJsonObject(),
                        const QList<QString> &mentions = QList<QString>(), bool mentionAll = false);
    // The own message of `senderId` (the account it went from) under the id: ids are chosen by
    // senders, so a peer's message may carry it too and keeps its own status. sentAt: the time
    // the IM layer gave the message, when it names one; the session row shows that time, so the
    // held record takes it too.
    void setSendStatus(const QString &conversationId, const QString &senderId, const QString &msgId,
                       const QString &status, const QDateTime &sentAt = QDateTime());
    MessageInfo sendOverHttp(const QString &conversationId, const QString &content);
    // The time of a new own message (OwnSends::nextOwnTime).
    QDateTime nextOwnTime();
    // Hands the held record to the IM layer under its id.
    void submit(const MessageInfo &info, const QString &content, MsgType type,
                const QString &filePath, const QJsonObject &reply);
    // Runs `send`, a hand-over to the IM layer, behind the conversation's sends still waiting.
    void sendInTurn(const QString &conversationId, std::function<void()> send);
    void handleMessageReceived(const nim::IMMessage &message, const QString &body);
    // The user deleted the received message, or cleared its chat after it: the IM server hands
    // it on again until its push is acknowledged.
    bool removedByUser(const MessageInfo &record);
    // Where a record for the chat comes from: made here (an own call record or custom message),
    // or from the IM layer (a peer's, or an own one sent elsewhere or before a restart).
    enum class Origin { MadeHere, Received };
    // A record for the chat: to whoever shows it (the open log among them), and announced.
    void deliver(const MessageInfo &record, Origin origin);
    // The one place that decides when a record is announced (Arrivals): one made here at once, a
    // received one once the store says its row was new.
    void announceWhenNew(const MessageInfo &message, Origin origin);
    void handleRecallNotice(const nim::RecallMsgNotify &notice);
    void removeMessageCopies(const QString &conversationId, const QString &msgId);
    // The notice replaces one sender's recalled message in the held records and the store, in
    // its place; the row shows it when it was the last message. A message not held is only
    // removed.
    void keepRecallNotice(const QString &conversationId, const QString &senderId,
                          const QString &msgId, const QString &notice);
    // Only the sender recalls its message; in a team also an owner or manager.
    bool mayRecall(const nim::RecallMsgNotify &notice) const;
    void mergeHistoryIntoCache(const QList<MessageInfo> &messages);
    // A page of the log as records, what the user cleared left out.
    QList<MessageInfo> notCleared(const QString &conversationId,
                                  const std::list<nim::IMMessage> &answer);
    QString accid() const;
    // Each tells what the service learnt of a conversation and hands it to the conversation's
    // open log.
    void tellHistoryLoaded(const QString &conversationId);
    void tellOlderPage(const QString &conversationId, const QList<MessageInfo> &page, bool hasMore);
    void tellOwnRecall(const QString &conversationId, const QString &msgId, bool success);
    // The three roads with state of their own, bound here to the store and the IM layer.
    MessageSearch *makeSearch();
    Arrivals *makeArrivals();
    OwnSends *makeOwnSends();

    BackendClient *const m_backend;
    Session *const m_session;
    MessageRepository *const m_repository;
    const MessagesSeams m_seams;
    ClearMarks m_clearMarks;
    // Messages of teams not known yet to be a LAN room's or not, each to be handled again in the
    // order it came once the team is known: none of them is shown or kept before.
    QHash<QString, QList<std::function<void()>>> m_heldTeamMessages;
    QList<std::function<void()>> m_afterHeld;
    QPointer<ChatLog> m_openLog;
    MessageSearch *const m_search;
    Arrivals *const m_arrivals;
    OwnSends *const m_ownSends;
};
