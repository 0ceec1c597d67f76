#pragma once

#include "app/AiFront.h"
#include "app/CallFront.h"
#include "app/ContactFront.h"
#include "app/ConversationFront.h"
#include "app/FacadeFields.h"
#include "app/ImFront.h"
#include "app/MessageFront.h"
#include "app/SessionFront.h"
#include "app/TeamFront.h"
#include "app/WalletFront.h"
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
class AiStream;
class BackendClient;
class CallSignaling;
class Contacts;
class Conversations;
class ImLink;
struct ImServices;
class MemoApi;
class MessageRepository;
class MessageStore;
class Messages;
class Session;
class Summaries;
struct SummariesSeams;
class Teams;
class WalletApi;

// The façade over the feature services, for the names the program keeps: it builds and owns the
// services and hands them out. Its forwarders are declared on the feature bases it inherits
// (app/<Feature>Front.h, defined in app/NimService_<feature>.cpp); the bases hold the services
// (built in that order) and FacadeFields the references to their named state. New code takes the
// services it uses.
class NimService :
    public QObject,
    public SessionFront,
    public CallFront,
    public WalletFront,
    public AiFront,
    public ContactFront,
    public TeamFront,
    public ImFront,
    public MessageFront,
    public ConversationFront,
    public FacadeFields
{
    Q_OBJECT
    Q_DISABLE_COPY(NimService)

public:
    static NimService *instance();
    // Instance slot of this process among the same user's running instances (-1 until taken), and
    // the device id stored for that slot.
    static int instanceSlot();
    static QString processDeviceId();
    // The first service object takes the slot when built, unless deferred: the real start takes it
    // once the sign-in window's first frame is up, since locking the slot syncs a file to disk.
    static void setInstanceSlotDeferred(bool deferred);
    // Takes the slot unless taken, and gives this object the slot's device id.
    void takeInstanceSlot();

    explicit NimService(QObject *parent = nullptr);
    ~NimService() override;

    // Voice clips (app/NimService_audio.cpp). Declared here, not on ImFront: pages connect signals
    // to it, and a connected slot must be a member of the receiving QObject.
    void playVoice(const QString &filePath);
    // getAvatarUrl of many ids in one pass over the lists; ids without a picture are left out.
    // A caller that already read the ids' own conversation rows, and found no picture there,
    // skips the walk over every conversation.
    enum class AvatarSearch { FriendsAndRows, FriendsOnly };
    QHash<QString, QString> avatarUrls(const QStringList &accids,
                                       AvatarSearch search = AvatarSearch::FriendsAndRows) const;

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
    void messageReceived(const QString &conversationId, const QString &content, const QString &type,
                         int duration = 0, bool isSelf = false, const QString &msgId = QString(),
                         const QString &senderId = QString(), const QString &effect = QString(),
                         const QJsonObject &reply = QJsonObject());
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
    // AI scenes and the AI bot stream (app/NimService_ai.cpp), summaries, memos and diary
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
    // Builds the IM services into `im`, which the bases that front them read in turn.
    NimService(QObject *parent, ImServices &&im);

    // Each feature service's signals re-emitted as this object's (its forwarder file)
    void wireWallet();
    void wireMemos();
    void wireAiStream();
    void wireSummaries();
    void wireContacts();
    // The IM link's signals re-emitted as this object's (app/NimService_sdk.cpp)
    void wireImLink();
    // Messages and their records, re-emitted (app/NimService_send.cpp)
    void wireMessages();
    // The conversation list's signals re-emitted (app/NimService_conversations.cpp)
    void wireConversations();
    // The teams' signals re-emitted (app/NimService_teams.cpp)
    void wireTeams();

    // What summaries read of the IM layer: history pages and the names of senders
    // (app/NimService_summary.cpp)
    SummariesSeams summariesSeams();

    // The feature services' signals re-emitted as this object's, connected first
    // (app/NimService_login.cpp, app/NimService_account.cpp, app/NimService_signaling.cpp)
    void wireSession();
    void wireAccount();
    void wireSignaling();
};