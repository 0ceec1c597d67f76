#pragma once

#include "core/Records.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

// What the conversation list, the unread badge and the window prompts show, decided without
// widgets.
namespace convrules {

// The unread badge: the count, or "99+" from 100 on; empty for no badge.
QString badgeText(int unreadCount);
// More than a row of any width shows.
constexpr int kMaxPreviewChars = 200;
// One line of the last message: its first kMaxPreviewChars characters (servertext::firstChars),
// then servertext::oneLine, whitespace simplified; "[无消息]" for none; a call record reads
// "[通话]". The delegate elides it to the row's width.
QString previewText(const QString &lastMessage);
// The red mark before the preview of a conversation whose latest message mentions the user.
QString mentionMark();
// "HH:mm" today, "昨天", "前天", else "M月D日"; empty for an invalid time.
QString timeText(const QDateTime &time, const QDate &today);
// Pinned first, then newest first.
bool comesBefore(const ConversationInfo &a, const ConversationInfo &b);
QList<ConversationInfo> sortedConversations(QList<ConversationInfo> conversations);
// The placeholder avatar's colour of the row at that position.
QString placeholderColour(int position);
// What one conversation adds to the unread total: nothing while it is muted.
int unreadOf(const ConversationInfo &conversation);
// The unread messages of the conversations that are not muted.
int unreadTotal(const QList<ConversationInfo> &conversations);
QString trayToolTip(int total);
QString updatePromptText(const QString &version, const QString &desc);

// Everything one row shows and its menu acts on, so two rows compare by what differs.
struct Row
{
    enum class Avatar { Url, AiIcon, Placeholder };

    ConversationInfo info; // the copy the row's menu acts on
    QString name;          // the display name as servertext::name shows it, possibly empty
    bool partnerNamed = false; // the name is the partner directory's, not the conversation's
    Avatar avatar = Avatar::Placeholder;
    QString avatarUrl;
    bool mentioned = false;
    QString preview;
    QString time;
    QString badge;

    bool operator==(const Row &other) const;
    bool operator!=(const Row &other) const { return !(*this == other); }
};

} // namespace convrules

Q_DECLARE_TYPEINFO(convrules::Row, Q_RELOCATABLE_TYPE);

namespace convrules {

// What the service knows beside the conversation itself.
struct Lookups
{
    QSet<QString> aiPartnerAccids;
    QMap<QString, QString> aiPartnerNames;
    QMap<QString, QString> aiPartnerIcons;
    std::function<QString(const QString &id)> avatarUrlOf;
    std::function<bool(const QString &id)> mentioned;
};
// `previous` is the row shown for the same conversation, made the same day: its preview and time
// texts stand while the last message and its time are unchanged, its badge while the unread count
// is, its name while the conversation's name is and neither row takes the partner directory's.
Row makeRow(const ConversationInfo &info, const Lookups &lookups, const QDate &today,
            const Row *previous = nullptr);
// The name label's text and the avatar's letter.
QString nameLabelText(const QString &name);
QString avatarLetter(const QString &name);

// One step that turns the list shown into the list wanted. Steps apply in order; indexes are
// those of the list as it stands when the step applies.
struct Edit
{
    enum Kind { Insert, Update, Move, Remove };
    Kind kind;
    int at;     // position acted on (Move: the position the row goes to)
    int from;   // Move: the position the row comes from
    int target; // Insert, Update, Move: the index in the wanted list
};
// The fewest row changes, by conversation id, that leave `shown` as `wanted`; rows equal in both
// and in place are left alone. `idsInTable`, when given, is set to the ids it had to put in a
// table to find rows that changed places.
QList<Edit> diffById(const QList<Row> &shown, const QList<Row> &wanted, int *idsInTable = nullptr);
// The rows a list shows, by place, however it keeps them.
struct ShownRows
{
    int count = 0;
    std::function<const Row &(int place)> at;
};
QList<Edit> diffById(const ShownRows &shown, const QList<Row> &wanted, int *idsInTable = nullptr);

} // namespace convrules
