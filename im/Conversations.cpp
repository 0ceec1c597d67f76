#include "im/Conversations.h"

#include "core/AppText.h"
#include "core/GuiThread.h"
#include "core/KeyedRows.h"
#include "core/ListShift.h"
#include "core/LogCategories.h"
#include "core/MessageKind.h"
#include "core/Session.h"
#include "core/SliceRest.h"
#include "im/ConversationPreview.h"
#include "im/TeamInfoJson.h"
#include "im/TeamRouter.h"
#include "platform/nim/Session.h"
#include "platform/nim/Team.h"

#include <QTimer>

#include <algorithm>

// The conversation list: the merge of the IM SDK's recent sessions, the refresh after session
// changes, previews from local messages, and the rows pages ask for.

namespace {

// A line for each session-change notice, one a message received: off unless asked for
// ("nuvarin.im.conversations.changes.debug=true"), so a burst does not format them on the GUI
// thread.
Q_LOGGING_CATEGORY(lcSessionChanges, "nuvarin.im.conversations.changes", QtInfoMsg)

// More changed sessions than this within one turn are read again all at once.
constexpr size_t kMostChangedSessions = 64;
constexpr int kShortNameLength = 8;

// What a one-to-one row is called while no friend, partner or card names its peer.
QString placeholderName(const QString &id)
{
    return id.size() > kShortNameLength ? id.left(kShortNameLength) : id;
}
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
    // A session handed on whole (not through sessionForRow) still costs a line.
    const QString body = rowText(session.msg_content);
    switch (session.msg_type) {
    case nim::kMessageTypeImage:
    case nim::kMessageTypeAudio:
    case nim::kMessageTypeVideo:
        return typePreview(session.msg_type);
    case nim::kMessageTypeFile:
        // The session's body of a file is its name.
        return body.isEmpty() ? typePreview(session.msg_type)
                              : messagekind::textOf(MessageKind::File, body);
    case nim::kMessageTypeTips:
        // A tip says nothing about the chat: show the newest message that is not one.
        for (auto it = cached.crbegin(); it != cached.crend(); ++it) {
            if (!isTipMessage(*it))
                return messagePreview(*it);
        }
        return QString();
    case nim::kMessageTypeCustom:
        for (auto it = cached.crbegin(); it != cached.crend(); ++it) {
            if (!isCustomPreviewKind(it->kind))
                continue;
            const QString preview = messagePreview(*it);
            return preview.isEmpty() ? body : preview;
        }
        return body;
    default:
        return body;
    }
}

// The held message that is newest by time, tips and files that never left out; null when none
// is held. The list is in the order the messages came, which is not always their order in time.
const MessageInfo *newestHeld(const QList<MessageInfo> &cached)
{
    const MessageInfo *newest = nullptr;
    for (const MessageInfo &m : cached) {
        if (previewsRow(m) && (!newest || m.time > newest->time))
            newest = &m;
    }
    return newest;
}

bool rowOrder(const ConversationInfo &a, const ConversationInfo &b)
{
    if (a.isStickTop != b.isStickTop)
        return a.isStickTop;
    return a.time > b.time;
}

// Moves rows[from], whose time changed, to where the merge's order wants it; the other rows are in
// that order. Rows of an equal key keep their places around it, as a stable sort leaves them.
void placeRow(QList<ConversationInfo> &rows, qsizetype from)
{
    const ConversationInfo &row = rows.at(from);
    qsizetype to = from;
    if (from > 0 && rowOrder(row, rows.at(from - 1)))
        to = std::upper_bound(rows.cbegin(), rows.cbegin() + from, row, rowOrder) - rows.cbegin();
    else if (from + 1 < rows.size() && rowOrder(rows.at(from + 1), row))
        to = std::lower_bound(rows.cbegin() + from + 1, rows.cend(), row, rowOrder) -
             rows.cbegin() - 1;
    shiftListItem(rows, from, to);
}

// A LAN-room team has no row, nor a team not known yet to be none.
bool isLanRoomSession(const ConversationsSeams &seams, const QString &id,
                      const nim::SessionData &session)
{
    return session.type == nim::kSessionTypeTeam && seams.teamKind(id) != TeamKind::Ordinary;
}

void logMerged(int rows, bool contentChanged, bool structureChanged)
{
    qCDebug(lcConversations).noquote()
        << "[NimService] SDK会话列表合并完成, 会话数:" << rows
        << "内容变化:" << boolText(contentChanged) << "结构变化:" << boolText(structureChanged);
}

} // namespace

struct Conversations::SessionValues
{
    QString preview;
    QDateTime time;
    bool read = false;
    int unread = 0;
    bool mention = false;
};

struct Conversations::RowUpdate
{
    bool changed = false;
    bool timeChanged = false;
};

Conversations::Conversations(Session *session, const ConversationsSeams &seams, QObject *parent)
    : QObject(parent)
    , m_session(session)
    , m_seams(seams)
    , m_conversationChanges([this] { announceRowsLater(); })
{}

Conversations::~Conversations() = default;

void Conversations::announceRowsLater()
{
    if (m_rowsAnnouncePending)
        return;
    m_rowsAnnouncePending = true;
    QMetaObject::invokeMethod(this, &Conversations::announceRows, Qt::QueuedConnection);
}

void Conversations::announceRows()
{
    m_rowsAnnouncePending = false;
    const ConversationChanges::Since changes = m_conversationChanges.since(m_announcedRevision);
    m_announcedRevision = m_conversationChanges.revision();
    QStringList ids;
    if (!changes.all) {
        ids = QStringList(changes.ids.cbegin(), changes.ids.cend());
        ids.sort();
    }
    emit rowsChanged(ids);
}

QString Conversations::accid() const
{
    return m_session->user().accid;
}

qsizetype Conversations::rowIndexOf(const QString &conversationId) const
{
    return findKeyedRow(
        m_conversationList, m_conversationRowKeys, conversationId,
        [](const ConversationInfo &row) -> const ConversationInfo & { return row; }, rowOrder);
}

Conversations::SessionValues Conversations::sessionValues(const QString &id,
                                                          const nim::SessionData &session)
{
    static const QList<MessageInfo> noMessages;
    const QMap<QString, QList<MessageInfo>> &cache = m_seams.messageCache();
    const auto cachedIt = cache.constFind(id);
    const QList<MessageInfo> &cached = cachedIt == cache.constEnd() ? noMessages : *cachedIt;
    QString latest = sessionPreview(session, cached);
    // After a restart nothing is cached yet: the stored last message stands in, and when that is
    // a tip (the anti-fraud one after an own text), the newest stored message that is none.
    if (latest.isEmpty()) {
        const QHash<QString, MessageInfo> &storedLast = m_seams.storedLastMessages();
        const auto stored = storedLast.constFind(id);
        if (stored != storedLast.constEnd()) {
            std::optional<MessageInfo> said;
            if (isTipMessage(*stored))
                said = m_seams.storedLatestSaid(id);
            latest = messagePreview(said ? *said : *stored);
        }
    }
    SessionValues values;
    values.time = QDateTime::fromMSecsSinceEpoch(session.msg_timetag);
    // The session names the message the IM layer handled last. After a reconnect an older
    // message may be handled after a newer one (a file waits for its upload), so a held
    // message newer by time is the chat's last.
    if (const MessageInfo *held = newestHeld(cached); held && held->time > values.time) {
        latest = messagePreview(*held);
        values.time = held->time;
    }
    // The IM layer still names a cleared message as the session's last one.
    const QDateTime cleared = m_seams.clearedUpTo(id);
    if (cleared.isValid() && values.time <= cleared)
        latest.clear();
    values.preview = previewAfterNotice(id, values.time, latest);
    values.read = m_readConversations.contains(id);
    if (values.read)
        holdCountWhileRead(session);
    values.unread = values.read ? 0 : session.unread_count;
    const bool mentions = cachedIt != cache.constEnd() ? latestMessageMentions(cached, accid())
                                                       : mentionsAccount(latestOf(id), accid());
    values.mention = !values.read && values.unread > 0 && mentions;
    return values;
}

Conversations::RowUpdate Conversations::updateRow(ConversationInfo &row,
                                                  const SessionValues &values)
{
    RowUpdate update;
    if (row.lastMessage != values.preview) {
        row.lastMessage = values.preview;
        update.changed = true;
    }
    if (row.time != values.time) {
        row.time = values.time;
        update.changed = update.timeChanged = true;
    }
    // A conversation the user reset keeps its local count.
    if (!values.read && row.unreadCount != values.unread) {
        row.unreadCount = values.unread;
        update.changed = true;
    }
    if (row.hasMention != values.mention) {
        row.hasMention = values.mention;
        update.changed = true;
    }
    if (row.isTeam && (row.name.isEmpty() || row.name == kDefaultTeamName)) {
        const QString name = m_seams.teamName(row.conversationId);
        if (!name.isEmpty()) {
            row.name = name;
            update.changed = true;
        }
    }
    if (update.changed)
        m_conversationChanges.note(row.conversationId);
    return update;
}

void Conversations::onSdkSessionChanged(int code, const nim::SessionData &data, int totalUnread)
{
    Q_UNUSED(code)
    Q_UNUSED(totalUnread)
    qCDebug(lcSessionChanges).noquote() << "[NIM SDK] 会话变更:" << QString::fromStdString(data.id);
    queueChangedSession(data);
}

void Conversations::queueChangedSession(const nim::SessionData &data)
{
    // The newest notice of a session tells what it is now.
    const auto same = std::find_if(
        m_changedSessions.begin(), m_changedSessions.end(),
        [&data](const nim::SessionData &s) { return s.id == data.id && s.type == data.type; });
    if (same != m_changedSessions.end())
        *same = data;
    else if (m_changedSessions.size() < kMostChangedSessions)
        m_changedSessions.push_back(data);
    else
        m_conversationRefreshReadsAll = true;
    startConversationRefreshTimer();
}

void Conversations::requestConversationListRefresh()
{
    m_conversationRefreshReadsAll = true;
    startConversationRefreshTimer();
}

// The changes of one turn are merged together as soon as it ends, or at the frame's tick while a
// burst is worked off in slices: a message's row waits for no pause, and a burst costs a merge a
// frame.
void Conversations::startConversationRefreshTimer()
{
    if (!m_conversationRefreshTimer) {
        m_conversationRefreshTimer = new QTimer(this);
        m_conversationRefreshTimer->setSingleShot(true);
        connect(m_conversationRefreshTimer, &QTimer::timeout, this,
                &Conversations::refreshChangedConversations);
    }
    if (!m_conversationRefreshTimer->isActive())
        SliceRest::startOnFrame(m_conversationRefreshTimer);
}

void Conversations::refreshChangedConversations()
{
    std::vector<nim::SessionData> changed;
    changed.swap(m_changedSessions);
    bool readAll =
        m_conversationRefreshReadsAll || !m_conversationListBuilt || !m_conversationRowsInStep;
    m_conversationRefreshReadsAll = false;
    for (size_t i = 0; i < changed.size() && !readAll; ++i)
        readAll = rowIndexOf(QString::fromStdString(changed[i].id)) < 0;
    if (readAll)
        fetchConversationList();
    else
        mergeChangedSessions(changed);
}

void Conversations::fetchConversationList()
{
    qCDebug(lcConversations) << "[NimService] fetchConversationList";
    const nim::ActingClient acting(m_seams.sdkClient());
    // Cut before the hop: a row needs a line of each session's last text.
    nim::Session::QueryAllRecentSessionAsync(
        [hop = guiCallback<int, nim::SessionDataList>(
             this, [](Conversations *self, int code, const nim::SessionDataList &sessions) {
                 self->mergeSessionList(code, sessions);
             })](int code, const nim::SessionDataList &sessions) {
            nim::SessionDataList rows;
            for (const nim::SessionData &session : sessions)
                rows.push_back(sessionForRow(session));
            hop(code, rows);
        });
}

void Conversations::mergeSessionList(int code, const std::list<nim::SessionData> &sessions)
{
    qCDebug(lcConversations) << "[NimService] NIM SDK 会话列表回调, code:" << code
                             << " count:" << sessions.size();
    QHash<QString, int> index;
    index.reserve(m_conversationList.size() + int(sessions.size()));
    for (int i = 0; i < m_conversationList.size(); ++i) {
        if (!index.contains(m_conversationList.at(i).conversationId))
            index.insert(m_conversationList.at(i).conversationId, i);
    }
    bool structureChanged = !m_conversationListBuilt;
    const bool firstRead = structureChanged || m_conversationList.isEmpty();
    bool contentChanged = false;
    bool timeChanged = false;
    const QString me = accid();
    const FriendIndex friends(m_seams.friends());

    for (const nim::SessionData &session : sessions) {
        const QString id = QString::fromStdString(session.id);
        const bool team = session.type == nim::kSessionTypeTeam;
        if (isLanRoomSession(m_seams, id, session))
            continue;
        const SessionValues values = sessionValues(id, session);

        const auto known = index.constFind(id);
        if (known != index.constEnd()) {
            const RowUpdate update = updateRow(m_conversationList[*known], values);
            contentChanged = contentChanged || update.changed;
            timeChanged = timeChanged || update.timeChanged;
            continue;
        }

        ConversationInfo row;
        row.conversationId = id;
        row.isTeam = team;
        if (team) {
            const std::optional<QString> cachedName = m_seams.cachedTeamName(id);
            if (cachedName) {
                row.name = *cachedName;
            } else {
                const Json::Value teamInfo = nim::Team::QueryTeamInfoBlock(session.id);
                row.name = teamInfoText(teamInfo, "name");
                if (!row.name.isEmpty()) {
                    m_seams.keepTeam(id, briefTeamInfo(teamInfo));
                    qCDebug(lcConversations).noquote()
                        << "[NimService] 同步获取群名称:" << id << row.name;
                } else {
                    row.name = kDefaultTeamName;
                    m_seams.fetchTeamInfo(id);
                }
            }
        } else {
            if (const FriendInfo *f = friends.find(id)) {
                row.name = f->name;
                row.avatarUrl = f->avatarUrl;
            }
            if (row.name.isEmpty())
                row.name = m_seams.partnerName(id);
            if (row.name.isEmpty())
                row.name = m_seams.cardName(id);
            if (row.name.isEmpty())
                row.name = placeholderName(id);
        }
        // The avatar lookup by its steps; no row has this id yet, so its row step finds nothing.
        if (row.avatarUrl.isEmpty())
            row.avatarUrl = m_seams.cardAvatar(id);
        if (row.avatarUrl.isEmpty())
            row.avatarUrl = friends.avatar(id);
        row.lastMessage = values.preview;
        row.time = values.time;
        row.unreadCount = values.unread;
        row.hasMention = values.mention;
        row.isOnline = true;
        row.isStickTop = session.stick_top;
        row.isMuted = session.mute;
        index.insert(id, m_conversationList.size());
        m_conversationList.append(row);
        m_conversationChanges.note(id);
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
        for (const ConversationInfo &row : std::as_const(m_conversationList)) {
            if (!row.isTeam)
                add(row.conversationId);
        }
        for (const QList<MessageInfo> &list : m_seams.messageCache()) {
            for (const MessageInfo &m : list) {
                if (!m.senderId.isEmpty() && m.senderId != me)
                    add(m.senderId);
            }
        }
        if (!accounts.isEmpty())
            m_seams.fetchNameCards(accounts);
        for (const ConversationInfo &row : std::as_const(m_conversationList)) {
            if (row.isTeam)
                m_seams.fetchTeamMembers(row.conversationId);
        }
    }
    logMerged(int(m_conversationList.size()), contentChanged, structureChanged);
    if (structureChanged || timeChanged) {
        std::sort(m_conversationList.begin(), m_conversationList.end(), rowOrder);
        m_conversationRowsInStep = true;
    }
    m_conversationRowKeys.clear();
    m_conversationRowKeys.reserve(m_conversationList.size());
    for (const ConversationInfo &row : std::as_const(m_conversationList))
        m_conversationRowKeys.insert(row.conversationId, rowSortKey(row));
    m_conversationListBuilt = true;
    // The first rows, or those after a sign-out, are read as one list, however few they are.
    if (firstRead)
        m_conversationChanges.noteAll();
    emit conversationListLoaded();
    if (structureChanged || contentChanged)
        emit conversationListChanged();
}

void Conversations::mergeChangedSessions(const std::vector<nim::SessionData> &sessions)
{
    qCDebug(lcConversations) << "[Conversations] 合并变更会话, count:" << sessions.size();
    bool contentChanged = false;
    for (const nim::SessionData &session : sessions) {
        const QString id = QString::fromStdString(session.id);
        if (isLanRoomSession(m_seams, id, session))
            continue;
        const SessionValues values = sessionValues(id, session);
        const qsizetype at = rowIndexOf(id);
        const RowUpdate update = updateRow(m_conversationList[at], values);
        contentChanged = contentChanged || update.changed;
        m_conversationRowKeys.insert(id, rowSortKey(m_conversationList.at(at)));
        if (update.timeChanged)
            placeRow(m_conversationList, at);
    }
    logMerged(int(m_conversationList.size()), contentChanged, false);
    emit conversationListLoaded();
    if (contentChanged)
        emit conversationListChanged();
}

void Conversations::refreshConversationPreviews()
{
    if (m_conversationList.isEmpty())
        return;
    QHash<QString, MessageInfo> newest;
    auto offer = [&newest](const QString &id, const MessageInfo &m) {
        auto it = newest.find(id);
        if (it == newest.end())
            newest.insert(id, m);
        else if (m.time > it->time)
            *it = m;
    };
    for (const MessageInfo &m : m_seams.recentMessages()) {
        if (previewsRow(m))
            offer(m.sessionId, m);
    }
    const QMap<QString, QList<MessageInfo>> &cache = m_seams.messageCache();
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        const QList<MessageInfo> &list = it.value();
        const auto last = std::find_if(list.crbegin(), list.crend(),
                                       [](const MessageInfo &m) { return previewsRow(m); });
        if (last != list.crend())
            offer(it.key(), *last);
    }
    const QHash<QString, MessageInfo> &storedLast = m_seams.storedLastMessages();
    for (auto it = storedLast.cbegin(); it != storedLast.cend(); ++it) {
        if (!newest.contains(it.key()))
            newest.insert(it.key(), it.value());
    }
    const QString me = accid();
    for (ConversationInfo &row : m_conversationList) {
        const MessageInfo m = newest.value(row.conversationId);
        const bool mention = mentionsAccount(m, me);
        const QString preview = previewAfterNotice(row.conversationId, m.time, messagePreview(m));
        if (row.hasMention == mention && row.lastMessage == preview && row.time == m.time)
            continue;
        row.hasMention = mention;
        row.lastMessage = preview;
        row.time = m.time;
        m_conversationChanges.note(row.conversationId);
    }
    // Rows now show local messages, out of the merge's order.
    m_conversationRowsInStep = false;
    emit conversationListChanged();
}

void Conversations::showPreviewNotice(const QString &conversationId, const QString &text,
                                      const QDateTime &after)
{
    m_previewNotices.insert(conversationId, {text, after});
    for (ConversationInfo &row : m_conversationList) {
        if (row.conversationId == conversationId)
            row.lastMessage = text;
    }
    m_conversationChanges.note(conversationId);
    emit conversationListChanged();
}

void Conversations::followMessage(const MessageInfo &message)
{
    if (!previewsRow(message))
        return;
    // Only a row whose session was merged before its message came: a newer message's session is
    // merged after it, from the held records, and a chat without a row gets it from that merge.
    const qsizetype at = rowIndexOf(message.sessionId);
    if (at < 0 || m_conversationList.at(at).time != message.time)
        return;
    ConversationInfo &row = m_conversationList[at];
    const QString preview =
        previewAfterNotice(message.sessionId, message.time, messagePreview(message));
    if (row.lastMessage == preview)
        return;
    row.lastMessage = preview;
    m_conversationChanges.note(message.sessionId);
    emit conversationListChanged();
}

void Conversations::noteRecalledMessage(const QString &conversationId, const QDateTime &sentAt,
                                        const QString &notice)
{
    for (const ConversationInfo &row : std::as_const(m_conversationList)) {
        // Only the last message's recall changes what the row shows.
        if (row.conversationId == conversationId && (!row.time.isValid() || sentAt >= row.time)) {
            showPreviewNotice(conversationId, notice, sentAt);
            return;
        }
    }
}

QString Conversations::previewAfterNotice(const QString &conversationId, const QDateTime &lastTime,
                                          const QString &preview)
{
    const auto notice = m_previewNotices.find(conversationId);
    if (notice == m_previewNotices.end())
        return preview;
    // The SDK keeps a recalled or cleared message as the session's last one; a newer message
    // ends the notice.
    if (lastTime.isValid() && (!notice->after.isValid() || lastTime > notice->after)) {
        m_previewNotices.erase(notice);
        return preview;
    }
    return notice->text;
}

QString Conversations::ensureFriendConversation(const FriendInfo &friendInfo)
{
    const QString id = friendInfo.accid.isEmpty() ? friendInfo.friendId : friendInfo.accid;
    for (const ConversationInfo &row : std::as_const(m_conversationList)) {
        if (row.conversationId == id)
            return id;
    }
    ConversationInfo row;
    row.conversationId = id;
    row.name = friendInfo.name;
    row.avatarUrl = friendInfo.avatarUrl;
    row.time = QDateTime::currentDateTime();
    row.isOnline = friendInfo.isOnline;
    const QHash<QString, MessageInfo> &storedLast = m_seams.storedLastMessages();
    const auto stored = storedLast.constFind(id);
    if (stored != storedLast.constEnd())
        row.lastMessage = messagePreview(*stored);
    m_conversationList.append(row);
    m_conversationRowsInStep = false;
    m_conversationChanges.note(id);
    emit conversationListChanged();
    return id;
}

QString Conversations::ensureTeamConversation(const TeamInfoData &team)
{
    if (team.teamId.isEmpty() || teamrouter::isRoomTeam(team.teamId))
        return QString();
    for (const ConversationInfo &row : std::as_const(m_conversationList)) {
        if (row.conversationId == team.teamId)
            return team.teamId;
    }
    ConversationInfo row;
    row.conversationId = team.teamId;
    row.isTeam = true;
    row.name = team.name.isEmpty() ? kDefaultTeamName : team.name;
    row.avatarUrl = team.icon;
    row.time = QDateTime::currentDateTime();
    row.isOnline = true;
    m_conversationList.append(row);
    m_conversationRowsInStep = false;
    m_conversationChanges.note(team.teamId);
    m_seams.fetchTeamMembers(team.teamId);
    emit conversationListChanged();
    return team.teamId;
}

void Conversations::applyFriendNames()
{
    const FriendIndex friends(m_seams.friends());
    bool changed = false;
    for (ConversationInfo &row : m_conversationList) {
        if (row.isTeam || row.name != placeholderName(row.conversationId))
            continue;
        const FriendInfo *f = friends.find(row.conversationId);
        if (!f || f->name.isEmpty())
            continue;
        row.name = f->name;
        if (row.avatarUrl.isEmpty())
            row.avatarUrl = f->avatarUrl;
        m_conversationChanges.note(row.conversationId);
        changed = true;
    }
    if (changed)
        emit conversationListChanged();
}

MessageInfo Conversations::latestOf(const QString &conversationId) const
{
    if (const std::optional<MessageInfo> latest = m_seams.latestSaid(conversationId))
        return *latest;
    // After a restart nothing of the conversation is held yet: its stored last message stands in
    // until one is.
    if (m_seams.messageCache().contains(conversationId))
        return MessageInfo();
    const QHash<QString, MessageInfo> &storedLast = m_seams.storedLastMessages();
    const auto stored = storedLast.constFind(conversationId);
    if (stored == storedLast.constEnd() || isTipMessage(*stored))
        return MessageInfo();
    return *stored;
}

bool Conversations::isMentionedInLatestMessage(const QString &conversationId) const
{
    return mentionsAccount(latestOf(conversationId), accid());
}

QSet<QString> Conversations::mentionedConversations() const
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
    const QMap<QString, QList<MessageInfo>> &cache = m_seams.messageCache();
    for (auto it = cache.cbegin(); it != cache.cend(); ++it) {
        for (const MessageInfo &m : it.value())
            consider(it.key(), m);
    }
    for (const MessageInfo &m : m_seams.recentMessages())
        consider(m.sessionId, m);
    const QHash<QString, MessageInfo> &storedLast = m_seams.storedLastMessages();
    for (auto it = storedLast.cbegin(); it != storedLast.cend(); ++it) {
        if (!latest.contains(it.key()) && !cache.contains(it.key()))
            consider(it.key(), it.value());
    }
    const QString me = accid();
    QSet<QString> mentioned;
    for (auto it = latest.cbegin(); it != latest.cend(); ++it) {
        if (mentionsAccount(*it.value(), me))
            mentioned.insert(it.key());
    }
    return mentioned;
}
