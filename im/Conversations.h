#pragma once

#include "core/Records.h"
#include "im/ConversationChanges.h"
#include "im/PreviewNotice.h"
#include "im/TeamRouter.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <list>
#include <optional>
#include <vector>

class QTimer;
class Session;

namespace nim {
struct SessionData;
}

// What the conversation list reads and asks of the IM side, the message records, the teams and
// the name cards around it, asked at each use.
struct ConversationsSeams
{
    // The IM engine client the sessions are read for (0: the program's).
    std::function<int()> sdkClient = [] { return 0; };
    // The IM sign-in has succeeded; pin, mute, read marks and delete are not sent before it.
    std::function<bool()> sdkLoggedIn = [] { return false; };
    // The message records previews and mentions are read from: the cached messages by
    // conversation, the latest ones received, and the last stored message of each conversation.
    std::function<const QMap<QString, QList<MessageInfo>> &()> messageCache =
        []() -> const QMap<QString, QList<MessageInfo>> & {
        static const QMap<QString, QList<MessageInfo>> none;
        return none;
    };
    std::function<const QList<MessageInfo> &()> recentMessages =
        []() -> const QList<MessageInfo> & {
        static const QList<MessageInfo> none;
        return none;
    };
    // The newest record of a conversation that is no tip (MessageRepository::latestSaid).
    std::function<std::optional<MessageInfo>(const QString &conversationId)> latestSaid =
        [](const QString &) { return std::optional<MessageInfo>(); };
    std::function<const QHash<QString, MessageInfo> &()> storedLastMessages =
        []() -> const QHash<QString, MessageInfo> & {
        static const QHash<QString, MessageInfo> none;
        return none;
    };
    // The time up to which the user cleared a conversation (Messages::clearedUpTo); invalid when
    // never.
    std::function<QDateTime(const QString &conversationId)> clearedUpTo = [](const QString &) {
        return QDateTime();
    };
    // The newest stored message of a conversation that is no tip; nullopt when none is stored.
    std::function<std::optional<MessageInfo>(const QString &conversationId)> storedLatestSaid =
        [](const QString &) { return std::optional<MessageInfo>(); };
    // Drops every message of one conversation, stored ones included; false when the store did
    // not clear them.
    std::function<bool(const QString &conversationId)> clearMessages = [](const QString &) {
        return false;
    };
    // Teams: the cached name (nullopt when the team is not cached), a team found by the IM
    // layer kept, the name asked at once, the server asked for a team's information, and its
    // members fetched.
    std::function<std::optional<QString>(const QString &teamId)> cachedTeamName =
        [](const QString &) { return std::optional<QString>(); };
    std::function<void(const QString &teamId, const TeamInfoData &info)> keepTeam =
        [](const QString &, const TeamInfoData &) {};
    std::function<QString(const QString &teamId)> teamName = [](const QString &) {
        return QString();
    };
    std::function<void(const QString &teamId)> fetchTeamInfo = [](const QString &) {};
    // Whether a team is a LAN room's (Teams::teamKind): only an ordinary team has a row. A team
    // not known yet gets its row once it is known for one, at a refresh asked then.
    std::function<TeamKind(const QString &teamId)> teamKind = [](const QString &teamId) {
        return teamrouter::isRoomTeam(teamId) ? TeamKind::Room : TeamKind::Ordinary;
    };
    std::function<void(const QString &teamId)> fetchTeamMembers = [](const QString &) {};
    // Contacts: the friends, an AI partner's name, the name and picture of a user's card, and
    // the cards asked of the IM layer.
    std::function<const QList<FriendInfo> &()> friends = []() -> const QList<FriendInfo> & {
        static const QList<FriendInfo> none;
        return none;
    };
    std::function<QString(const QString &accid)> partnerName = [](const QString &) {
        return QString();
    };
    std::function<QString(const QString &accid)> cardName = [](const QString &) {
        return QString();
    };
    std::function<QString(const QString &accid)> cardAvatar = [](const QString &) {
        return QString();
    };
    std::function<void(const QList<QString> &accids)> fetchNameCards = [](const QList<QString> &) {
    };
};

// The conversation list: the merge of the IM layer's recent sessions, the refresh at the end of
// the turn that brought session changes, previews from the message records and their notices,
// mentions, read marks, and the operations on single rows (pin, do-not-disturb, delete, clear
// history).
class Conversations : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Conversations)

public:
    explicit Conversations(Session *session, const ConversationsSeams &seams = ConversationsSeams(),
                           QObject *parent = nullptr);
    ~Conversations() override;

    // Session changes reach the service on the GUI thread; the sessions changed in one turn are
    // merged as it ends.
    void onSdkSessionChanged(int code, const nim::SessionData &data, int totalUnread);
    void fetchConversationList();
    void requestConversationListRefresh();
    void refreshConversationPreviews();
    QList<ConversationInfo> getConversationList() const { return m_conversationList; }
    QString ensureFriendConversation(const FriendInfo &friendInfo);
    // A team the user made or was added to has a row at once, before any message in it; a LAN
    // room's team never has one.
    QString ensureTeamConversation(const TeamInfoData &team);
    bool isMentionedInLatestMessage(const QString &conversationId) const;
    // The conversations for which isMentionedInLatestMessage holds, found in one pass.
    QSet<QString> mentionedConversations() const;
    // The row's preview becomes `text` while no message newer than `after` is known; the list
    // hears of it at once.
    void showPreviewNotice(const QString &conversationId, const QString &text,
                           const QDateTime &after);
    // A message the chat was handed, received or an own card, whose session the row took
    // already: the row shows it at once. The IM layer may announce a message's session before the
    // message itself, and a card's session names no more than its kind, so the merge read the
    // message before it.
    void followMessage(const MessageInfo &message);
    // A recalled message sent at `sentAt`: when it was the row's last one, the notice replaces it.
    void noteRecalledMessage(const QString &conversationId, const QDateTime &sentAt,
                             const QString &notice);
    // The preview of a row whose last message is of `lastTime`: the notice while it stands.
    QString previewAfterNotice(const QString &conversationId, const QDateTime &lastTime,
                               const QString &preview);
    // Names and pictures of the name cards copied into the one-to-one rows.
    void applyUserInfoToConversations();
    // The friends' names for the one-to-one rows named before the friend list came (by their id);
    // a row named otherwise keeps its name.
    void applyFriendNames();

    void stickTopConversation(const QString &conversationId, bool stick, bool isTeam);
    void setConversationDoNotDisturb(const QString &conversationId, bool muted, bool isTeam);
    void markConversationRead(const QString &conversationId);
    void resetUnreadCount(const QString &conversationId);
    // Answered by teamOperationResult.
    void deleteConversation(const QString &conversationId, bool isTeam);
    void clearChatHistory(const QString &conversationId, bool isTeam);
    // The store's last messages read back at sign-in: the rows are read again against them, and a
    // recalled last message reads as its notice again, until a newer one comes.
    void restoreStoredPreviews(const QHash<QString, MessageInfo> &lastMessages);
    // The rows, their keys, the changes waiting and the notices gone, as a sign-out leaves them.
    void clear();
    // The server named a team: its row, if there is one, takes the name.
    void renameRow(const QString &conversationId, const QString &name);
    // Held messages changed under the rows: the next refresh reads every session again.
    void markRowsOutOfStep() { m_conversationRowsInStep = false; }
    // A peer's message came in: the user's reset of the row's unread count ends, and a session
    // merged as read since takes its count again.
    void endReadMark(const QString &conversationId);

signals:
    void conversationListLoaded();
    void conversationListChanged();
    // The rows noted as changed during one event-loop turn, announced once at its end, whoever
    // noted them. Empty: every row may have changed (sessions read into an empty list, a
    // sign-out), so a reader reads the whole list again.
    void rowsChanged(const QStringList &ids);
    void teamOperationResult(bool success, const QString &msg);

private:
    friend class NimService; // binds its named fields to this state

    void mergeSessionList(int code, const std::list<nim::SessionData> &sessions);
    void startConversationRefreshTimer();
    // The session waits for the refresh at the end of the turn.
    void queueChangedSession(const nim::SessionData &data);
    // The end of the turn that brought session changes: the changed sessions merged alone, or a
    // fetch of every session.
    void refreshChangedConversations();
    void mergeChangedSessions(const std::vector<nim::SessionData> &sessions);
    // What a row shows of its session, and what an update changed in a row the list has.
    struct SessionValues;
    struct RowUpdate;
    SessionValues sessionValues(const QString &id, const nim::SessionData &session);
    RowUpdate updateRow(ConversationInfo &row, const SessionValues &values);
    // Keeps or drops the session a merge read as read (see m_countsHeldWhileRead).
    void holdCountWhileRead(const nim::SessionData &session);
    qsizetype rowIndexOf(const QString &conversationId) const;
    // The newest message of the conversation that is no tip, what its mention mark reads: the
    // records held, or while none is held, its last stored message; an empty record when none.
    MessageInfo latestOf(const QString &conversationId) const;
    QString accid() const;
    // The first note of a turn queues announceRows to its end.
    void announceRowsLater();
    void announceRows();

    Session *const m_session;
    const ConversationsSeams m_seams;
    QList<ConversationInfo> m_conversationList;
    // The rows of m_conversationList changed since a reader last looked; noted before each
    // conversationListChanged and announced by rowsChanged.
    ConversationChanges m_conversationChanges;
    // The revision rowsChanged last announced up to, and whether an announcement is queued.
    quint64 m_announcedRevision = 0;
    bool m_rowsAnnouncePending = false;
    bool m_conversationListBuilt = false;
    // m_conversationList holds what merges made of the sessions, in the merge's order. Whatever
    // sets rows from elsewhere or moves them out of that order clears it.
    bool m_conversationRowsInStep = false;
    // Each row's pin and time as the last merge placed it, by conversation: a merge of changed
    // sessions finds their rows by it.
    QHash<QString, ConversationInfo> m_conversationRowKeys;
    QHash<QString, PreviewNotice> m_previewNotices;
    // Conversations the user reset: merges keep their rows at 0 until a newer message arrives.
    QSet<QString> m_readConversations;
    // The last session of each of them merged while it was read with a count above 0. The IM
    // layer announces a message's session before the message itself, and a merge may run between
    // the two: the count it held back is merged again when the message ends the read mark.
    std::vector<nim::SessionData> m_countsHeldWhileRead;
    // The refresh at the end of the turn, or at the frame's tick during a burst. The sessions
    // changed since the last merge wait with the timer and are merged alone when it fires; a
    // refresh asked from outside, a session without a row, too many changes or rows out of step
    // with the sessions read every session again.
    QTimer *m_conversationRefreshTimer = nullptr;
    std::vector<nim::SessionData> m_changedSessions;
    bool m_conversationRefreshReadsAll = false;
};
