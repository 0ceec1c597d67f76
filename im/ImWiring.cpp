#include "im/ImWiring.h"

#include "core/LogCategories.h"
#include "core/Session.h"
#include "im/Contacts.h"
#include "im/ConversationPreview.h"
#include "im/Conversations.h"
#include "im/ImLink.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Messages.h"
#include "im/PendingSends.h"
#include "im/Teams.h"

#include <memory>

namespace {

// The seams hold the services they call and read them at each use: a seam runs only after every
// service was built. Tests bind the services to another IM client after building them, so the
// client and its sign-in are read from the link each time.
using Services = std::shared_ptr<const ImServices>;

// Stored messages read back past tips for a row's preview.
constexpr int kTipLookBack = 20;

// Names and pictures are looked up in the conversation rows last; senders' cards are asked for
// from the cached messages.
ContactsSeams contactsSeams(const Services &im)
{
    ContactsSeams seams;
    seams.conversationRows = [im] { return im->conversations->getConversationList(); };
    seams.cachedMessages = [im](const QString &conversationId) {
        return im->repository->byConversation().value(conversationId);
    };
    return seams;
}

TeamsSeams teamsSeams(const Services &im, Session *session)
{
    TeamsSeams seams;
    seams.sdkClient = [im] { return im->imLink->sdkClient(); };
    seams.sdkLoggedIn = [im] { return im->imLink->sdkLoggedIn(); };
    seams.accid = [session] { return session->user().accid; };
    seams.avatarUrl = [im](const QString &accid) { return im->contacts->getAvatarUrl(accid); };
    seams.fetchNameCards = [im](const QList<QString> &accids) {
        im->contacts->fetchUserInfoFromSDK(accids);
    };
    seams.refreshConversations = [im] { im->conversations->fetchConversationList(); };
    seams.teamNamed = [im](const QString &teamId, const QString &name) {
        im->conversations->renameRow(teamId, name);
    };
    seams.teamJoined = [im](const TeamInfoData &team) {
        im->conversations->ensureTeamConversation(team);
    };
    return seams;
}

// The IM layer's notices go to the services that handle them. The sign-in reads the store back
// into the conversation rows; the clean-up empties what the IM services hold.
ImLinkSeams imLinkSeams(const Services &im, ImLinkSeams seams)
{
    seams.messageReceived = [im](const nim::IMMessage &message, const QString &body) {
        im->messages->onSdkMessageReceived(message, body);
    };
    seams.sendAck = [im](const nim::SendMessageArc &arc) { im->messages->onSdkSendAck(arc); };
    seams.afterHeld = [im](std::function<void()> kept) {
        im->messages->afterHeldMessages(std::move(kept));
    };
    seams.sessionChanged = [im](int code, const nim::SessionData &data, int totalUnread) {
        im->conversations->onSdkSessionChanged(code, data, totalUnread);
    };
    // Read on the store's writer: at 200,000 messages it takes frames. Rows already listed by
    // then are merged again, so a session's own preview still stands before a stored one.
    seams.storeOpened = [im](MessageStore *store) {
        store->startLoadLastMessages(
            im->repository, [im](const QHash<QString, MessageInfo> &lastMessages) {
                im->repository->setStoredLast(lastMessages);
                im->conversations->restoreStoredPreviews(lastMessages);
                if (!im->conversations->getConversationList().isEmpty())
                    im->conversations->fetchConversationList();
                qCDebug(lcImLink) << "[NimService] 本地库已回填会话预览:" << lastMessages.size()
                                  << "个会话";
            });
    };
    seams.signedIn = [im] {
        im->conversations->fetchConversationList();
        im->teams->fetchTeamList();
    };
    seams.signingOut = [im] { im->messages->sendWaitingNow(); };
    seams.clearState = [im] {
        im->conversations->clear();
        im->repository->clear();
        im->messages->sendWaitingNow();
        im->messages->dropUnannounced();
        im->messages->forgetClearMarks();
        im->teams->forgetKinds();
        im->contacts->clear();
    };
    return seams;
}

// Only the program's link keeps its messages in the store.
MessagesSeams messagesSeams(const Services &im)
{
    MessagesSeams seams;
    seams.sdkClient = [im] { return im->imLink->sdkClient(); };
    seams.sdkLoggedIn = [im] { return im->imLink->sdkLoggedIn(); };
    seams.messageStore = [im] { return im->imLink->messageStore(); };
    seams.conversationRows = [im] { return im->conversations->getConversationList(); };
    seams.refreshPreviews = [im] { im->conversations->refreshConversationPreviews(); };
    seams.rowsOutOfStep = [im] { im->conversations->markRowsOutOfStep(); };
    seams.peerMessageArrived = [im](const QString &conversationId) {
        im->conversations->endReadMark(conversationId);
    };
    seams.messageRecalled = [im](const QString &conversationId, const QDateTime &sentAt,
                                 const QString &notice) {
        im->conversations->noteRecalledMessage(conversationId, sentAt, notice);
    };
    seams.fetchNameCards = [im](const QList<QString> &accids) {
        im->contacts->fetchUserInfoFromSDK(accids);
    };
    seams.fetchSenderCards = [im](const QString &conversationId) {
        im->contacts->fetchSenderInfoForConversation(conversationId);
    };
    seams.teamMemberType = [im](const QString &teamId, const QString &accid) {
        return im->teams->memberType(teamId, accid);
    };
    seams.roomSendAnswer = [im](const QString &teamId, const QString &clientMsgId, bool ok) {
        im->teams->noteRoomSendAnswer(teamId, clientMsgId, ok);
    };
    seams.teamKind = [im](const QString &teamId) { return im->teams->teamKind(teamId); };
    return seams;
}

// What the conversation list reads of the message records, the teams and the name cards.
ConversationsSeams conversationsSeams(const Services &im)
{
    ConversationsSeams seams;
    seams.sdkClient = [im] { return im->imLink->sdkClient(); };
    seams.sdkLoggedIn = [im] { return im->imLink->sdkLoggedIn(); };
    seams.messageCache = [im]() -> const QMap<QString, QList<MessageInfo>> & {
        return im->repository->byConversation();
    };
    seams.recentMessages = [im]() -> const QList<MessageInfo> & {
        return im->repository->recent();
    };
    seams.storedLastMessages = [im]() -> const QHash<QString, MessageInfo> & {
        return im->repository->storedLast();
    };
    seams.latestSaid = [im](const QString &conversationId) {
        return im->repository->latestSaid(conversationId);
    };
    seams.clearedUpTo = [im](const QString &conversationId) {
        return im->messages->clearedUpTo(conversationId);
    };
    seams.storedLatestSaid = [im](const QString &conversationId) {
        std::optional<MessageInfo> said;
        MessageStore *store = im->imLink->messageStore();
        if (!store || !store->isOpen())
            return said;
        for (const MessageInfo &m : store->loadPage(conversationId, -1, kTipLookBack)) {
            if (!isTipMessage(m) && (!said || m.time > said->time))
                said = m;
        }
        return said;
    };
    seams.clearMessages = [im](const QString &conversationId) {
        QDateTime rowTime;
        for (const ConversationInfo &row : im->conversations->getConversationList()) {
            if (row.conversationId == conversationId)
                rowTime = row.time;
        }
        im->messages->markCleared(conversationId, rowTime);
        im->repository->forgetConversation(conversationId);
        MessageStore *store = im->imLink->messageStore();
        return store && store->clearSession(conversationId);
    };
    seams.cachedTeamName = [im](const QString &teamId) {
        return im->teams->cachedTeamName(teamId);
    };
    seams.keepTeam = [im](const QString &teamId, const TeamInfoData &info) {
        im->teams->keepTeam(teamId, info);
    };
    seams.teamName = [im](const QString &teamId) { return im->teams->getTeamName(teamId); };
    seams.fetchTeamInfo = [im](const QString &teamId) { im->teams->fetchTeamInfoOnline(teamId); };
    seams.teamKind = [im](const QString &teamId) { return im->teams->teamKind(teamId); };
    seams.fetchTeamMembers = [im](const QString &teamId) { im->teams->fetchTeamMembers(teamId); };
    seams.friends = [im]() -> const QList<FriendInfo> & { return im->contacts->friends(); };
    seams.partnerName = [im](const QString &accid) { return im->contacts->partnerName(accid); };
    seams.cardName = [im](const QString &accid) { return im->contacts->cardName(accid); };
    seams.cardAvatar = [im](const QString &accid) { return im->contacts->cardAvatar(accid); };
    seams.fetchNameCards = [im](const QList<QString> &accids) {
        im->contacts->fetchUserInfoFromSDK(accids);
    };
    return seams;
}

// Only the program's link keeps a store: a service bound to another client resends nothing.
PendingSendsSeams pendingSendsSeams(const ImServices &im, Session *session)
{
    ImLink *link = im.imLink;
    PendingSendsSeams seams;
    seams.messageStore = [link] { return link->messageStore(); };
    seams.accid = [session] { return session->user().accid; };
    return seams;
}

} // namespace

namespace imwiring {

ImServices build(BackendClient *backend, Session *session, const ImLinkSeams &link, QObject *parent)
{
    auto built = std::make_shared<ImServices>();
    const Services im = built;
    built->contacts = new Contacts(backend, session, contactsSeams(im), parent);
    built->teams = new Teams(teamsSeams(im, session), parent);
    built->imLink = new ImLink(session, imLinkSeams(im, link), parent);
    built->repository = new MessageRepository(parent);
    built->messages = new Messages(backend, session, built->repository, messagesSeams(im), parent);
    built->conversations = new Conversations(session, conversationsSeams(im), parent);
    // The rows take a fetched card's name before anyone else hears of it.
    Conversations *conversations = built->conversations;
    QObject::connect(built->contacts, &Contacts::userInfoFetched, conversations,
                     [conversations] { conversations->applyUserInfoToConversations(); });
    Messages *messages = built->messages;
    // The row shows every message the chat is handed, cards whose session came first included.
    QObject::connect(messages, &Messages::received, conversations, &Conversations::followMessage);
    // The service cached the nicknames before it announced the members.
    QObject::connect(built->teams, &Teams::teamMembersLoaded, messages,
                     [messages](const QString &teamId) { messages->sendersKnown(teamId); });
    // A team's messages held until it was known go on first; an ordinary team then gets its row
    // from one read of the sessions at the end of the turn, however many teams it made known.
    auto readQueued = std::make_shared<bool>(false);
    QObject::connect(built->teams, &Teams::teamKindKnown, messages,
                     [messages, conversations, readQueued](const QString &teamId, bool room) {
                         messages->releaseTeamMessages(teamId);
                         if (room || *readQueued)
                             return;
                         *readQueued = true;
                         QMetaObject::invokeMethod(
                             conversations,
                             [conversations, readQueued] {
                                 *readQueued = false;
                                 conversations->fetchConversationList();
                             },
                             Qt::QueuedConnection);
                     });
    return *built;
}

PendingSends *follow(const ImServices &im, Session *session, QObject *parent)
{
    Conversations *conversations = im.conversations;
    // The friend list may come after the first sessions were read and named by their ids.
    QObject::connect(im.contacts, &Contacts::friendListChanged, conversations,
                     &Conversations::applyFriendNames);
    auto *pendingSends = new PendingSends(im.messages, pendingSendsSeams(im, session), parent);
    QObject::connect(im.imLink, &ImLink::nimSDKLoginSuccess, pendingSends,
                     &PendingSends::resendAll);
    QObject::connect(im.imLink, &ImLink::storeOpenedAfterSignIn, pendingSends,
                     [conversations, pendingSends] {
                         conversations->fetchConversationList();
                         pendingSends->resendAll();
                     });
    return pendingSends;
}

} // namespace imwiring
