#include "core/NimService.h"

#include "im/Contacts.h"
#include "im/Conversations.h"
#include "im/MessageRepository.h"
#include "im/MessageStore.h"
#include "im/Teams.h"

// The conversation list, answered by Conversations, which reads the IM sign-in, the message
// records, the teams and the name cards through this object.

void NimService::wireConversations()
{
    connect(m_conversations, &Conversations::conversationListLoaded, this,
            &NimService::conversationListLoaded);
    connect(m_conversations, &Conversations::conversationListChanged, this,
            &NimService::conversationListChanged);
    connect(m_conversations, &Conversations::teamOperationResult, this,
            &NimService::teamOperationResult);
}

// Read at each use: tests bind a service to another IM client after building it, and the
// message records live here until they have a home of their own.
ConversationsSeams NimService::conversationsSeams()
{
    ConversationsSeams seams;
    seams.sdkClient = [this] { return sdkClient; };
    seams.sdkLoggedIn = [this] { return sdkLoggedIn; };
    seams.messageCache = [this]() -> const QMap<QString, QList<MessageInfo>> & {
        return messageCache;
    };
    seams.recentMessages = [this]() -> const QList<MessageInfo> & { return recentMessages; };
    seams.storedLastMessages = [this]() -> const QHash<QString, MessageInfo> & {
        return storedLastMessages;
    };
    seams.clearMessages = [this](const QString &conversationId) {
        m_messageRepository->forgetConversation(conversationId);
        MessageStore *store = messageStore();
        return store && store->clearSession(conversationId);
    };
    seams.cachedTeamName = [this](const QString &teamId) -> std::optional<QString> {
        const auto team = teamCache.constFind(teamId);
        if (team == teamCache.constEnd())
            return std::nullopt;
        return team->name;
    };
    seams.keepTeam = [this](const QString &teamId, const TeamInfoData &info) {
        teamCache.insert(teamId, info);
    };
    seams.teamName = [this](const QString &teamId) { return getTeamName(teamId); };
    seams.fetchTeamInfo = [this](const QString &teamId) { m_teams->fetchTeamInfoOnline(teamId); };
    seams.fetchTeamMembers = [this](const QString &teamId) { fetchTeamMembers(teamId); };
    seams.friends = [this]() -> const QList<FriendInfo> & { return friendList; };
    seams.partnerName = [this](const QString &accid) { return aiPartnerNames.value(accid); };
    seams.cardName = [this](const QString &accid) { return nameCache.value(accid); };
    seams.cardAvatar = [this](const QString &accid) { return avatarCache.value(accid); };
    seams.fetchNameCards = [this](const QList<QString> &accids) { fetchUserInfoFromSDK(accids); };
    return seams;
}

void ConversationFront::onSdkSessionChanged(int code, const nim::SessionData &data, int totalUnread)
{
    m_conversations->onSdkSessionChanged(code, data, totalUnread);
}

void ConversationFront::requestConversationListRefresh()
{
    m_conversations->requestConversationListRefresh();
}

void ConversationFront::fetchConversationList()
{
    m_conversations->fetchConversationList();
}

void ConversationFront::refreshConversationPreviews()
{
    m_conversations->refreshConversationPreviews();
}

void ConversationFront::showPreviewNotice(const QString &conversationId, const QString &text,
                                          const QDateTime &after)
{
    m_conversations->showPreviewNotice(conversationId, text, after);
}

void ConversationFront::noteRecalledMessage(const QString &conversationId, const QDateTime &sentAt,
                                            const QString &notice)
{
    m_conversations->noteRecalledMessage(conversationId, sentAt, notice);
}

QString ConversationFront::previewAfterNotice(const QString &conversationId,
                                              const QDateTime &lastTime, const QString &preview)
{
    return m_conversations->previewAfterNotice(conversationId, lastTime, preview);
}

QList<ConversationInfo> ConversationFront::getConversationList() const
{
    return m_conversations->getConversationList();
}

QString ConversationFront::ensureFriendConversation(const FriendInfo &friendInfo)
{
    return m_conversations->ensureFriendConversation(friendInfo);
}

bool ConversationFront::isMentionedInLatestMessage(const QString &conversationId) const
{
    return m_conversations->isMentionedInLatestMessage(conversationId);
}

QSet<QString> ConversationFront::mentionedConversations() const
{
    return m_conversations->mentionedConversations();
}
