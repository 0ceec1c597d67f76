#include "mainwindow/ChatPage.h"

#include "chatview/BubbleSpec.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/Paths.h"
#include "core/ServerText.h"
#include "core/Session.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "im/ImLink.h"
#include "im/MessageRepository.h"
#include "im/Messages.h"
#include "im/Teams.h"

#include <QDebug>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

using namespace openrules;

// Opening a chat: the draft, title, avatars and the messages the IM service holds; name cards
// for missing avatars patch the shown rows later.

namespace {

constexpr int kOpenPageCount = 50;
constexpr int kAiPartnerPageCount = 20;
constexpr int kAiPartnerScrollDelayMs = 50;

} // namespace

void ChatPage::open(const QString &conversationId)
{
    beginOpen(conversationId);
    const ChatServices &services = m_services;
    const TitleAndKind first = firstTitle(
        conversationId, services.conversations->getConversationList(), services.teams->teamList());
    qDebug().noquote() << "[showChatWindow] conversationId:" << conversationId
                       << "initial name:" << servertext::logged(first.title)
                       << "isTeam:" << (first.team ? "true" : "false");
    const bool team = first.team;
    m_team = team;
    m_moreBtn->setVisible(team);

    const QList<FriendInfo> friends = services.contacts->getFriendList();
    const FriendInfo *peer = team ? nullptr : friendFor(conversationId, friends);
    QString title = first.title;
    if (!team) {
        title =
            peerTitle(conversationId, first.title, friends, services.contacts->aiPartnerNames());
        if (peer)
            qDebug().noquote() << "[showChatWindow] 从好友列表获取名称:" << title;
        else if (title != first.title)
            qDebug().noquote() << "[showChatWindow] 从AI伙伴列表获取名称:" << title;
    } else {
        services.teams->fetchTeamMembers(conversationId);
        const QString teamName = services.teams->getTeamName(conversationId);
        title = teamTitle(teamName);
        if (teamName.isEmpty())
            qDebug().noquote() << "[showChatWindow] 群名称未获取到，临时显示";
        else
            qDebug().noquote() << "[showChatWindow] 获取群名称:" << title;
    }
    m_titleLabel->setText(title);
    m_conversationName = title;

    const QString peerPicture = team ? QString() : peerAvatar();
    QMap<QString, QString> friendNames;
    QMap<QString, QString> friendAvatars;
    if (team) {
        for (const FriendInfo &entry : friends) {
            friendNames.insert(entry.accid,
                               entry.name.isEmpty() ? QStringLiteral("未知联系人") : entry.name);
            if (!entry.avatarUrl.isEmpty())
                friendAvatars.insert(entry.accid, entry.avatarUrl);
        }
    }

    const QList<MessageInfo> local =
        services.messages->getLocalMessages(conversationId, kOpenPageCount);
    const QList<MessageInfo> cached = services.repository->held(conversationId);
    const QList<MessageInfo> merged = openMessages(cached, local);
    drawOpenedMessages(merged, title, peerPicture, friendNames, friendAvatars);

    if (merged.isEmpty() && services.imLink->sdkLoggedIn())
        services.messages->fetchHistoryMessagesFromSDK(conversationId, kOpenPageCount, team);
    askNameCards(conversationId, peerPicture, !friendAvatars.isEmpty(), merged);
}

void ChatPage::beginOpen(const QString &conversationId)
{
    if (!m_conversationId.isEmpty()) {
        keepDraft(m_drafts, m_conversationId, m_input->toPlainText());
        if (m_drafts.contains(m_conversationId))
            qDebug().noquote() << "[Draft] 保存草稿:" << m_conversationId
                               << m_drafts.value(m_conversationId);
    }

    m_conversationId = conversationId;
    // The transcript is drawn afresh from what the service holds, live messages included.
    m_missedLiveMessages.clear();
    m_liveBatch.clear();
    m_olderRows.clear();
    m_olderRowsRest->stop();
    m_unreadArrived = false;
    m_transcript->clearMessages();
    m_oldestSkippedTime = 0;
    m_transcript->setPictureFolder(pictureFolder());
    m_pendingSenderNames.clear();
    m_checkinRecords.clear();
    m_mentionAccounts.clear();
    m_mentionAllPicked = false;
    applyChatBackground();
    // Nothing composed for the chat being left may be sent into this one.
    cancelReply();
    m_pendingEffect.clear();
    m_historyPaging.open(conversationId);

    const QString draft = m_drafts.value(conversationId);
    if (m_input->toPlainText() != draft)
        m_input->setPlainText(draft);
    if (!draft.isEmpty())
        qDebug().noquote() << "[Draft] 恢复草稿:" << conversationId << draft;
}

// The partner's name as the partner list gave it; only the newest local messages are drawn.
void ChatPage::open(const QString &conversationId, const QString &aiPartnerName)
{
    beginOpen(conversationId);
    m_team = false;
    m_moreBtn->setVisible(false);
    m_conversationName = servertext::name(aiPartnerName);
    m_titleLabel->setText(m_conversationName);
    const BubbleSender peer{aiPartnerName, peerAvatar()};
    const BubbleSender own{QString(), m_services.session->user().avatarUrl};
    const QString folder = pictureFolder();
    m_transcript->setBulkLoading(true);
    for (const MessageInfo &m :
         m_services.messages->getLocalMessages(conversationId, kAiPartnerPageCount)) {
        const BubbleSpec rowSpec =
            bubbleFor(m, m.isSelf ? own : peer, folder, bubblespec::aiPartnerPictureText());
        if (rowSpec.kind != BubbleSpec::Kind::Skip)
            m_transcript->append(rowSpec);
    }
    m_transcript->setBulkLoading(false);
    QTimer::singleShot(kAiPartnerScrollDelayMs, m_transcript,
                       &MessageDisplayWidget::requestScrollToBottom);
}

QString ChatPage::pictureFolder() const
{
    return paths::accountImageDir(m_services.session->user().accid);
}

void ChatPage::drawOpenedMessages(const QList<MessageInfo> &messages, const QString &title,
                                  const QString &peerAvatar,
                                  const QMap<QString, QString> &friendNames,
                                  const QMap<QString, QString> &friendAvatars)
{
    const ChatServices &services = m_services;
    const QString myAvatar = services.session->user().avatarUrl;
    const QString folder = pictureFolder();
    m_transcript->setBulkLoading(true);
    for (const MessageInfo &m : messages) {
        if (m.isSelf) {
            displayHistoryMessage(m, {QString(), myAvatar}, folder);
        } else if (!m_team) {
            displayHistoryMessage(m, {title, peerAvatar}, folder);
        } else {
            const QString name = openSenderName(
                m.senderId, services.teams->getTeamMemberNick(m_conversationId, m.senderId),
                friendNames,
                m.senderId.isEmpty() ? QString() : services.contacts->getDisplayName(m.senderId));
            displayHistoryMessage(m, {name, friendAvatars.value(m.senderId)}, folder);
            if (!m.msgId.isEmpty() && !m.senderId.isEmpty())
                m_pendingSenderNames.insert(m.msgId, qMakePair(m_conversationId, m.senderId));
        }
    }
    m_transcript->setBulkLoading(false);
}

QString ChatPage::peerAvatar() const
{
    const QList<FriendInfo> friends = m_services.contacts->getFriendList();
    const FriendInfo *peer = friendFor(m_conversationId, friends);
    QString avatar = peer ? peer->avatarUrl : QString();
    if (avatar.isEmpty())
        avatar = m_services.contacts->aiPartnerIcons().value(m_conversationId);
    if (avatar.isEmpty())
        avatar = m_services.contacts->getAvatarUrl(m_conversationId);
    return avatar;
}

BubbleSender ChatPage::senderFor(const MessageInfo &m)
{
    if (m.isSelf)
        return {QString(), m_services.session->user().avatarUrl};
    if (!m_team)
        return {m_conversationName, peerAvatar()};
    const QString name = pageSenderName(
        m.senderId, m_services.teams->getTeamMemberNick(m_conversationId, m.senderId),
        m_services.contacts->getDisplayName(m.senderId));
    if (!m.msgId.isEmpty() && !m.senderId.isEmpty())
        m_pendingSenderNames.insert(m.msgId, qMakePair(m_conversationId, m.senderId));
    return {name, m_services.contacts->getAvatarUrl(m.senderId)};
}

void ChatPage::askNameCards(const QString &conversationId, const QString &peerAvatar,
                            bool friendAvatars, const QList<MessageInfo> &shown)
{
    m_senderInfoAwaited.clear();
    NameCardNeed need;
    need.team = m_team;
    need.peerAvatar = peerAvatar;
    need.friendAvatars = friendAvatars;
    const QStringList accounts =
        nameCardAccounts(conversationId, need, m_senderInfoRequested, shown, {});
    if (accounts.isEmpty())
        return;
    if (m_team)
        qDebug().noquote() << "[showChatWindow] 群聊头像为空，主动从SDK拉取群成员信息";
    else
        qDebug().noquote() << "[showChatWindow] 对方头像为空，主动从 SDK 拉取:" << conversationId;
    m_services.contacts->fetchUserInfoFromSDK(accounts);
    m_senderInfoRequested.insert(conversationId);
    m_senderInfoAwaited = conversationId;
}

// Every burst of name cards ends here, whoever asked for them.
void ChatPage::onSenderInfoSettled()
{
    if (m_conversationId.isEmpty() || !inFront())
        return;
    if (m_senderInfoAwaited == m_conversationId)
        qDebug().noquote() << "[showChatWindow] 头像数据就绪，增量回填:" << m_conversationId;
    refreshChatSenderInfo();
}

void ChatPage::refreshChatSenderInfo()
{
    if (m_conversationId.isEmpty() || !inFront())
        return;
    const ChatServices &services = m_services;
    for (auto it = m_pendingSenderNames.cbegin(); it != m_pendingSenderNames.cend(); ++it) {
        const QString &sender = it.value().second;
        if (it.value().first != m_conversationId || sender.isEmpty())
            continue;
        QString name = services.teams->getTeamMemberNick(m_conversationId, sender);
        if (name.isEmpty())
            name = services.contacts->getDisplayName(sender);
        if (!name.isEmpty())
            m_transcript->updateSenderName(it.key(), name);
        const QString avatar = services.contacts->getAvatarUrl(sender);
        if (!avatar.isEmpty())
            m_transcript->updateMessageAvatar(it.key(), avatar);
    }
    if (m_team)
        return;
    QString url = services.contacts->getAvatarUrl(m_conversationId);
    if (url.isEmpty()) {
        const QList<FriendInfo> friends = services.contacts->getFriendList();
        if (const FriendInfo *peer = friendFor(m_conversationId, friends))
            url = peer->avatarUrl;
    }
    if (!url.isEmpty())
        m_transcript->updatePeerAvatar(url);
}

void ChatPage::showOwnAvatar(const QString &avatarUrl)
{
    if (avatarUrl.isEmpty())
        return;
    // The view fetches a URL's picture when a row first paints it.
    TranscriptModel *model = m_transcript->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const TranscriptRow &data = model->rowAt(row);
        if (data.type != TranscriptRow::Type::Message || !data.message.isSelf ||
            data.message.avatarUrl == avatarUrl)
            continue;
        model->change(
            row, [&avatarUrl](TranscriptRow &r) { r.message.avatarUrl = avatarUrl; }, false);
    }
}

void ChatPage::fetchOpenHistory()
{
    if (m_conversationId.isEmpty())
        return;
    qDebug().noquote() << "[MainWindow] SDK登录成功，拉取当前会话历史消息:" << m_conversationId;
    m_services.messages->fetchHistoryMessagesFromSDK(
        m_conversationId, kOpenPageCount,
        firstTitle(m_conversationId, m_services.conversations->getConversationList(), {}).team);
}
