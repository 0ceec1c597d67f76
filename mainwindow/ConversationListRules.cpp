#include "mainwindow/ConversationListRules.h"

#include "chatview/MessageKinds.h"
#include "core/ServerText.h"
#include "im/ConversationPreview.h"

#include <QHash>

#include <algorithm>

namespace convrules {

namespace {

// A row's last message is kept cut (im/ConversationPreview.h): the preview is read from what is
// kept, so it must keep at least what the preview shows.
static_assert(kMaxPreviewChars <= kRowPreviewChars);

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
           partnerNamed == other.partnerNamed && avatar == other.avatar &&
           avatarUrl == other.avatarUrl && mentioned == other.mentioned &&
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
    row.partnerNamed = aiPartner && lookups.aiPartnerNames.contains(id);
    const bool sameName = previous && !previous->partnerNamed && !row.partnerNamed &&
                          previous->info.name == info.name;
    if (sameName)
        row.name = previous->name;
    else
        row.name =
            servertext::name(row.partnerNamed ? lookups.aiPartnerNames.value(id) : info.name);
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
    const bool sameCount = previous && previous->info.unreadCount == info.unreadCount;
    row.badge = sameCount ? previous->badge : badgeText(info.unreadCount);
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

namespace {

// The part of both lists between the rows that keep their places at either end.
struct Middle
{
    const ShownRows &shown;
    const QList<Row> &wanted;
    int offset;     // the first position of the part
    int shownSize;  // its rows in `shown`
    int wantedSize; // its rows in `wanted`
    const Row &shownAt(int i) const { return shown.at(offset + i); }
    const Row &wantedAt(int i) const { return wanted[offset + i]; }
    const QString &shownId(int i) const { return shownAt(i).info.conversationId; }
    const QString &wantedId(int i) const { return wantedAt(i).info.conversationId; }
};

void appendUpdate(QList<Edit> &edits, const Middle &m, int shownIndex, int wantedIndex)
{
    if (m.shownAt(shownIndex) != m.wantedAt(wantedIndex)) {
        const int at = m.offset + wantedIndex;
        edits.append({Edit::Update, at, at, at});
    }
}

// One row that went to the top of the part (a conversation that got a message) or to its bottom,
// the others in their order: found by walking both, without a table of ids.
bool oneRowMoved(const Middle &m, QList<Edit> &edits)
{
    const int n = m.shownSize;
    if (n < 2 || m.wantedSize != n)
        return false;
    const auto sameIds = [&m](int shownFrom, int wantedFrom, int count) {
        for (int i = 0; i < count; ++i) {
            if (m.shownId(shownFrom + i) != m.wantedId(wantedFrom + i))
                return false;
        }
        return true;
    };
    if (m.wantedId(0) == m.shownId(n - 1) && sameIds(0, 1, n - 1)) {
        edits.append({Edit::Move, m.offset, m.offset + n - 1, m.offset});
        for (int i = 1; i < n; ++i)
            appendUpdate(edits, m, i - 1, i);
        return true;
    }
    if (m.wantedId(n - 1) == m.shownId(0) && sameIds(1, 0, n - 1)) {
        edits.append({Edit::Move, m.offset + n - 1, m.offset, m.offset + n - 1});
        for (int i = 0; i < n - 1; ++i)
            appendUpdate(edits, m, i + 1, i);
        return true;
    }
    return false;
}

void diffMiddle(const Middle &m, QList<Edit> &edits)
{
    const int off = m.offset;
    QHash<QString, int> wantedAt;
    wantedAt.reserve(m.wantedSize);
    for (int i = m.wantedSize - 1; i >= 0; --i)
        wantedAt.insert(m.wantedId(i), i);

    QList<int> current; // for each row shown now: its index in the part of `shown`
    current.reserve(m.shownSize);
    for (int i = m.shownSize - 1; i >= 0; --i) {
        if (!wantedAt.contains(m.shownId(i)))
            edits.append({Edit::Remove, off + i, off + i, -1});
    }
    for (int i = 0; i < m.shownSize; ++i) {
        if (wantedAt.contains(m.shownId(i)))
            current.append(i);
    }
    const auto idAt = [&](int position) { return m.shownId(current[position]); };

    for (int i = 0; i < m.wantedSize; ++i) {
        const QString &id = m.wantedId(i);
        if (i < current.size() && idAt(i) == id) {
            appendUpdate(edits, m, current[i], i);
            continue;
        }
        // A row that went down: the next one is the wanted one, so send this one to its place.
        if (i + 1 < current.size() && idAt(i + 1) == id) {
            const int to = std::min<int>(wantedAt.value(idAt(i)), current.size() - 1);
            if (to > i) {
                const int moved = current.takeAt(i);
                current.insert(to, moved);
                edits.append(
                    {Edit::Move, off + to, off + i, off + wantedAt.value(m.shownId(moved))});
                appendUpdate(edits, m, current[i], i);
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
            edits.append({Edit::Move, off + i, off + from, off + i});
        } else {
            current.insert(i, -1 - i); // a new row, never compared again
            edits.append({Edit::Insert, off + i, off + i, off + i});
        }
    }
    for (int i = current.size() - 1; i >= m.wantedSize; --i)
        edits.append({Edit::Remove, off + i, off + i, -1});
}

} // namespace

// The rows that keep their places at the top and at the bottom are compared in a walk; only the
// part between goes through a table of ids, and not even that when one row changed place.
QList<Edit> diffById(const ShownRows &shown, const QList<Row> &wanted, int *idsInTable)
{
    QList<Edit> edits;
    const int shownSize = shown.count;
    const int wantedSize = int(wanted.size());
    int top = 0;
    while (top < shownSize && top < wantedSize &&
           shown.at(top).info.conversationId == wanted[top].info.conversationId)
        ++top;
    int bottom = 0;
    while (bottom < shownSize - top && bottom < wantedSize - top &&
           shown.at(shownSize - 1 - bottom).info.conversationId ==
               wanted[wantedSize - 1 - bottom].info.conversationId)
        ++bottom;
    for (int i = 0; i < top; ++i) {
        if (shown.at(i) != wanted[i])
            edits.append({Edit::Update, i, i, i});
    }
    const Middle middle{shown, wanted, top, shownSize - top - bottom, wantedSize - top - bottom};
    const bool walked = oneRowMoved(middle, edits);
    if (!walked)
        diffMiddle(middle, edits);
    if (idsInTable)
        *idsInTable = walked ? 0 : middle.wantedSize;
    // The part above and the part between are the wanted rows now.
    for (int i = wantedSize - bottom; i < wantedSize; ++i) {
        if (shown.at(i - wantedSize + shownSize) != wanted[i])
            edits.append({Edit::Update, i, i, i});
    }
    return edits;
}

QList<Edit> diffById(const QList<Row> &shown, const QList<Row> &wanted, int *idsInTable)
{
    return diffById(ShownRows{int(shown.size()),
                              [&shown](int place) -> const Row & { return shown.at(place); }},
                    wanted, idsInTable);
}

} // namespace convrules
