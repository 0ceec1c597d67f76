#pragma once

#include <QString>

struct ChatServices;

// The chat to open, as whatever shows it (a row, a search result, a card, the partner page)
// knows it: the chat page reads the kind, title and picture from here and looks none of them up
// again.
struct ChatTarget
{
    QString id;
    bool team = false;
    // As the chat's header shows it.
    QString title;
    // A one-to-one chat's peer picture when it opens; empty for a team.
    QString avatarUrl;
    // Opened from the AI partner page: the partner's newest local messages under the name the
    // page gave.
    bool aiPartner = false;
};

namespace chattarget {

// The chat of a bare id, as the services know it now. A team is a team whether the conversation
// list has its row yet or only the team list knows it.
ChatTarget forId(const QString &id, const ChatServices &services);
// A team's chat from a road that knows it is one (a joined card), before the team list may.
ChatTarget forTeam(const QString &teamId, const ChatServices &services);
// An AI partner's chat under the name the partner page shows; the picture is the peer's.
ChatTarget forAiPartner(const QString &id, const QString &name, const ChatServices &services);
// The peer's picture of a one-to-one chat: the friend's, the partner's icon, the name card's.
QString peerAvatar(const QString &id, const ChatServices &services);

} // namespace chattarget
