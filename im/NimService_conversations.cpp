#include "core/NimService.h"

#include "core/AppText.h"
#include "core/GuiThread.h"
#include "im/ConversationPreview.h"
#include "im/TeamInfoJson.h"
#include "lanroom/IntranetService.h"
#include "platform/nim/Session.h"
#include "platform/nim/Team.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

// The conversation list: the merge of the IM SDK's recent sessions, the debounced refresh after
// session changes, previews from local messages, and the rows pages ask for.

namespace {

constexpr int kRefreshDebounceMs = 400;
constexpr int kShortNameLength = 8;
const QString kLanRoomTeamName = QStringLiteral("Corva");
const QString kDefaultTeamName = QStringLiteral("群聊");

using apptext::boolText;

// Friends by id, built once per merge so naming a new row is a lookup, not a walk.
class FriendIndex
{
public:
    explicit FriendIndex(const QList<FriendInfo> &friends)
        : m_friends(friends)
    {
        for (int i = 0; i < friends.size(); ++i) {
            const FriendInfo &f = friends.at(i);
            // The first friend whose accid or friend id matches wins.
            if (!m_byId.contains(f.accid))
                m_byId.insert(f.accid, i);
            if (!m_byId.contains(f.friendId))
                m_byId.insert(f.friendId, i);
            if (!f.avatarUrl.isEmpty() && !m_avatarByAccid.contains(f.accid))
                m_avatarByAccid.insert(f.accid, f.avatarUrl);
        }
    }
    const FriendInfo *find(const QString &id) const
    {
        const auto it = m_byId.constFind(id);
        return it == m_byId.constEnd() ? nullptr : &m_friends.at(*it);
    }
    // The first friend with that accid and an avatar, as the avatar lookup takes it.
    QString avatar(const QString &accid) const { return m_avatarByAccid.value(accid); }

private:
    const QList<FriendInfo> &m_friends;
    QHash<QString, int> m_byId;
    QHash<QString, QString> m_avatarByAccid;
};

// The merge's preview of a session, by its last message's type.
QString sessionPreview(const nim::SessionData &session, const QList<MessageInfo> &cached)
{
    const QString body = QString::fromStdString(session.msg_content);
    switch (session.msg_type) {
    case nim::kMessageTypeImage:
    case nim::kMessageTypeAudio:
    case nim::kMessageTypeVideo:
    case nim::kMessageTypeFile:
        return typePreview(session.msg_type);
    case nim::kMessageTypeTips:
        // A tip says nothing about the chat: show the newest message that is not one.
        for (auto it = cached.crbegin(); it != cached.crend(); ++it) {
            if (!isTipMessage(*it))
                return messagePreview(*it);
        }
        return QString();
    case nim::kMessageTypeCustom:
        for (auto it = cached.crbegin(); it != cached.crend(); ++it) {
            if (!isCustomPreviewKind(it->msgType))
                continue;
            const QString preview = messagePreview(*it);
            return preview.isEmpty() ? body : preview;
        }
        return body;
    default:
        return body;
    }
}

bool rowOrder(const ConversationInfo &a, const ConversationInfo &b)
{
    if (a.isStickTop != b.isStickTop)
        return a.isStickTop;
    return a.time > b.time;
}

void queryTeamNameOnline(NimService *service, const QString &teamId)
{
    nim::Team::QueryTeamInfoOnlineAsync(
        teamId.toStdString(),
        guiCallback<nim::TeamEvent>(
            service, [teamId](NimService *self, const nim::TeamEvent &event) {
                if (event.res_code != nim::kResSuccess)
                    return;
                const TeamInfoData data = briefTeamInfo(event.team_info);
                self->teamCache.insert(teamId, data);
                for (ConversationInfo &row : self->conversationList) {
                    if (row.conversationId == teamId) {
                        row.name = data.name;
                        self->conversationChanges.note(teamId);
                        break;
                    }
                }
                // The row shows the name with the next change signal.
                emit self->teamInfoLoaded(teamId, data);
                qDebug().noquote() << "[NimService] 服务器获取群名称:" << teamId << data.name;
            }));
}

} // namespace

void NimService::onSdkSessionChanged(int code, const nim::SessionData &data, int totalUnread)
{
    qDebug().noquote() << "[NIM SDK] 会话变更:" << QString::fromStdString(data.id);
    requestConversationListRefresh();
}

void NimService::requestConversationListRefresh()
{
    if (!conversationRefreshTimer) {
        conversationRefreshTimer = new QTimer(this);
        conversationRefreshTimer->setSingleShot(true);
        connect(conversationRefreshTimer, &QTimer::timeout, this,
                &NimService::fetchConversationList);
    }
    conversationRefreshTimer->start(kRefreshDebounceMs);
}

bool NimService::conversationListRefreshPending() const
{
    return conversationRefreshTimer && conversationRefreshTimer->isActive();
}

void NimService::fetchConversationList()
{
    qDebug() << "[NimService] fetchConversationList";
    const nim::ActingClient acting(sdkClient);
    nim::Session::QueryAllRecentSessionAsync(guiCallback<int, nim::SessionDataList>(
        this, [](NimService *self, int code, const nim::SessionDataList &sessions) {
            self->mergeSessionList(code, sessions);
        }));
}

void NimService::mergeSessionList(int code, const std::list<nim::SessionData> &sessions)
{
    qDebug() << "[NimService] NIM SDK 会话列表回调, code:" << code << " count:" << sessions.size();
    QHash<QString, int> index;
    index.reserve(conversationList.size() + int(sessions.size()));
    for (int i = 0; i < conversationList.size(); ++i) {
        if (!index.contains(conversationList.at(i).conversationId))
            index.insert(conversationList.at(i).conversationId, i);
    }
    bool structureChanged = !conversationListBuilt;
    bool contentChanged = false;
    bool timeChanged = false;
    const QString me = currentUser.accid;
    const FriendIndex friends(friendList);
    const QList<MessageInfo> noMessages;

    for (const nim::SessionData &session : sessions) {
        const QString id = QString::fromStdString(session.id);
        const bool team = session.type == nim::kSessionTypeTeam;
        Json::Value teamInfo;
        if (team) {
            if (IntranetService::isIntranetTeam(id))
                continue;
            teamInfo = nim::Team::QueryTeamInfoBlock(session.id);
            if (teamInfoText(teamInfo, "name").trimmed() == kLanRoomTeamName) {
                IntranetService::addIntranetTeamId(me, id);
                continue;
            }
        }
        const auto cachedIt = messageCache.constFind(id);
        const QList<MessageInfo> &cached =
            cachedIt == messageCache.constEnd() ? noMessages : *cachedIt;
        QString latest = sessionPreview(session, cached);
        // After a restart nothing is cached yet: the stored last message stands in.
        if (latest.isEmpty()) {
            const auto stored = storedLastMessages.constFind(id);
            if (stored != storedLastMessages.constEnd())
                latest = messagePreview(*stored);
        }
        const QDateTime time = QDateTime::fromMSecsSinceEpoch(session.msg_timetag);
        const QString preview = previewAfterNotice(id, time, latest);
        const bool read = readConversations.contains(id);
        const int unread = read ? 0 : session.unread_count;
        const bool mention = !read && unread > 0 && latestMessageMentions(cached, me);

        const auto known = index.constFind(id);
        if (known != index.constEnd()) {
            ConversationInfo &row = conversationList[*known];
            bool rowChanged = false;
            if (row.lastMessage != preview) {
                row.lastMessage = preview;
                contentChanged = rowChanged = true;
            }
            if (row.time != time) {
                row.time = time;
                timeChanged = contentChanged = rowChanged = true;
            }
            // A conversation the user reset keeps its local count.
            if (!read && row.unreadCount != unread) {
                row.unreadCount = unread;
                contentChanged = rowChanged = true;
            }
            if (row.hasMention != mention) {
                row.hasMention = mention;
                contentChanged = rowChanged = true;
            }
            if (row.isTeam && (row.name.isEmpty() || row.name == kDefaultTeamName)) {
                const QString name = getTeamName(id);
                if (!name.isEmpty()) {
                    row.name = name;
                    contentChanged = rowChanged = true;
                }
            }
            if (rowChanged)
                conversationChanges.note(id);
            continue;
        }

        ConversationInfo row;
        row.conversationId = id;
        row.isTeam = team;
        if (team) {
            const auto group = teamCache.constFind(id);
            if (group != teamCache.constEnd()) {
                row.name = group->name;
            } else {
                row.name = teamInfoText(teamInfo, "name");
                if (!row.name.isEmpty()) {
                    teamCache.insert(id, briefTeamInfo(teamInfo));
                    qDebug().noquote() << "[NimService] 同步获取群名称:" << id << row.name;
                } else {
                    row.name = kDefaultTeamName;
                    queryTeamNameOnline(this, id);
                }
            }
        } else {
            if (const FriendInfo *f = friends.find(id)) {
                row.name = f->name;
                row.avatarUrl = f->avatarUrl;
            }
            if (row.name.isEmpty())
                row.name = aiPartnerNames.value(id);
            if (row.name.isEmpty())
                row.name = nameCache.value(id);
            if (row.name.isEmpty())
                row.name = id.size() > kShortNameLength ? id.left(kShortNameLength) : id;
        }
        // The avatar lookup by its steps; no row has this id yet, so its row step finds nothing.
        if (row.avatarUrl.isEmpty())
            row.avatarUrl = avatarCache.value(id);
        if (row.avatarUrl.isEmpty())
            row.avatarUrl = friends.avatar(id);
        row.lastMessage = preview;
        row.time = time;
        row.unreadCount = unread;
        row.hasMention = mention;
        row.isOnline = true;
        row.isStickTop = session.stick_top;
        row.isMuted = session.mute;
        index.insert(id, conversationList.size());
        conversationList.append(row);
        conversationChanges.note(id);
        structureChanged = contentChanged = timeChanged = true;
    }

    if (structureChanged) {
        QStringList accounts;
        QSet<QString> seen;
        auto add = [&](const QString &accid) {
            if (!seen.contains(accid)) {
                seen.insert(accid);
                accounts.append(accid);
            }
        };
        for (const ConversationInfo &row : std::as_const(conversationList)) {
            if (!row.isTeam)
                add(row.conversationId);
        }
        for (const QList<MessageInfo> &list : std::as_const(messageCache)) {
            for (const MessageInfo &m : list) {
                if (!m.senderId.isEmpty() && m.senderId != me)
                    add(m.senderId);
            }
        }
        if (!accounts.isEmpty())
            fetchUserInfoFromSDK(accounts);
        for (const ConversationInfo &row : std::as_const(conversationList)) {
            if (row.isTeam)
                fetchTeamMembers(row.conversationId);
        }
    }
    qDebug().noquote() << "[NimService] SDK会话列表合并完成, 会话数:" << conversationList.size()
                       << "内容变化:" << boolText(contentChanged)
                       << "结构变化:" << boolText(structureChanged);
    if (structureChanged || timeChanged)
        std::sort(conversationList.begin(), conversationList.end(), rowOrder);
    conversationListBuilt = true;
    emit conversationListLoaded();
    if (structureChanged || contentChanged)
        emit conversationListChanged();
}

void NimService::refreshConversationPreviews()
{
    if (conversationList.isEmpty())
        return;
    QHash<QString, MessageInfo> newest;
    auto offer = [&newest](const QString &id, const MessageInfo &m) {
        auto it = newest.find(id);
        if (it == newest.end())
            newest.insert(id, m);
        else if (m.time > it->time)
            *it = m;
    };
    for (const MessageInfo &m : std::as_const(recentMessages)) {
        if (!isTipMessage(m))
            offer(m.sessionId, m);
    }
    for (auto it = messageCache.cbegin(); it != messageCache.cend(); ++it) {
        const QList<MessageInfo> &list = it.value();
        const auto last = std::find_if(list.crbegin(), list.crend(),
                                       [](const MessageInfo &m) { return !isTipMessage(m); });
        if (last != list.crend())
            offer(it.key(), *last);
    }
    for (auto it = storedLastMessages.cbegin(); it != storedLastMessages.cend(); ++it) {
        if (!newest.contains(it.key()))
            newest.insert(it.key(), it.value());
    }
    const QString me = currentUser.accid;
    for (ConversationInfo &row : conversationList) {
        const MessageInfo m = newest.value(row.conversationId);
        row.hasMention = mentionsAccount(m, me);
        row.lastMessage = previewAfterNotice(row.conversationId, m.time, messagePreview(m));
        row.time = m.time;
    }
    conversationChanges.noteAll();
    emit conversationListChanged();
}

void NimService::showPreviewNotice(const QString &conversationId, const QString &text,
                                   const QDateTime &after)
{
    previewNotices.insert(conversationId, {text, after});
    for (ConversationInfo &row : conversationList) {
        if (row.conversationId == conversationId)
            row.lastMessage = text;
    }
    conversationChanges.note(conversationId);
    emit conversationListChanged();
}

void NimService::noteRecalledMessage(const QString &conversationId, const QDateTime &sentAt,
                                     const QString &notice)
{
    for (const ConversationInfo &row : std::as_const(conversationList)) {
        // Only the last message's recall changes what the row shows.
        if (row.conversationId == conversationId && (!row.time.isValid() || sentAt >= row.time)) {
            showPreviewNotice(conversationId, notice, sentAt);
            return;
        }
    }
}

QString NimService::previewAfterNotice(const QString &conversationId, const QDateTime &lastTime,
                                       const QString &preview)
{
    const auto notice = previewNotices.find(conversationId);
    if (notice == previewNotices.end())
        return preview;
    // The SDK keeps a recalled or cleared message as the session's last one; a newer message
    // ends the notice.
    if (lastTime.isValid() && (!notice->after.isValid() || lastTime > notice->after)) {
        previewNotices.erase(notice);
        return preview;
    }
    return notice->text;
}

QList<ConversationInfo> NimService::getConversationList() const
{
    return conversationList;
}

QString NimService::ensureFriendConversation(const FriendInfo &friendInfo)
{
    const QString id = friendInfo.accid.isEmpty() ? friendInfo.friendId : friendInfo.accid;
    for (const ConversationInfo &row : std::as_const(conversationList)) {
        if (row.conversationId == id)
            return id;
    }
    ConversationInfo row;
    row.conversationId = id;
    row.name = friendInfo.name;
    row.avatarUrl = friendInfo.avatarUrl;
    row.time = QDateTime::currentDateTime();
    row.isOnline = friendInfo.isOnline;
    const auto stored = storedLastMessages.constFind(id);
    if (stored != storedLastMessages.constEnd())
        row.lastMessage = messagePreview(*stored);
    conversationList.append(row);
    conversationChanges.note(id);
    emit conversationListChanged();
    return id;
}

bool NimService::isMentionedInLatestMessage(const QString &conversationId) const
{
    const MessageInfo *latest = nullptr;
    auto consider = [&latest](const MessageInfo &m) {
        if (!isTipMessage(m) && (!latest || m.time > latest->time))
            latest = &m;
    };
    const auto cached = messageCache.constFind(conversationId);
    if (cached != messageCache.constEnd()) {
        for (const MessageInfo &m : *cached)
            consider(m);
    }
    for (const MessageInfo &m : recentMessages) {
        if (m.sessionId == conversationId)
            consider(m);
    }
    return latest && mentionsAccount(*latest, currentUser.accid);
}

QSet<QString> NimService::mentionedConversations() const
{
    // The newest message of each conversation, weighed in the order the single lookup uses.
    QHash<QString, const MessageInfo *> latest;
    auto consider = [&latest](const QString &id, const MessageInfo &m) {
        if (isTipMessage(m))
            return;
        const MessageInfo *&newest = latest[id];
        if (!newest || m.time > newest->time)
            newest = &m;
    };
    for (auto it = messageCache.cbegin(); it != messageCache.cend(); ++it) {
        for (const MessageInfo &m : it.value())
            consider(it.key(), m);
    }
    for (const MessageInfo &m : recentMessages)
        consider(m.sessionId, m);
    QSet<QString> mentioned;
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        if (mentionsAccount(*it.value(), currentUser.accid))
            mentioned.insert(it.key());
    }
    return mentioned;
}
