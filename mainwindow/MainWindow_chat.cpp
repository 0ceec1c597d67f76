/*
 * Opens a conversation in the right pane and keeps its names and pictures current. showChatWindow
 * resets the state of the chat being left, shows what the service holds locally, and asks the SDK
 * for history or name cards that are lacking. Group rows are noted in pendingSenderNames, from
 * which refreshChatSenderInfo later corrects them in place. onSDKLoginSuccess requests the history
 * of a chat that was opened before login. currentConversationId ties these steps together.
 */
#include "mainwindow/MainWindow.h"

#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/NimService.h"

#include <QDebug>
#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>

using namespace openrules;

// Opening a chat: the draft, title, avatars and the messages the IM service holds; name cards
// for missing avatars patch the shown rows later.

void MainWindow::connectChat()
{
    // messageView must already exist here, as it is the sender of the last connection, which asks
    // for older messages when the transcript reaches its top.
    NimService *service = NimService::instance();
    connect(service, &NimService::nimSDKLoginSuccess, this, &MainWindow::onSDKLoginSuccess);
    connect(service, &NimService::historyMessagesLoaded, this,
            &MainWindow::onHistoryMessagesLoaded);
    connect(service, &NimService::moreHistoryMessagesLoaded, this,
            &MainWindow::onMoreHistoryMessagesLoaded);
    connect(messageView, &MessageDisplayWidget::reachedTop, this, &MainWindow::onLoadMoreHistory);
}

// Saves the draft, switches and clears, settles title and kind, draws the local messages, and then
// requests what is lacking. Opening the chat that is already open runs the same path: its draft is
// saved and restored, but a pending reply is dropped.
void MainWindow::showChatWindow(const QString &conversationId)
{
    NimService *service = NimService::instance();
    if (!currentConversationId.isEmpty() && messageInput) {
        // Must run while currentConversationId still names the chat being left, or its text would
        // be filed under the new one.
        keepDraft(drafts, currentConversationId, messageInput->toPlainText());
        if (drafts.contains(currentConversationId))
            qDebug().noquote() << "[Draft] 保存草稿:" << currentConversationId
                               << drafts.value(currentConversationId);
    }

    // Set before the calls below, because applyChatBackground reads it to choose the picture.
    currentConversationId = conversationId;
    rightStack->setCurrentWidget(chatPage);
    currentStackPage = nullptr;
    // The rows and everything recorded about them go together; entries left in pendingSenderNames
    // would refer to messages no longer shown.
    messageView->clearMessages();
    pendingSenderNames.clear();
    checkinRecords.clear();
    mentionAccounts.clear();
    mentionAllPicked = false;
    applyChatBackground();
    // Nothing composed for the chat being left may be sent into this one.
    cancelReply();
    pendingEffect.clear();
    historyPaging.open(conversationId);

    if (messageInput) {
        // A chat without a draft yields an empty string, and setting that is what removes the text
        // typed for the previous chat.
        const QString draft = drafts.value(conversationId);
        if (messageInput->toPlainText() != draft)
            messageInput->setPlainText(draft);
        if (!draft.isEmpty())
            qDebug().noquote() << "[Draft] 恢复草稿:" << conversationId << draft;
    }

    const TitleAndKind first =
        firstTitle(conversationId, service->getConversationList(), service->teamList);
    qDebug().noquote() << "[showChatWindow] conversationId:" << conversationId
                       << "initial name:" << first.title
                       << "isTeam:" << (first.team ? "true" : "false");
    const bool team = first.team;
    // Remembered for refreshChatSenderInfo, which runs later without looking the kind up again.
    currentIsTeam = team;
    moreBtn->setVisible(team);

    const QList<FriendInfo> friends = service->getFriendList();
    // peer is looked up in friends, so that list must stay alive and unchanged while peer is used.
    // It is null for a team and for a peer who is not a friend.
    const FriendInfo *peer = team ? nullptr : friendFor(conversationId, friends);
    QString title = first.title;
    if (!team) {
        title = peerTitle(conversationId, first.title, friends, service->aiPartnerNames);
        if (peer)
            qDebug().noquote() << "[showChatWindow] 从好友列表获取名称:" << title;
        else if (title != first.title)
            qDebug().noquote() << "[showChatWindow] 从AI伙伴列表获取名称:" << title;
    } else {
        service->fetchTeamMembers(conversationId);
        const QString teamName = service->getTeamName(conversationId);
        // The name may not be known yet; teamTitle then supplies a temporary title, which
        // onTeamInfoLoaded replaces when the info arrives while this chat is open.
        title = teamTitle(teamName);
        if (teamName.isEmpty())
            qDebug().noquote() << "[showChatWindow] 群名称未获取到，临时显示";
        else
            qDebug().noquote() << "[showChatWindow] 获取群名称:" << teamName;
    }
    chatTitleLabel->setText(title);
    currentConversationName = title;

    const QString myAvatar = service->currentUser.avatarUrl;
    QString peerAvatar;
    QMap<QString, QString> friendNames;
    QMap<QString, QString> friendAvatars;
    if (!team) {
        // Three sources in turn, the first non-empty one winning: the friend entry, the AI
        // partners, then the service's own record. A peer who is no friend starts at the second.
        peerAvatar = peer ? peer->avatarUrl : QString();
        if (peerAvatar.isEmpty())
            peerAvatar = service->aiPartnerAvatars.value(conversationId);
        if (peerAvatar.isEmpty())
            peerAvatar = service->getAvatarUrl(conversationId);
    } else {
        // Both maps are built once so that the message loop can look senders up by account instead
        // of searching the friend list for each row.
        for (const FriendInfo &entry : friends) {
            friendNames.insert(entry.accid,
                               entry.name.isEmpty() ? QStringLiteral("未知联系人") : entry.name);
            if (!entry.avatarUrl.isEmpty())
                friendAvatars.insert(entry.accid, entry.avatarUrl);
        }
    }

    const QList<MessageInfo> merged = service->getLocalMessages(conversationId, 50);
    // Has to be paired with the call after the loop; a return added in between would leave the
    // view in bulk mode.
    messageView->setBulkLoading(true);
    for (const MessageInfo &m : merged) {
        if (m.isSelf) {
            displayHistoryMessage(m, QString(), myAvatar, myAvatar);
        } else if (!team) {
            displayHistoryMessage(m, title, myAvatar, peerAvatar);
        } else {
            // Offers the sender's nick in this team, the friend names and the general display
            // name; an empty sender id skips the last lookup.
            const QString name = openSenderName(
                m.senderId, service->getTeamMemberNick(conversationId, m.senderId), friendNames,
                m.senderId.isEmpty() ? QString() : service->getDisplayName(m.senderId));
            displayHistoryMessage(m, name, myAvatar, friendAvatars.value(m.senderId));
            // Notes the row for refreshChatSenderInfo. Without a message id the row could not be
            // found again, and without a sender there is nothing to look up.
            if (!m.msgId.isEmpty() && !m.senderId.isEmpty())
                pendingSenderNames.insert(m.msgId, qMakePair(conversationId, m.senderId));
        }
    }
    messageView->setBulkLoading(false);

    // Only an empty local store triggers a fetch. Before login nothing is asked here;
    // onSDKLoginSuccess does it for the chat open at that moment.
    if (merged.isEmpty() && service->sdkLoggedIn)
        service->fetchHistoryMessagesFromSDK(conversationId, 50, team);

    NameCardNeed need;
    need.team = team;
    need.peerAvatar = peerAvatar;
    // True as soon as one friend on the whole list has a picture, whether or not that friend is in
    // this team.
    need.friendAvatars = !friendAvatars.isEmpty();
    const QStringList accounts =
        nameCardAccounts(conversationId, need, senderInfoRequested, merged, {});
    if (accounts.isEmpty())
        return;
    if (team)
        qDebug().noquote() << "[showChatWindow] 群聊头像为空，主动从SDK拉取群成员信息";
    else
        qDebug().noquote() << "[showChatWindow] 对方头像为空，主动从 SDK 拉取:" << conversationId;
    service->fetchUserInfoFromSDK(accounts);
    // Recorded only when a request really went out, and passed to nameCardAccounts at the next
    // opening.
    senderInfoRequested.insert(conversationId);
}

// Patches the rows already shown instead of redrawing them. Entries stay in pendingSenderNames, so
// it can run again as more user info comes in, and empty values are skipped so that they do not
// wipe a name or picture on screen.
void MainWindow::refreshChatSenderInfo()
{
    if (currentConversationId.isEmpty() || !messageView || rightStack->currentWidget() != chatPage)
        return;
    NimService *service = NimService::instance();
    for (auto it = pendingSenderNames.cbegin(); it != pendingSenderNames.cend(); ++it) {
        const QString &sender = it.value().second;
        if (it.value().first != currentConversationId || sender.isEmpty())
            continue;
        // The team nick goes before the general display name, so a sender known by a special name
        // in this group keeps it.
        QString name = service->getTeamMemberNick(currentConversationId, sender);
        if (name.isEmpty())
            name = service->getDisplayName(sender);
        if (!name.isEmpty())
            messageView->updateSenderName(it.key(), name);
        const QString avatar = service->getAvatarUrl(sender);
        if (!avatar.isEmpty())
            messageView->updateMessageAvatar(it.key(), avatar);
    }
    // A team has no single peer whose picture could be set for the whole transcript.
    if (currentIsTeam)
        return;
    // The service's record is tried first and the friend entry second, the other way round from
    // showChatWindow.
    QString url = service->getAvatarUrl(currentConversationId);
    if (url.isEmpty()) {
        const QList<FriendInfo> friends = service->getFriendList();
        if (const FriendInfo *peer = friendFor(currentConversationId, friends))
            url = peer->avatarUrl;
    }
    if (!url.isEmpty())
        messageView->updatePeerAvatar(url);
}

void MainWindow::onSDKLoginSuccess()
{
    qDebug().noquote() << "[MainWindow] NIM SDK 登录成功";
    NimService *service = NimService::instance();
    service->fetchFriendList();
    // A copy, so the calls below work with the same account and picture even if currentUser
    // changes meanwhile.
    const UserInfo me = service->currentUser;
    if (!me.avatarUrl.isEmpty())
        downloadAndSetAvatar(me.avatarUrl);
    service->fetchUserProfile();
    if (!me.accid.isEmpty())
        service->fetchUserInfoFromSDK({me.accid});
    if (currentConversationId.isEmpty())
        return;
    qDebug().noquote() << "[MainWindow] SDK登录成功，拉取当前会话历史消息:"
                       << currentConversationId;
    // Makes up for the fetch showChatWindow leaves out before login. Only the kind is taken from
    // firstTitle; the title on screen is not touched.
    service->fetchHistoryMessagesFromSDK(
        currentConversationId, 50,
        firstTitle(currentConversationId, service->getConversationList(), {}).team);
}
