#pragma once

#include "core/Records.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// What the chat settings pane shows and sends, without widgets.
namespace chatsettings {

inline constexpr int kMaxMemberCells = 8;
inline constexpr int kShortNameLength = 4;

// Looks up a name or avatar URL by account id; empty when unknown.
using Lookup = std::function<QString(const QString &accid)>;

struct MemberCell
{
    QString accid;
    QString name;       // full name: team nickname, else display name, else account id
    QString avatarText; // shown until (or instead of) the picture
    QString shortName;  // under the avatar
    QString avatarUrl;
};

QString memberName(const TeamMemberData &member, const Lookup &displayName);
// The first character of the name (a surrogate pair kept whole); the whole name when shorter.
QString avatarText(const QString &name);
// The name when it has at most four characters, else its first four and "...".
QString shortName(const QString &name);
// The cells of the member strip: the first eight members in list order.
QList<MemberCell> memberCells(const QList<TeamMemberData> &members, const Lookup &displayName,
                              const Lookup &avatarUrl);
// The text of the full member list box, with the roles of owner and managers.
QString memberListText(const QList<TeamMemberData> &members, const Lookup &displayName);
// The announcement to send after the editor closed: only a confirmed, changed text, so an
// untouched editor never wipes the announcement.
std::optional<QString> announcementToSend(const QString &current, const QString &typed,
                                          bool confirmed);
// The nickname to send: the trimmed answer of a confirmed editor, when it is not empty.
std::optional<QString> nickToSend(const QString &typed, bool confirmed);

} // namespace chatsettings
