#include "core/NimService.h"

#include "account/WalletApi.h"
#include "ai/AiStream.h"
#include "ai/MemoApi.h"
#include "ai/Summaries.h"
#include "calls/CallSignaling.h"
#include "core/AccountApi.h"
#include "core/BackendClient.h"
#include "core/InstanceSlot.h"
#include "core/Paths.h"
#include "core/Session.h"
#include "im/Contacts.h"
#include "im/ConversationChanges.h"
#include "im/Conversations.h"
#include "im/ImLink.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "im/PendingSends.h"
#include "im/PreviewNotice.h"
#include "im/TeamRouter.h"
#include "im/Teams.h"
#include "lanroom/IntranetService.h"

#include <QDebug>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace {

int processInstanceSlot = -1;
QString deviceIdOfProcess;
// Held until the process ends, so other instances see the slot as taken.
std::unique_ptr<QLockFile> &slotLock()
{
    static std::unique_ptr<QLockFile> lock;
    return lock;
}

void chooseInstanceSlot()
{
    const QString folder = paths::instancesDir();
    InstanceSlot chosen = InstanceSlot::acquire(folder);
    deviceIdOfProcess = chosen.deviceId;
    processInstanceSlot = chosen.slot;
    if (chosen.stored) {
        slotLock() = std::move(chosen.lock);
        qDebug() << "[NimService] 多开实例槽:" << chosen.slot << "deviceId:" << deviceIdOfProcess;
    } else {
        qDebug() << "[NimService] 实例槽全部占用，回退临时 deviceId:" << deviceIdOfProcess;
    }
}

// The IM side's steps of a sign-in and a logout.
SessionSeams sessionSeams(NimService *service)
{
    SessionSeams seams;
    seams.fetchContacts = [service] { service->fetchFriendList(); };
    seams.signInIm = [service] { service->doSDKLogin(); };
    seams.cleanUpIm = [service] { service->cleanup(); };
    return seams;
}

// The name cards and the IM layer's own card follow the profile.
AccountSeams accountSeams(NimService *service)
{
    AccountSeams seams;
    seams.ownAvatarLoaded = [service](const QString &accid, const QString &url) {
        service->avatarCache.insert(accid, url);
    };
    seams.profileChanged = [service] { service->syncMyInfoToSDK(); };
    return seams;
}

// Read at each use: tests bind a service to another IM client after building it.
CallSignalingSeams signalingSeams(NimService *service)
{
    CallSignalingSeams seams;
    seams.sdkClient = [service] { return service->sdkClient; };
    seams.sdkLoggedIn = [service] { return service->sdkLoggedIn; };
    seams.accid = [service] { return service->currentUser.accid; };
    return seams;
}

// Names and pictures are looked up in the conversation rows last; senders' cards are asked for
// from the cached messages.
ContactsSeams contactsSeams(NimService *service)
{
    ContactsSeams seams;
    seams.conversationRows = [service] { return service->conversationList; };
    seams.cachedMessages = [service](const QString &conversationId) {
        return service->messageCache.value(conversationId);
    };
    return seams;
}

// The IM layer's notices go to the services that handle them, the program's service hearing the
// connection notices whichever IM client it came from. The sign-in reads the store back into the
// conversation rows; the clean-up empties what the IM services hold.
ImLinkSeams imLinkSeams(NimService *service)
{
    ImLinkSeams seams;
    seams.instanceSlot = [] { return NimService::instanceSlot(); };
    seams.programLink = [] { return NimService::instance()->imLink(); };
    seams.messageReceived = [service](const nim::IMMessage &message) {
        service->onSdkMessageReceived(message);
    };
    seams.sendAck = [service](const nim::SendMessageArc &arc) { service->onSdkSendAck(arc); };
    seams.sessionChanged = [service](int code, const nim::SessionData &data, int totalUnread) {
        service->onSdkSessionChanged(code, data, totalUnread);
    };
    seams.recallNotify = &NimService::onSdkRecallNotify;
    seams.teamEvent = &NimService::onSdkTeamEvent;
    seams.registerSignaling = [service] { service->registerSignalingCallbacks(); };
    seams.storeOpened = [service](MessageStore *store) {
        const QHash<QString, MessageInfo> lastMessages = store->loadLastMessages();
        service->messageRepository()->setStoredLast(lastMessages);
        service->conversations()->restoreStoredPreviews(lastMessages);
        qDebug() << "[NimService] 本地库已回填会话预览:" << lastMessages.size() << "个会话";
    };
    seams.signedIn = [service] {
        service->fetchConversationList();
        service->fetchTeamList();
    };
    seams.clearState = [service] {
        service->conversations()->clear();
        service->friendList.clear();
        service->messageRepository()->clear();
        service->avatarCache.clear();
        service->nameCache.clear();
        service->requestedNameCards.clear();
    };
    return seams;
}

// Read at each use: tests bind a service to another IM client after building it. Only the
// program's client keeps its messages in the store.
MessagesSeams messagesSeams(NimService *service)
{
    MessagesSeams seams;
    seams.sdkClient = [service] { return service->sdkClient; };
    seams.sdkLoggedIn = [service] { return service->sdkLoggedIn; };
    seams.messageStore = [service] { return service->imLink()->messageStore(); };
    seams.conversationRows = [service] { return service->conversationList; };
    seams.refreshPreviews = [service] { service->refreshConversationPreviews(); };
    seams.rowsOutOfStep = [service] { service->conversationRowsInStep = false; };
    seams.peerMessageArrived = [service](const QString &conversationId) {
        service->readConversations.remove(conversationId);
    };
    seams.messageRecalled = [service](const QString &conversationId, const QDateTime &sentAt,
                                      const QString &notice) {
        service->noteRecalledMessage(conversationId, sentAt, notice);
    };
    seams.fetchNameCards = [service](const QList<QString> &accids) {
        service->fetchUserInfoFromSDK(accids);
    };
    seams.fetchSenderCards = [service](const QString &conversationId) {
        service->fetchSenderInfoForConversation(conversationId);
    };
    seams.teamMemberType = [service](const QString &teamId, const QString &accid) {
        return service->teams()->memberType(teamId, accid);
    };
    seams.roomSendAnswer = [service](const QString &teamId, const QString &clientMsgId, bool ok) {
        service->teams()->noteRoomSendAnswer(teamId, clientMsgId, ok);
    };
    return seams;
}

// Only the program's client keeps a store: a service bound to another client resends nothing.
PendingSendsSeams pendingSendsSeams(NimService *service)
{
    PendingSendsSeams seams;
    seams.messageStore = [service] { return service->imLink()->messageStore(); };
    seams.accid = [service] { return service->currentUser.accid; };
    return seams;
}

// LAN rooms ride on IM teams: the IM services hand the rooms' teams and messages to the LAN-room
// service.
TeamRouter lanRoomRouter()
{
    TeamRouter router;
    router.isRoomTeam = [](const QString &teamId) {
        return IntranetService::isIntranetTeam(teamId);
    };
    router.addRoomTeam = [](const QString &accid, const QString &teamId) {
        IntranetService::addIntranetTeamId(accid, teamId);
    };
    router.roomMessage = [](const IntranetRawMsg &message) {
        IntranetService::instance()->onTeamMessage(message);
    };
    router.relayMessage = [](const QString &from, const QString &relay) {
        return IntranetService::instance()->onImRelayMessage(from, relay);
    };
    return router;
}

} // namespace

NimService *NimService::instance()
{
    static QMutex creationMutex;
    static NimService *service = nullptr;
    QMutexLocker lock(&creationMutex);
    if (!service)
        service = new NimService();
    return service;
}

int NimService::instanceSlot() { return processInstanceSlot; }

QString NimService::processDeviceId() { return deviceIdOfProcess; }

// The composition of the feature services: each is built here, in the order of the bases that
// hold them, the fields that name its state are bound to it (in FacadeFields' declaration order),
// and its signals are re-emitted as this object's before anyone else connects.
NimService::NimService(QObject *parent)
    : QObject(parent)
    , SessionFront([this] {
        auto *backend =
            new BackendClient(BackendSeams{[this] { return m_session->user().token; }}, this);
        auto *session = new Session(backend, sessionSeams(this), this);
        return SessionFront(backend, session,
                            new AccountApi(backend, session, accountSeams(this), this));
    }())
    , CallFront(new CallSignaling(signalingSeams(this), this))
    , WalletFront(new WalletApi(m_backend, this))
    , AiFront([this] {
        auto *memos = new MemoApi(m_backend, this);
        auto *stream = new AiStream(m_backend, this);
        return AiFront(memos, stream, new Summaries(m_backend, summariesSeams(), this));
    }())
    , ContactFront(new Contacts(m_backend, m_session, contactsSeams(this), this))
    , TeamFront(new Teams(teamsSeams(), this))
    , ImFront(new ImLink(m_session, imLinkSeams(this), this))
    , MessageFront([this] {
        auto *repository = new MessageRepository(this);
        return MessageFront(
            repository, new Messages(m_backend, m_session, repository, messagesSeams(this), this));
    }())
    , ConversationFront(new Conversations(m_session, conversationsSeams(), this))
    , FacadeFields{
          m_imLink->m_appKey,
          m_wallet->m_origin,
          m_backend->m_baseUrl,
          m_backend->m_baseUrls,
          m_backend->m_baseUrlIndex,
          m_backend->m_consecutiveBaseSwitches,
          m_session->m_loginAccount,
          m_session->m_loginPassword,
          m_session->m_loginRetryCount,
          m_session->m_sessionExpiredEmitted,
          m_session->m_sessionExpiredMessage,
          m_session->m_keepOnlineTimer,
          m_conversations->m_conversationRefreshTimer,
          m_conversations->m_changedSessions,
          m_conversations->m_conversationRefreshReadsAll,
          m_backend->m_appVersion,
          m_backend->m_deviceId,
          m_imLink->m_sdkInitialized,
          m_imLink->m_sdkLoggedIn,
          m_imLink->m_sdkClient,
          m_session->m_user,
          m_backend->m_manager,
          m_conversations->m_conversationList,
          m_conversations->m_conversationChanges,
          m_contacts->m_friends,
          m_messageRepository->m_recent,
          m_conversations->m_conversationListBuilt,
          m_conversations->m_conversationRowsInStep,
          m_conversations->m_conversationRowKeys,
          m_messageRepository->m_cache,
          m_messageRepository->m_storedLast,
          m_conversations->m_previewNotices,
          m_messageRepository->m_olderPages,
          m_aiStream->m_reply,
          m_aiStream->m_decoder,
          m_aiStream->m_starter,
          m_aiStream->m_deadlineMs,
          m_aiStream->m_botOrigin,
          m_aiStream->m_botKey,
          m_summaries->m_completionOrigin,
          m_summaries->m_completionKey,
          m_summaries->m_conversation,
          m_summaries->m_job,
          m_conversations->m_readConversations,
          m_teams->m_teamList,
          m_teams->m_teamCache,
          m_contacts->m_aiPartnerNames,
          m_contacts->m_aiPartnerAccids,
          m_contacts->m_aiPartnerIcons,
          m_contacts->m_avatarCache,
          m_contacts->m_nameCache,
          m_contacts->m_requestedNameCards,
          m_teams->m_teamMembers,
          m_teams->m_teamMemberNicks,
      }
{
    wireSession();
    wireAccount();
    wireSignaling();
    wireWallet();
    wireMemos();
    wireAiStream();
    wireSummaries();
    wireContacts();
    wireTeams();
    wireImLink();
    wireMessages();
    wireConversations();
    teamrouter::set(lanRoomRouter());
    if (processInstanceSlot == -1)
        chooseInstanceSlot();
    deviceId = deviceIdOfProcess;
    connect(this, &NimService::userInfoFetched, this, [this] { applyUserInfoToConversations(); });
    // The friend list may come after the first sessions were read and named by their ids.
    connect(m_contacts, &Contacts::friendListChanged, m_conversations,
            &Conversations::applyFriendNames);
    // What the last run left "sending" goes again once the IM layer is signed in.
    auto *pendingSends = new PendingSends(m_messages, pendingSendsSeams(this), this);
    connect(m_imLink, &ImLink::nimSDKLoginSuccess, pendingSends, &PendingSends::resendAll);
}

NimService::~NimService() { cleanup(); }
