#pragma once

#include "core/Records.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <list>
#include <memory>
#include <vector>

class AccountApi;
class AiEventDecoder;
class AiStream;
class BackendClient;
class CallSignaling;
class Contacts;
class ConversationChanges;
class Conversations;
struct ConversationsSeams;
class ImLink;
class MemoApi;
class MessageRepository;
class MessageStore;
class Messages;
struct PreviewNotice;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;
class Session;
class Summaries;
struct SummariesSeams;
class Teams;
struct TeamsSeams;
class WalletApi;

namespace Json {
class Value;
}

namespace nim {
struct IMMessage;
struct QueryMsglogResult;
struct RecallMsgNotify;
struct SendMessageArc;
struct SessionData;
struct TeamEvent;
} // namespace nim

// The one object through which pages reach the IM SDK and the back end. Its methods are
// implemented in the folder of the feature they belong to (core/, im/, calls/, ...).
class NimService : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(NimService)

public:
    static NimService *instance();
    // Instance slot of this process among the same user's running instances (-1 before the first
    // service object exists), and the device id stored for that slot.
    static int instanceSlot();
    static QString processDeviceId();

    explicit NimService(QObject *parent = nullptr);
    ~NimService() override;

    // IM SDK set-up and connection (im/NimService_sdk.cpp)
    bool initSDK();
    void setupSDKCallbacks();
    void doSDKLogin();
    void cleanup();
    // Voice clips (im/NimService_audio.cpp)
    void initAudio();
    void cleanupAudio();
    // Records a clip until stopVoiceCapture(); voiceRecordFinished brings its file.
    bool startVoiceCapture();
    void stopVoiceCapture();
    void playVoice(const QString &filePath);
    // Call signalling: the registrations, whose notices reach this object through
    // CallSignaling, and the requests (calls/CallSignaling.cpp)
    void registerSignalingCallbacks();
    bool sendCallInvite(const QString &toAccid, const QString &channelName, const QString &callType,
                        const QString &callerName);
    void acceptCallInvite(const QString &channelId, const QString &callerAccid,
                          const QString &requestId, const QString &nertcChannelName);
    void rejectCallInvite(const QString &channelId, const QString &callerAccid,
                          const QString &requestId);
    void hangupCall(const QString &channelId);
    // IM SDK notices. Session changes (im/NimService_conversations.cpp) reach the registering
    // service on the GUI thread; team events (im/Teams.cpp) run on the SDK's thread and cross to
    // the program's service's Teams on the GUI thread themselves.
    void onSdkSessionChanged(int code, const nim::SessionData &data, int totalUnread);
    static void onSdkTeamEvent(const nim::TeamEvent &event);
    // Lists fetched after the SDK login: conversations (im/NimService_conversations.cpp), teams
    // (im/NimService_teams.cpp)
    void fetchConversationList();
    void fetchTeamList();

    // Messages: sending (im/NimService_send.cpp), receiving, recall and delete
    // (im/NimService_receive.cpp). The recall notice runs on the SDK's thread; received
    // messages and send answers reach the registering service on the GUI thread.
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
    void cacheMessage(const MessageInfo &msg);
    void recallMessage(const QString &conversationId, const QString &msgId, bool isTeam);
    void deleteMessage(const QString &conversationId, const QString &msgId, bool isTeam);
    static void onSdkRecallNotify(int code, const std::list<nim::RecallMsgNotify> &notices);
    void onSdkMessageReceived(const nim::IMMessage &message);
    void onSdkSendAck(const nim::SendMessageArc &arc);
    // Memos (ai/NimService_memo.cpp): a text saved as a memo; answers with memoSaved.
    void saveMemo(const QString &title, const QString &content);
    // Memo folders and memos. Loads answer only on success; changes answer with
    // memoOperationResult. A folder id of 0 or below lists memos of no particular folder.
    void fetchMemoFolders();
    void fetchMemoList(int pageNum, int pageSize, int folderId, const QString &keyWord);
    void fetchMemoDetail(int memoId);
    void addMemo(int folderId, const QString &title, const QString &summary, const QString &detail);
    void updateMemo(int memoId, int folderId, const QString &title, const QString &summary,
                    const QString &detail);
    void deleteMemo(int memoId);
    void addMemoFolder(const QString &folderName);
    void updateMemoFolder(int folderId, const QString &folderName);
    void deleteMemoFolder(int folderId);
    // AI-circle posts (ai/NimService_diary.cpp): the list answers only on success; changes answer
    // with diaryOperationResult. A delete is sent once.
    void fetchDiaryList(int pageNum, int pageSize);
    void publishDiary(const QString &content, const QList<int> &imgIds);
    void replyDiary(int commentId, const QString &content);
    void deleteDiary(int id);
    // AI bot stream (ai/NimService_ai.cpp): one stream for the whole program; a start ends the
    // running one without a signal. `owner` is the feature that starts it; the stream signals
    // speak for aiStreamOwner() until the next start.
    void startAiStream(const QString &prompt, QObject *owner = nullptr);
    void abortAiStream();
    QObject *aiStreamOwner() const { return aiStreamStarter; }
    // The chat AI panel's scenes from the back end's dictionary; answered by aiDictListLoaded.
    void fetchAiScenes();
    // Conversation summaries (ai/NimService_summary.cpp): one job at a time, a new call replaces
    // the running one, whose late answers are dropped. count is kept to 1 ... 1000; peerName
    // labels the peer's lines of a one-to-one conversation. Answers with summaryProgress and
    // summaryFinished.
    void summarizeConversation(const QString &conversationId, bool isTeam, int count,
                               const QString &peerName);
    // The conversation the summary signals currently speak for: the latest job's.
    QString summaryConversationId() const { return summaryConversation; }
    // Conversation list (im/NimService_conversations.cpp)
    void refreshConversationPreviews();
    QList<ConversationInfo> getConversationList() const;
    void requestConversationListRefresh();
    QString ensureFriendConversation(const FriendInfo &friendInfo);
    bool isMentionedInLatestMessage(const QString &conversationId) const;
    // The row's preview becomes `text` while no message newer than `after` is known; the list
    // hears of it at once.
    void showPreviewNotice(const QString &conversationId, const QString &text,
                           const QDateTime &after);
    // A recalled message sent at `sentAt`: when it was the row's last one, the notice replaces it.
    void noteRecalledMessage(const QString &conversationId, const QDateTime &sentAt,
                             const QString &notice);
    // The preview of a row whose last message is of `lastTime`: the notice while it stands.
    QString previewAfterNotice(const QString &conversationId, const QDateTime &lastTime,
                               const QString &preview);
    // The conversations for which isMentionedInLatestMessage holds, found in one pass.
    QSet<QString> mentionedConversations() const;
    // Conversation operations (im/NimService_conversationops.cpp)
    void stickTopConversation(const QString &conversationId, bool stick, bool isTeam);
    void setConversationDoNotDisturb(const QString &conversationId, bool muted, bool isTeam);
    void markConversationRead(const QString &conversationId);
    void resetUnreadCount(const QString &conversationId);
    void deleteConversation(const QString &conversationId, bool isTeam);
    void clearChatHistory(const QString &conversationId, bool isTeam);
    // Connected to userInfoFetched by the constructor.
    void applyUserInfoToConversations();
    // Team information the conversation list needs (im/NimService_teams.cpp)
    QString getTeamName(const QString &teamId);
    void fetchTeamMembers(const QString &teamId);
    // History pages and message search (im/NimService_history.cpp, im/NimService_search.cpp)
    QList<MessageInfo> getLocalMessages(const QString &conversationId, int count);
    // The cached record of one message (its time and send status); an empty msgId when none.
    MessageInfo cachedMessage(const QString &conversationId, const QString &msgId) const;
    void fetchHistoryMessagesFromSDK(const QString &conversationId, int limit, bool isTeam);
    void fetchMoreHistoryMessagesFromSDK(const QString &conversationId, qint64 beforeTime,
                                         int limit, bool isTeam);
    QList<MessageInfo> searchMessages(const QString &keyword);
    // Teams (im/NimService_teams.cpp, im/NimService_teamops.cpp)
    QList<TeamMemberData> getTeamMembers(const QString &teamId) const;
    QString getTeamMemberNick(const QString &teamId, const QString &accid) const;
    int getMyTeamMemberType(const QString &teamId) const;
    void createTeam(const QString &name, const QList<QString> &memberAccids);
    void quitTeam(const QString &teamId);
    void updateTeamName(const QString &teamId, const QString &name);
    void updateTeamAnnouncement(const QString &teamId, const QString &announcement);
    void setTeamMute(const QString &teamId, bool mute);
    void updateSelfTeamNick(const QString &teamId, const QString &nick);
    void applyJoinTeam(const QString &teamId, const QString &message,
                       const std::function<void(bool joined, int code)> &done);
    // LAN-room teams (creation: im/NimService_teamops.cpp; the rest:
    // im/NimService_intranetteam.cpp)
    void
    createTeamForIntranet(const QString &name,
                          const std::function<void(bool success, const QString &teamId)> &callback);
    void sendIntranetTeamText(const QString &teamId, const QString &text,
                              const QString &serverExtension, const QString &clientMsgId);
    void sendIntranetTeamImage(const QString &teamId, const QString &imagePath,
                               const QString &serverExtension, const QString &clientMsgId);
    void queryIntranetTeamMessages(const QString &teamId, int limit);

    // The feature services this object fronts
    BackendClient *backend() const { return m_backend; }
    Session *session() const { return m_session; }
    AccountApi *account() const { return m_account; }
    CallSignaling *signaling() const { return m_signaling; }
    WalletApi *wallet() const { return m_wallet; }
    MemoApi *memos() const { return m_memos; }
    AiStream *aiStream() const { return m_aiStream; }
    Summaries *summaries() const { return m_summaries; }
    Contacts *contacts() const { return m_contacts; }
    Teams *teams() const { return m_teams; }
    ImLink *imLink() const { return m_imLink; }
    Messages *messages() const { return m_messages; }
    MessageRepository *messageRepository() const { return m_messageRepository; }
    Conversations *conversations() const { return m_conversations; }

    // REST transport (core/BackendClient.cpp)
    QNetworkRequest buildRequest(const QString &path) const;
    QNetworkRequest buildLoginRequest(const QString &path) const;
    QString buildDeviceInfo() const;
    void switchToNextBaseUrl();
    // Seams for tests and deployments: the service takes ownership of the manager.
    void setNetworkManager(QNetworkAccessManager *manager);
    void setBaseUrls(const QStringList &urls);

    // HTTP login, keep-online and logout (core/Session.cpp)
    void login(const QString &account, const QString &password);
    void loginByCode(const QString &username, const QString &code);
    void processLoginJson(const QJsonObject &json);
    void startKeepOnline();
    void stopKeepOnline();
    void logout();
    // The session's user record back to a fresh one, and its logged-in state, for a window
    // whose session ended under it.
    void resetCurrentUser();
    void setLoggedIn(bool loggedIn);

    // Registration, verification codes and passwords (core/AccountApi.cpp)
    void sendLoginCode(const QString &account);
    void fetchImageCaptcha(const QString &bizType);
    void sendRegisterCode(const QString &username, const QString &code, const QString &codeId);
    void registerAccount(const QString &username, const QString &code);
    void resetPassword(const QString &username, const QString &code, const QString &newPassword,
                       const QString &confirmPassword);
    void setLoginPassword(const QString &password, const QString &confirmPassword);
    // Profile, uploads and update check (core/AccountApi.cpp)
    void fetchUserProfile();
    void improveProfile(const QString &nickname, int gender, const QString &icon,
                        const QString &area);
    void updateUserProfile(const QString &nickname, const QString &gender, const QString &area,
                           const QString &sign, const QString &introduction);
    void updateAvatar(const QString &url);
    void changePassword(const QString &oldPassword, const QString &newPassword);
    void uploadFile(const QString &filePath);
    void checkAppUpdate();
    // Writes the user's own name card into the IM SDK (im/NimService_namecards.cpp)
    void syncMyInfoToSDK();
    // Contacts (im/NimService_contacts.cpp)
    void fetchFriendList();
    // A longer friend list is refused whole rather than cut: a cut list would show contacts as
    // removed. Far above any real account's list.
    static constexpr int kMaxFriendListEntries = 5000;
    QList<FriendInfo> getFriendList() const;
    QList<FriendInfo> searchFriends(const QString &keyword) const;
    void addFriend(const QString &accid, const QString &noteName, const QString &remark,
                   int addMethod);
    void searchUser(const QString &keyword);
    void deleteFriend(const QString &friendId);
    void addToBlacklist(const QString &friendId);
    void removeFromBlacklist(const QString &friendId);
    void updateFriend(int friendId, const QString &noteName, const QString &remark,
                      const QStringList &phoneList, const QStringList &emailList);
    void saveSummaryToContactRemark(const QString &accid, const QString &summary);
    // What the back end stores of a friend; answered by contactDetailsLoaded.
    void fetchContactDetails(const QString &accid);
    // User info lookup and name cards (im/NimService_namecards.cpp)
    void fetchUserInfoFromSDK(const QList<QString> &accids);
    void fetchSenderInfoForConversation(const QString &conversationId);
    QString getDisplayName(const QString &accid) const;
    QString getAvatarUrl(const QString &accid) const;
    // getAvatarUrl of many ids in one pass over the lists; ids without a picture are left out.
    // A caller that already read the ids' own conversation rows, and found no picture there,
    // skips the walk over every conversation.
    enum class AvatarSearch { FriendsAndRows, FriendsOnly };
    QHash<QString, QString> avatarUrls(const QStringList &accids,
                                       AvatarSearch search = AvatarSearch::FriendsAndRows) const;

    // Devices, bindings, account number, real-name verification, keywords
    // (core/AccountApi.cpp)
    void logoutDevice(int id);
    void unbindDevice(int id);
    void bindPhone(const QString &phone, const QString &code);
    void bindEmail(const QString &email, const QString &code);
    void unbindPhone(int id);
    void unbindEmail(int id);
    void sendBindPhoneCode(const QString &phone);
    void sendBindEmailCode(const QString &email);
    void setAccount(const QString &account);
    void fetchDevices();
    void fetchPhoneList();
    void fetchEmailList();
    void initAlipayAuth(const QString &name, const QString &idNo);
    void queryAlipayAuthResult(const QString &certifyId, const QString &name, const QString &idNo);
    void fetchUserKeywords();
    void setUserKeywords(const QStringList &keywords);
    // Wallet and membership (account/NimService_wallet.cpp): single requests on the network
    // manager to the fixed wallet addresses under walletOrigin, each answered by its signal.
    void fetchWalletBalance();
    void fetchCoinConfigs();
    void createRechargeOrder(const QString &type, const QString &phone);
    void fetchBillList(int pageNum, int pageSize);
    void fetchAiVoicePrice(const QString &accid);
    void fetchMemberConfigs();
    void createMemberOrder(const QString &type, const QString &phone);
    void queryPaymentOrder(const QString &orderId);

private:
    // Built first, so the fields below can stand for their state.
    BackendClient *const m_backend;
    Session *const m_session;
    AccountApi *const m_account;
    CallSignaling *const m_signaling;
    WalletApi *const m_wallet;
    MemoApi *const m_memos;
    AiStream *const m_aiStream;
    Summaries *const m_summaries;
    Contacts *const m_contacts;
    Teams *const m_teams;
    ImLink *const m_imLink;
    MessageRepository *const m_messageRepository;
    Messages *const m_messages;
    Conversations *const m_conversations;

public:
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
    // Conversation list refresh debounce (im/Conversations.cpp). The sessions changed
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
    // AI bot stream (ai/NimService_ai.cpp): the running reply, its decoder (the bytes not yet cut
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

signals:
    // Sign-in and session
    void loginSuccess();
    void loginFailed(const QString &reason);
    void logoutSuccess();
    void connectionStatusChanged(bool connected);
    // IM SDK
    void nimSDKLoginSuccess();
    void nimSDKLoginFailed(const QString &reason);
    // Session expiry
    void sessionExpired(const QString &msg);
    // Voice clips
    void voiceRecordFinished(const QString &filePath, int duration);
    // Registration, codes, passwords
    void verifyCodeSent(bool success, const QString &msg);
    void registerResult(bool success, const QString &msg);
    void imageCaptchaLoaded(bool success, const QString &imageBase64, const QString &codeId,
                            const QString &msg);
    void registerCodeSent(bool success, const QString &msg);
    void passwordResetResult(bool success, const QString &msg);
    void loginPasswordSet(bool success, const QString &msg);
    void passwordChanged(bool success, const QString &msg);
    // Profile, uploads, update
    void profileImproved(bool success, const QString &msg);
    void userInfoUpdated(bool success, const QString &msg);
    void userProfileLoaded(bool success, const QString &avatarUrl, const QString &msg);
    void fileUploaded(bool success, const QString &url, const QString &msg);
    void appUpdateChecked(bool hasNew, const QString &version, const QString &url,
                          const QString &desc);
    // Account settings
    void devicesLoaded(bool success, const QJsonArray &devices, const QString &msg);
    void deviceOperationResult(bool success, const QString &msg);
    void phoneListLoaded(bool success, const QJsonArray &phones, const QString &msg);
    void emailListLoaded(bool success, const QJsonArray &emails, const QString &msg);
    void bindResult(bool success, const QString &msg);
    void bindCodeSent(bool success, const QString &msg);
    void accountSetResult(bool success, const QString &msg);
    void alipayAuthInited(bool success, const QString &certifyId, const QString &authUrl,
                          int certStatus, const QString &msg);
    void alipayAuthResultReady(bool passed, const QString &msg);
    void userKeywordsLoaded(bool success, const QStringList &keywords);
    void userKeywordsSaved(bool success, const QString &msg);
    // History
    void historyMessagesLoaded(const QString &conversationId);
    void moreHistoryMessagesLoaded(const QString &conversationId, int count, bool hasMore);
    // Messages
    void messageReceived(const QString &conversationId, const QString &content,
                         const QString &type, int duration = 0, bool isSelf = false,
                         const QString &msgId = QString(), const QString &senderId = QString(),
                         const QString &effect = QString(), const QJsonObject &reply = QJsonObject());
    void callInviteReceived(const QString &channelName, const QString &callType,
                            const QString &callerAccid, const QString &callerName);
    // An own message's send status changed ("sent" or "failed", msgstatus in core/Records.h); the
    // id is the one sendMessage gave back.
    void sendStatusChanged(const QString &conversationId, const QString &msgId,
                           const QString &status);
    void messageRecalled(const QString &conversationId, const QString &msgId, bool success);
    void remoteMessageRecalled(const QString &conversationId, const QString &msgId,
                               const QString &operatorNick);
    // LAN-room teams
    void teamMessageSendResult(const QString &teamId, const QString &clientMsgId, bool ok);
    void intranetTeamMessagesFetched(const QString &teamId, const QList<IntranetRawMsg> &msgs);
    // Conversations
    void conversationListLoaded();
    void conversationListChanged();
    // User cards
    void userInfoFetched();
    // Contacts
    void friendListLoaded();
    void friendListChanged();
    void addFriendResult(bool success, const QString &msg);
    void removeFriendResult(bool success, const QString &msg);
    void searchUserResult(bool success, const QString &accid, const QString &nickname,
                          const QString &msg);
    void friendInfoUpdated(bool success, const QString &message);
    // found is false when the back end has no details of that friend or did not answer.
    void contactDetailsLoaded(const QString &accid, bool found, const QString &noteName,
                              const QString &remark, const QStringList &phones,
                              const QStringList &emails);
    void contactRemarkSaved(bool success, const QString &message);
    // Teams
    void teamListChanged();
    void teamInfoLoaded(const QString &teamId, const TeamInfoData &info);
    void teamMembersLoaded(const QString &teamId, const QList<TeamMemberData> &members);
    void teamOperationResult(bool success, const QString &msg);
    void teamNickUpdated(bool success, const QString &msg);
    // Voice calls (calls/CallSignaling.cpp)
    void signalingCallReceived(const QString &channelId, const QString &channelName,
                               const QString &callType, const QString &callerAccid,
                               const QString &callerName, const QString &requestId,
                               const QString &nertcChannelName, const QString &nertcToken);
    void callInviteSuccess(const QString &channelName, const QString &signalingChannelId);
    void callAccepted(const QString &channelId, const QString &fromAccid);
    void callRejected(const QString &channelId, const QString &fromAccid);
    void callEnded(const QString &channelId, const QString &fromAccid);
    // AI scenes and the AI bot stream (ai/NimService_ai.cpp), summaries, memos and diary
    void aiDictListLoaded(const QVariantList &items);
    void aiStreamChunk(const QString &text);
    // The answer passed its bound (AiEventDecoder): the stream was ended after its last chunk
    // and aiStreamFinished follows.
    void aiStreamTruncated();
    void aiStreamFinished();
    void aiStreamError(const QString &message);
    // A running stream was ended by abortAiStream or by a later start; aiStreamOwner() still
    // names the feature that started it.
    void aiStreamAborted();
    void summaryProgress(const QString &text);
    void summaryFinished(bool success, const QString &result);
    void memoSaved(bool success, const QString &message);
    void memoFoldersLoaded(const QJsonArray &folders);
    void memoListLoaded(const QJsonArray &memos);
    void memoDetailLoaded(const QJsonObject &memo);
    void memoOperationResult(bool success, const QString &msg);
    void diaryListLoaded(const QJsonArray &diaries);
    // Declared for the post detail; nothing asks for it.
    void diaryDetailLoaded(const QJsonObject &diary);
    void diaryOperationResult(bool success, const QString &msg);
    // Wallet and membership
    void walletBalanceLoaded(int coins, int diamonds);
    // The balance could not be read: a failure, not an empty wallet.
    void walletBalanceFailed(const QString &msg);
    void aiVoicePriceLoaded(bool success, double price);
    void coinConfigsLoaded(bool success, const QJsonArray &packs, const QString &msg);
    void memberConfigsLoaded(bool success, const QJsonArray &configs, const QString &msg);
    void memberOrderCreated(bool success, const QString &payInfo, const QString &msg);
    void rechargeOrderCreated(bool success, const QString &payInfo, const QString &msg);
    void paymentOrderQueried(bool success, const QString &orderId, const QString &status,
                             const QString &msg);
    void billListLoaded(bool success, const QJsonArray &bills, const QString &msg);

private:
    // Each feature service's signals re-emitted as this object's (its forwarder file)
    void wireWallet();
    void wireMemos();
    void wireAiStream();
    void wireSummaries();
    void wireContacts();
    // The program's message store; null for a service bound to another IM client
    // (im/NimService_sdk.cpp)
    MessageStore *messageStore() const;
    // The IM link's signals re-emitted as this object's (im/NimService_sdk.cpp)
    void wireImLink();
    // Messages and their records, re-emitted (im/NimService_send.cpp)
    void wireMessages();
    // What the conversation list reads of the message records, teams and name cards, and its
    // signals re-emitted (im/NimService_conversations.cpp)
    ConversationsSeams conversationsSeams();
    void wireConversations();
    // What teams read and ask of the IM side and the conversation rows, and their signals
    // re-emitted (im/NimService_teams.cpp)
    TeamsSeams teamsSeams();
    void wireTeams();

    // What summaries read of the IM layer: history pages and the names of senders
    // (ai/NimService_summary.cpp)
    SummariesSeams summariesSeams();

    // The feature services' signals re-emitted as this object's, connected first
    // (core/NimService_login.cpp, core/NimService_account.cpp, calls/NimService_signaling.cpp)
    void wireSession();
    void wireAccount();
    void wireSignaling();
};
