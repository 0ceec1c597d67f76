#pragma once

#include "core/Records.h"

namespace testsupport {

// A conversation as the list hands it to its menu and dialogs.
inline ConversationInfo conversation(const QString &id, const QString &name, bool team,
                                     int unread = 0)
{
    ConversationInfo conv;
    conv.conversationId = id;
    conv.name = name;
    conv.isTeam = team;
    conv.unreadCount = unread;
    return conv;
}

} // namespace testsupport
