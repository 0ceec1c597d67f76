#include "mainwindow/ConversationListRules.h"

#include "chatview/MessageKinds.h"
#include "core/ServerText.h"

#include <QHash>

#include <algorithm>

namespace convrules {

namespace {

constexpr int kSeedStart = 100;
constexpr int kSeedStep = 37;

} // namespace

QString badgeText(int unreadCount)
{
    if (unreadCount <= 0)
        return QString();
    return unreadCount > 99 ? QStringLiteral("99+") : QString::number(unreadCount);
}

QString previewText(const QString &lastMessage)
{
    if (messagekinds::isCallRecordText(lastMessage))
        return messagekinds::callRecordPreview();
    if (lastMessage.isEmpty())
        return QStringLiteral("[无消息]");
    return servertext::oneLine(servertext::firstChars(lastMessage, kMaxPreviewChars)).simplified();
}

QString mentionMark()
{
    return QStringLiteral("[有人@我] ");
}

QString timeText(const QDateTime &time, const QDate &today)
{
    if (!time.isValid())
        return QString();
    const QDate date = time.date();
    const qint64 daysBefore = date.daysTo(today);
    if (daysBefore == 0)
        return time.toString(QStringLiteral("HH:mm"));
    if (daysBefore == 1)
        return QStringLiteral("昨天");
    if (daysBefore == 2)
        return QStringLiteral("前天");
    return QStringLiteral("%1月%2日").arg(date.month()).arg(date.day());
}

bool comesBefore(const ConversationInfo &a, const ConversationInfo &b)
{
    if (a.isStickTop != b.isStickTop)
        return a.isStickTop;
    return a.time > b.time;
}

QList<ConversationInfo> sortedConversations(QList<ConversationInfo> conversations)
{
    // The service keeps its list in this order, so the copy is seldom touched.
    if (!std::is_sorted(conversations.cbegin(), conversations.cend(), comesBefore))
        std::sort(conversations.begin(), conversations.end(), comesBefore);
    return conversations;
}

QString placeholderColour(int position)
{
    const int seed = (kSeedStart + kSeedStep * position) % 16777215;
    return QStringLiteral("#%1").arg(seed, 6, 16, QLatin1Char('0'));
}

int unreadOf(const ConversationInfo &conversation)
{
    return conversation.isMuted ? 0 : conversation.unreadCount;
}

int unreadTotal(const QList<ConversationInfo> &conversations)
{
    int total = 0;
    for (const ConversationInfo &conversation : conversations)
        total += unreadOf(conversation);
    return total;
}

QString trayToolTip(int total)
{
    if (total <= 0)
        return QStringLiteral("Nuvarin");
    return QStringLiteral("Nuvarin (%1条未读)").arg(total);
}

QString updatePromptText(const QString &version, const QString &desc)
{
    QString text = QStringLiteral("发现新版本 %1").arg(version);
    if (!desc.isEmpty())
        text += QStringLiteral("\n\n") + desc;
    return text;
}

bool Row::operator==(const Row &other) const
{
    return info.conversationId == other.info.conversationId && name == other.name &&
           avatar == other.avatar && avatarUrl == other.avatarUrl && mentioned == other.mentioned &&
           preview == other.preview && time == other.time && badge == other.badge &&
           info.isStickTop == other.info.isStickTop && info.isMuted == other.info.isMuted &&
           info.isTeam == other.info.isTeam
           // The menu hands the whole copy on (the summary dialog reads it).
           && info.name == other.info.name && info.avatarUrl == other.info.avatarUrl &&
           info.lastMessage == other.info.lastMessage && info.time == other.info.time &&
           info.unreadCount == other.info.unreadCount && info.isOnline == other.info.isOnline &&
           info.hasMention == other.info.hasMention;
}

Row makeRow(const ConversationInfo &info, const Lookups &lookups, const QDate &today,
            const Row *previous)
{
    Row row;
    row.info = info;
    const QString &id = info.conversationId;
    const bool aiPartner = lookups.aiPartnerAccids.contains(id);
    row.name = servertext::name(aiPartner && lookups.aiPartnerNames.contains(id)
                                    ? lookups.aiPartnerNames.value(id)
                                    : info.name);
    row.avatarUrl = info.avatarUrl;
    if (row.avatarUrl.isEmpty() && lookups.avatarUrlOf)
        row.avatarUrl = lookups.avatarUrlOf(id);
    if (row.avatarUrl.isEmpty())
        row.avatarUrl = lookups.aiPartnerIcons.value(id);
    if (!row.avatarUrl.isEmpty())
        row.avatar = Row::Avatar::Url;
    else if (aiPartner)
        row.avatar = Row::Avatar::AiIcon;
    row.mentioned = lookups.mentioned && lookups.mentioned(id);
    const bool sameMessage = previous && previous->info.lastMessage == info.lastMessage;
    row.preview = sameMessage ? previous->preview : previewText(info.lastMessage);
    const bool sameTime = previous && previous->info.time == info.time;
    row.time = sameTime ? previous->time : timeText(info.time, today);
    row.badge = badgeText(info.unreadCount);
    return row;
}

QString nameLabelText(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("未知") : name;
}

QString avatarLetter(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1);
}

QList<Edit> diffById(const QList<Row> &shown, const QList<Row> &wanted)
{
    QList<Edit> edits;
    QHash<QString, int> wantedAt;
    wantedAt.reserve(wanted.size());
    for (int i = wanted.size() - 1; i >= 0; --i)
        wantedAt.insert(wanted[i].info.conversationId, i);

    QList<int> current; // for each row shown now: its index in `shown`
    current.reserve(shown.size());
    for (int i = shown.size() - 1; i >= 0; --i) {
        if (!wantedAt.contains(shown[i].info.conversationId))
            edits.append({Edit::Remove, i, i, -1});
    }
    for (int i = 0; i < shown.size(); ++i) {
        if (wantedAt.contains(shown[i].info.conversationId))
            current.append(i);
    }
    const auto idAt = [&](int position) { return shown[current[position]].info.conversationId; };

    for (int i = 0; i < wanted.size(); ++i) {
        const QString &id = wanted[i].info.conversationId;
        if (i < current.size() && idAt(i) == id) {
            if (shown[current[i]] != wanted[i])
                edits.append({Edit::Update, i, i, i});
            continue;
        }
        // A row that went down: the next one is the wanted one, so send this one to its place.
        if (i + 1 < current.size() && idAt(i + 1) == id) {
            const int to = std::min<int>(wantedAt.value(idAt(i)), current.size() - 1);
            if (to > i) {
                const int moved = current.takeAt(i);
                current.insert(to, moved);
                edits.append({Edit::Move, to, i, wantedAt.value(shown[moved].info.conversationId)});
                if (shown[current[i]] != wanted[i])
                    edits.append({Edit::Update, i, i, i});
                continue;
            }
        }
        int from = -1;
        for (int j = i + 1; j < current.size(); ++j) {
            if (idAt(j) == id) {
                from = j;
                break;
            }
        }
        if (from >= 0) {
            current.insert(i, current.takeAt(from));
            edits.append({Edit::Move, i, from, i});
        } else {
            current.insert(i, -1 - i); // a new row, never compared again
            edits.append({Edit::Insert, i, i, i});
        }
    }
    for (int i = current.size() - 1; i >= wanted.size(); --i)
        edits.append({Edit::Remove, i, i, -1});
    return edits;
}

} // namespace convrules
