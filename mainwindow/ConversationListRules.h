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
// One line of the last message: servertext::oneLine, whitespace simplified, cut after 15
// characters with "...".
QString previewText(const QString &lastMessage);
// The preview behind the red mention mark, as rich text with the preview escaped.
QString mentionedPreviewHtml(const QString &preview);
// "HH:mm" today, "昨天", "前天", else "M月D日"; empty for an invalid time.
QString timeText(const QDateTime &time, const QDate &today);
// Pinned first, then newest first.
bool comesBefore(const ConversationInfo &a, const ConversationInfo &b);
QList<ConversationInfo> sortedConversations(QList<ConversationInfo> conversations);
// The placeholder avatar's colour of the row at that position.
QString placeholderColour(int position);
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
    Avatar avatar = Avatar::Placeholder;
    QString avatarUrl;
    bool mentioned = false;
    QString preview;
    QString time;
    QString badge;

    bool operator==(const Row &other) const;
    bool operator!=(const Row &other) const { return !(*this == other); }
};

// What the service knows beside the conversation itself.
struct Lookups
{
    QSet<QString> aiPartnerAccids;
    QMap<QString, QString> aiPartnerNames;
    QMap<QString, QString> aiPartnerAvatars;
    std::function<QString(const QString &id)> avatarUrlOf;
    std::function<bool(const QString &id)> mentioned;
};
Row makeRow(const ConversationInfo &info, const Lookups &lookups, const QDate &today);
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
// and in place are left alone.
QList<Edit> diffById(const QList<Row> &shown, const QList<Row> &wanted);

} // namespace convrules
