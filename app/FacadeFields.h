#pragma once

#include "core/Records.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

class AiEventDecoder;
class ConversationChanges;
struct PreviewNotice;
class QNetworkAccessManager;
class QNetworkReply;
class QObject;
class QTimer;

namespace nim {
struct SessionData;
} // namespace nim

// NimService's named fields: each a reference to the state of the feature service that owns it,
// bound by the NimService constructor (app/NimService.cpp).
struct FacadeFields
{
    // Fields, in declaration order.
    // Back end: addresses, failover, sign-in and keep-online (core/BackendClient.cpp,
    // core/Session.cpp)
    QString &appKey;
    // Scheme, host and port of the wallet addresses; empty means the build setting.
    QString &walletOrigin;
    QString &baseUrl;
    QStringList &baseUrls;
    int &baseUrlIndex;
    int &consecutiveBaseSwitches;
    QString &loginAccount;
    QString &loginPassword;
    int &loginRetryCount;
    bool &sessionExpiredEmitted;
    // What the emitted expiry said, until a window has shown it: one built after the expiry
    // reads it here.
    QString &sessionExpiredMessage;
    QTimer *&keepOnlineTimer;
    // Conversation list refresh at the end of a turn (im/Conversations.cpp). The sessions changed
    // since the last merge wait with the timer and are merged alone when it ends; a refresh asked
    // from outside, a session without a row, too many changes or rows out of step with the
    // sessions read every session again.
    QTimer *&conversationRefreshTimer;
    std::vector<nim::SessionData> &changedSessions;
    bool &conversationRefreshReadsAll;
    // Device (sent with every back-end request) and IM SDK state (im/ImLink.cpp)
    QString &appVersion;
    QString &deviceId;
    bool &sdkInitialized;
    bool &sdkLoggedIn;
    // The IM engine client this service acts for: 0 is the program's. Tests bind a second
    // service to client 1 to sign a second account in beside the first; that service's SDK
    // calls act for its client and it keeps its messages in memory only.
    static constexpr int kProgramSdkClient = 0;
    int &sdkClient;
    // The signed-in user and the network
    UserInfo &currentUser;
    QNetworkAccessManager *&networkManager;
    // Conversations, friends and messages (im/)
    QList<ConversationInfo> &conversationList;
    // The rows of conversationList changed since a reader last looked; noted before each
    // conversationListChanged.
    ConversationChanges &conversationChanges;
    QList<FriendInfo> &friendList;
    QList<MessageInfo> &recentMessages;
    bool &conversationListBuilt;
    // conversationList holds what merges made of the sessions, in the merge's order. Whatever sets
    // rows from elsewhere or moves them out of that order clears it.
    bool &conversationRowsInStep;
    // Each row's pin and time as the last merge placed it, by conversation: a merge of changed
    // sessions finds their rows by it.
    QHash<QString, ConversationInfo> &conversationRowKeys;
    QMap<QString, QList<MessageInfo>> &messageCache;
    QHash<QString, MessageInfo> &storedLastMessages;
    // What a row shows in place of its last message once that message was recalled or the chat
    // cleared, until a message newer than `after` comes (im/Conversations.cpp).
    QHash<QString, PreviewNotice> &previewNotices;
    // The last older history page fetched, by conversation (im/MessageRepository.cpp)
    QMap<QString, QList<MessageInfo>> &olderPages;
    // AI bot stream (app/NimService_ai.cpp): the running reply, its decoder (the bytes not yet cut
    // into lines and the answer's bounds), the feature that started the latest stream and how
    // long one answer may take in all.
    static constexpr int kAiAnswerDeadlineMs = 120000;
    QNetworkReply *&aiStreamReply;
    AiEventDecoder &aiStreamDecoder;
    QPointer<QObject> &aiStreamStarter;
    int &aiAnswerDeadlineMs;
    // The bot's origin ("scheme://host[:port]"; empty means the build setting) and its key (empty
    // means the build setting), set at start-up from the key store or the environment. The key
    // is never logged.
    QString &aiBotOrigin;
    QString &aiBotKey;
    // The completion service of summaries, set like the bot's: origin and key, empty meaning the
    // build setting. The key is never logged.
    QString &aiCompletionOrigin;
    QString &aiCompletionKey;
    // The summary job: its conversation and a number that tells a replaced job's late steps apart
    QString &summaryConversation;
    quint64 &summaryJob;
    // Read marks (im/Conversations_ops.cpp)
    QSet<QString> &readConversations;
    // Teams (im/Teams.cpp)
    QList<TeamInfoData> &teamList;
    QMap<QString, TeamInfoData> &teamCache;
    // AI partners: names and accounts written by the start-up fetch and by the partner page's
    // list of all types; icon URLs by every partner list, emptied when the partner page reloads
    // its tabs. The pages read them.
    QMap<QString, QString> &aiPartnerNames;
    QSet<QString> &aiPartnerAccids;
    QMap<QString, QString> &aiPartnerIcons;
    // Name cards (im/Contacts.cpp)
    QMap<QString, QString> &avatarCache;
    QMap<QString, QString> &nameCache;
    QSet<QString> &requestedNameCards;
    // Team members and their nicknames (im/Teams.cpp)
    QMap<QString, QList<TeamMemberData>> &teamMembers;
    QMap<QString, QMap<QString, QString>> &teamMemberNicks;
};
