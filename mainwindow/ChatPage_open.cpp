#include "mainwindow/ChatPage.h"

#include "chatview/BubbleSpec.h"
#include "chatview/ChatInputWidget.h"
#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"
#include "core/Paths.h"
#include "core/Session.h"
#include "core/SliceRest.h"
#include "im/ChatLog.h"
#include "im/Contacts.h"
#include "im/ImLink.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "mainwindow/OpenChat.h"

#include <QDebug>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

using namespace openrules;

// Opening a chat: the draft, title, avatars and the messages the IM service holds; name cards
// for missing avatars patch the shown rows later.

namespace {

constexpr int kAiPartnerPageCount = 20;
constexpr int kAiPartnerScrollDelayMs = 50;

} // namespace

void ChatPage::open(const QString &conversationId)
{
    open(chattarget::forId(conversationId, m_services));
}

void ChatPage::open(const QString &conversationId, const QString &aiPartnerName)
{
    open(chattarget::forAiPartner(conversationId, aiPartnerName, m_services));
}

void ChatPage::open(const ChatTarget &target)
{
    beginOpen(target);
    const bool team = target.team;
    m_moreBtn->setVisible(team);
    m_titleLabel->setText(target.title);
    if (target.aiPartner) {
        drawAiPartnerMessages();
        return;
    }

    const ChatServices &services = m_services;
    const QString &conversationId = target.id;
    QMap<QString, QString> friendNames;
    QMap<QString, QString> friendAvatars;
    if (team) {
        services.teams->fetchTeamMembers(conversationId);
        for (const FriendInfo &entry : services.contacts->getFriendList()) {
            friendNames.insert(entry.accid,
                               entry.name.isEmpty() ? QStringLiteral("未知联系人") : entry.name);
            if (!entry.avatarUrl.isEmpty())
                friendAvatars.insert(entry.accid, entry.avatarUrl);
        }
    }

    // The page is drawn when the log holds it; the log goes with the next open, and with it this.
    ChatLog &log = *m_chat->log();
    connect(&log, &ChatLog::opened, this, [this, friendNames, friendAvatars](int above) {
        showOpened(above, friendNames, friendAvatars);
    });
    log.open();
    // A friend may have changed the picture since the sign-in.
    if (!team && services.imLink->sdkLoggedIn())
        services.contacts->refreshUserCard(conversationId);
}

void ChatPage::showOpened(int above, const QMap<QString, QString> &friendNames,
                          const QMap<QString, QString> &friendAvatars)
{
    ChatLog &log = *m_chat->log();
    // What came while the page was read is shown as it was given (a picture applied to it, its
    // status): the page goes above it.
    drawOpenedMessages(log.records().mid(0, above), above < log.size(), friendNames, friendAvatars);
    if (log.size() == 0)
        log.fetchFirstPage();
    askNameCards(m_chat->id(), m_chat->target().avatarUrl, !friendAvatars.isEmpty(), log.records());
}

void ChatPage::beginOpen(const ChatTarget &target)
{
    if (m_chat->isOpen()) {
        keepDraft(m_drafts, m_chat->id(), m_input->toPlainText());
        if (m_drafts.contains(m_chat->id()))
            qDebug().noquote() << "[Draft] 保存草稿:" << m_chat->id()
                               << m_drafts.value(m_chat->id());
    }

    // A clip being recorded belongs to the chat left: the recording ends and the clip is dropped.
    if (m_voiceRecording)
        toggleVoiceRecording();
    // Nothing of the chat being left goes into this one: not what was composed for it, nor its
    // pages, names and messages still to draw.
    m_chat =
        std::make_unique<OpenChat>(target, m_services.messages->openLog(target.id, target.team));
    connectLog(m_chat->log());
    m_queue = DrawQueue();
    m_olderRowsRest->stop();
    cancelReply();
    // The transcript is drawn afresh from what the service holds, live messages included.
    m_transcript->clearMessages();
    m_transcript->setPictureFolder(pictureFolder());
    m_transcript->setConversation(target.id);
    applyChatBackground();

    const QString draft = m_drafts.value(target.id);
    // Pictures pasted for the chat left are not sent into this one.
    if (!m_input->pendingImages().isEmpty())
        m_input->clear();
    if (m_input->toPlainText() != draft)
        m_input->setPlainText(draft);
    if (!draft.isEmpty())
        qDebug().noquote() << "[Draft] 恢复草稿:" << target.id << draft;
}

// The partner's name as the partner list gave it; only the newest local messages are drawn.
void ChatPage::drawAiPartnerMessages()
{
    const BubbleSender peer{m_chat->title(), m_chat->target().avatarUrl};
    const BubbleSender own{QString(), m_services.session->user().avatarUrl};
    const QString folder = pictureFolder();
    m_chat->log()->openNewest(kAiPartnerPageCount);
    m_transcript->setBulkLoading(true);
    for (const MessageInfo &m : m_chat->log()->records()) {
        const BubbleSpec rowSpec =
            bubbleFor(m, m.isSelf ? own : peer, folder, bubblespec::aiPartnerPictureText());
        if (rowSpec.kind != BubbleSpec::Kind::Skip)
            m_transcript->append(rowSpec);
    }
    m_transcript->setBulkLoading(false);
    QTimer::singleShot(kAiPartnerScrollDelayMs, m_transcript,
                       &MessageDisplayWidget::requestScrollToBottom);
}

QString ChatPage::conversationId() const
{
    return m_chat->id();
}

QString ChatPage::conversationName() const
{
    return m_chat->title();
}

bool ChatPage::isTeam() const
{
    return m_chat->isTeam();
}

QString ChatPage::pictureFolder() const
{
    return paths::accountImageDir(m_services.session->user().accid);
}

void ChatPage::drawOpenedMessages(const QList<MessageInfo> &messages, bool aboveShown,
                                  const QMap<QString, QString> &friendNames,
                                  const QMap<QString, QString> &friendAvatars)
{
    const ChatServices &services = m_services;
    OpenChat &chat = *m_chat;
    const QString myAvatar = services.session->user().avatarUrl;
    // As it is now: a card may have come while the page was read.
    const QString peer = chat.isTeam() ? QString() : peerAvatar();
    const QString folder = pictureFolder();
    if (aboveShown)
        m_transcript->beginPrependHistory();
    else
        m_transcript->setBulkLoading(true);
    for (const MessageInfo &m : messages) {
        if (m.isSelf) {
            displayHistoryMessage(m, {QString(), myAvatar}, folder);
        } else if (!chat.isTeam()) {
            displayHistoryMessage(m, {chat.title(), peer}, folder);
        } else {
            const QString name = openSenderName(
                m.senderId, services.teams->getTeamMemberNick(chat.id(), m.senderId), friendNames,
                m.senderId.isEmpty() ? QString() : services.contacts->getDisplayName(m.senderId));
            displayHistoryMessage(m, {name, friendAvatars.value(m.senderId)}, folder);
        }
    }
    if (aboveShown)
        m_transcript->endPrependHistory();
    else
        m_transcript->setBulkLoading(false);
}

QString ChatPage::peerAvatar() const
{
    return chattarget::peerAvatar(m_chat->id(), m_services);
}

BubbleSender ChatPage::senderFor(const MessageInfo &m)
{
    if (m.isSelf)
        return {QString(), m_services.session->user().avatarUrl};
    if (!m_chat->isTeam())
        return {m_chat->title(), peerAvatar()};
    return {memberName(m_chat->id(), m.senderId), m_services.contacts->getAvatarUrl(m.senderId)};
}

void ChatPage::askNameCards(const QString &conversationId, const QString &peerAvatar,
                            bool friendAvatars, const QList<MessageInfo> &shown)
{
    NameCardNeed need;
    need.team = m_chat->isTeam();
    need.peerAvatar = peerAvatar;
    need.friendAvatars = friendAvatars;
    const QStringList accounts =
        nameCardAccounts(conversationId, need, m_senderInfoRequested, shown, {});
    if (accounts.isEmpty())
        return;
    if (m_chat->isTeam())
        qDebug().noquote() << "[showChatWindow] 群聊头像为空，主动从SDK拉取群成员信息";
    else
        qDebug().noquote() << "[showChatWindow] 对方头像为空，主动从 SDK 拉取:" << conversationId;
    m_services.contacts->fetchUserInfoFromSDK(accounts);
    m_senderInfoRequested.insert(conversationId);
    m_chat->senderInfoAwaited = true;
}

// Every burst of name cards ends here, whoever asked for them.
void ChatPage::onSenderInfoSettled()
{
    if (!m_chat->isOpen() || !inFront())
        return;
    if (m_chat->senderInfoAwaited)
        qDebug().noquote() << "[showChatWindow] 头像数据就绪，增量回填:" << m_chat->id();
    refreshChatSenderInfo();
}

void ChatPage::refreshChatSenderInfo()
{
    if (!m_chat->isOpen() || !inFront())
        return;
    const ChatServices &services = m_services;
    const QString id = m_chat->id();
    if (m_chat->isTeam()) {
        for (const MessageInfo &m : m_chat->log()->records()) {
            if (m.isSelf || m.senderId.isEmpty() || m.msgId.isEmpty())
                continue;
            refreshSenderName(m);
            const QString avatar = services.contacts->getAvatarUrl(m.senderId);
            if (!avatar.isEmpty())
                m_transcript->updateMessageAvatar(m.senderId, m.msgId, avatar);
        }
        return;
    }
    QString url = services.contacts->getAvatarUrl(id);
    if (url.isEmpty()) {
        const QList<FriendInfo> friends = services.contacts->getFriendList();
        if (const FriendInfo *peer = friendFor(id, friends))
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
    if (!m_chat->isOpen())
        return;
    qDebug().noquote() << "[MainWindow] SDK登录成功，拉取当前会话历史消息:" << m_chat->id();
    m_chat->log()->fetchFirstPage();
}
