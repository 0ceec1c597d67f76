#include "app/NimService.h"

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
#include "im/Conversations.h"
#include "im/ImLink.h"
#include "im/ImWiring.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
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
bool instanceSlotDeferred = false;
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
        service->contacts()->keepCardAvatar(accid, url);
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

// What only the program knows of the IM link: its instance slot, the program's own link hearing
// the connection notices whichever IM client they came from, the recall and team notices going to
// the program's services, and the call signalling's callbacks.
ImLinkSeams imLinkSeams(NimService *service)
{
    ImLinkSeams seams;
    seams.instanceSlot = [] { return NimService::instanceSlot(); };
    seams.programLink = [] { return NimService::instance()->imLink(); };
    seams.recallNotify = &NimService::onSdkRecallNotify;
    seams.teamEvent = &NimService::onSdkTeamEvent;
    seams.registerSignaling = [service] { service->registerSignalingCallbacks(); };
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

IntranetIm lanRoomIm(const NimService *service)
{
    return IntranetIm{service->session(), service->imLink(), service->teams(), service->contacts(),
                      service->conversations()};
}

} // namespace

NimService *NimService::instance()
{
    static QMutex creationMutex;
    static NimService *service = nullptr;
    QMutexLocker lock(&creationMutex);
    if (!service) {
        service = new NimService();
        // The program's LAN room rides on the program's IM services; another client a test
        // builds leaves it alone.
        IntranetService::instance()->bindIm(lanRoomIm(service));
    }
    return service;
}

int NimService::instanceSlot()
{
    return processInstanceSlot;
}

QString NimService::processDeviceId()
{
    return deviceIdOfProcess;
}

void NimService::setInstanceSlotDeferred(bool deferred)
{
    instanceSlotDeferred = deferred;
}

void NimService::takeInstanceSlot()
{
    if (processInstanceSlot == -1)
        chooseInstanceSlot();
    deviceId = deviceIdOfProcess;
}

// The composition of the feature services: each is built here, in the order of the bases that
// hold them (the IM services by im/ImWiring, at the first of their bases), the fields that name
// its state are bound to it (in FacadeFields' declaration order), and its signals are re-emitted
// as this object's before anyone else connects. `im`, a temporary of the delegating call that
// outlives the constructor's run, carries the IM services from the first base that fronts them to
// the others.
NimService::NimService(QObject *parent)
    : NimService(parent, ImServices())
{}

NimService::NimService(QObject *parent, ImServices &&im)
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
    , ContactFront((im = imwiring::build(m_backend, m_session, imLinkSeams(this), this)).contacts)
    , TeamFront(im.teams)
    , ImFront(im.imLink)
    , MessageFront(im.repository, im.messages)
    , ConversationFront(im.conversations)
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
    if (!instanceSlotDeferred)
        takeInstanceSlot();
    imwiring::follow(im, m_session, this);
}

NimService::~NimService()
{
    cleanup();
}
